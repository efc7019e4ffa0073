// Single-step file operations of a pane: new folder, rename, Trash, select all, copy
// path, reveal and terminal.
#include "core/BrowserModel.h"

#include "platform/Clipboard.h"
#include "platform/FileTree.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <QProcess>

#include <sys/stat.h>

#include <cerrno>

namespace {

// Blanks of any kind (Unicode space separators) and tabs; line breaks are kept, they
// are part of what was typed.
bool isTrimmed(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedName(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

Expected<QString> BrowserModel::uniqueURL(const QString& name, const QString& folder)
{
    return UniqueName::uniqueURL(name, folder);
}

void BrowserModel::newFolder()
{
    const Expected<QString> place = uniqueURL(QStringLiteral("Neuer Ordner"), m_current);
    if (!place.ok()) {
        setErrorMessage(place.errorText());
        return;
    }
    if (::mkdir(QFile::encodeName(*place).constData(), 0777) != 0) {
        setErrorMessage(SystemError::text(errno));
        return;
    }
    load();
    setSelection({*place});
    if (const auto item = FileItem::read(*place))
        beginRename(*item);
}

void BrowserModel::beginRename(const FileItem& item)
{
    setRenameText(Paths::fileName(item.url));
    setRenameTarget(item);
}

void BrowserModel::beginRenameSelection()
{
    if (m_selection.size() < 2) {
        const QList<FileItem> selected = selectedItems();
        if (selected.size() == 1)
            beginRename(selected.first());
        return;
    }
    QStringList urls;
    for (const FileItem& item : displayedItems()) {
        if (m_selection.contains(item.url))
            urls.append(item.url);
    }
    setBatchRename(urls);
}

void BrowserModel::commitRename()
{
    if (!m_renameTarget)
        return;
    const FileItem item = *m_renameTarget;
    setRenameTarget(std::nullopt);

    const QString name = trimmedName(m_renameText);
    const QString oldName = Paths::fileName(item.url);
    if (name.isEmpty() || name == oldName)
        return;
    if (name.contains(u'/') || name.contains(u':')) {
        setErrorMessage(QStringLiteral("Der Name darf keine Zeichen „/“ oder „:“ enthalten."));
        return;
    }
    // The entry stays in its own folder, which need not be the pane's (a search hit).
    // "." and ".." name the folders themselves: no-replace refuses them like any taken name.
    const QString dest = Paths::appending(Paths::parent(item.url), name);
    if (const Expected<void> renamed = FileTree::renameNoReplace(item.url, dest); !renamed) {
        setErrorMessage(renamed.errorText());
        return;
    }
    reload();
    setSelection({dest});
}

void BrowserModel::trashSelection()
{
    trash(m_selection.values());
}

void BrowserModel::trash(const QStringList& urls)
{
    if (urls.isEmpty())
        return;
    for (const QString& url : urls) {
        const Expected<Trash::Location> result = Trash::moveToTrash(url);
        if (!result)
            setErrorMessage(result.errorText());
    }
    setSelection({});
    reload();
}

void BrowserModel::emptyTrash()
{
    // Our own freedesktop code: the home Trash and the Trashes of the mounted volumes
    // that pass their checks; nothing inside them is followed.
    const Trash::EmptyResult result = Trash::empty();
    if (!result.ok())
        setErrorMessage(QStringLiteral("Papierkorb konnte nicht geleert werden: ") + result.failures.join(u'\n'));
    reload();
}

void BrowserModel::selectAll()
{
    QSet<QString> all;
    all.reserve(m_items.size());
    for (const FileItem& item : std::as_const(m_items))
        all.insert(item.url);
    setSelection(all);
}

void BrowserModel::copyPathOfSelection()
{
    const QStringList paths = m_selection.isEmpty() ? QStringList{m_current} : m_selection.values();
    Clipboard::shared().writeText(paths.join(u'\n'));
}

void BrowserModel::reveal(const QStringList& urls)
{
    // Each folder opens once, with all of its items selected, in the order first seen.
    QStringList folders;
    QHash<QString, QStringList> selected;
    for (const QString& url : urls.isEmpty() ? QStringList{m_current} : urls) {
        const QString path = Paths::standardized(url);
        const QString folder = Paths::parent(path);
        if (!selected.contains(folder))
            folders.append(folder);
        QStringList& items = selected[folder];
        if (path != folder)
            items.append(path);
    }
    // Without a window listening, the desktop-wide reveal shows the first item of each folder.
    const bool listened = isSignalConnected(QMetaMethod::fromSignal(&BrowserModel::revealRequested));
    for (const QString& folder : std::as_const(folders)) {
        const QStringList items = selected.value(folder);
        if (listened)
            Q_EMIT revealRequested(folder, items);
        else
            Opener::reveal(items.isEmpty() ? folder : items.first());
    }
}

void BrowserModel::openTerminal(const QString& at)
{
    const QString folder = at.isEmpty() ? m_current : at;
    // The desktop's chosen terminal, started in the folder; no shell sees the path.
    QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {}, folder);
}
