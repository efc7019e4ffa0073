#include "core/PaneNavigation.h"

#include "core/BrowserModel.h"
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "platform/DesktopApps.h"
#include "platform/DesktopEntry.h"
#include "platform/FileTree.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/Trash.h"


PaneNavigation::PaneNavigation(BrowserModel& pane, Hooks hooks)
    : m_pane(pane)
    , m_hooks(std::move(hooks))
{
}

void PaneNavigation::navigate(const QString& to, bool recordHistory)
{
    const QString target = Paths::standardized(to);
    m_pane.setShowPhotos(false);
    m_pane.setShowNetwork(false);
    m_pane.setShowAgent(false);
    m_pane.setShowDevice(std::nullopt);

    const bool same = target == Paths::standardized(m_pane.current());
    const bool tagView = m_pane.tagFilter().has_value();
    if (tagView) {
        m_pane.setTagFilter(std::nullopt);
        m_pane.setSearching(false);
        if (same) {
            m_hooks.load(); // the folder's own listing again
            return;
        }
    }
    if (same) {
        m_pane.reload();
        return;
    }
    // A folder on a volume that may not answer (a share, a FUSE mount, a removable
    // volume), also one reached through a link, is entered without asking the volume
    // first: the window would wait for good on a share that stopped answering. Its listing, read on a worker, reports a
    // folder that is missing or cannot be read, as for any folder that cannot be read.
    const bool askFirst = !Volumes::mayHang(target);
    // Nothing was put into a fresh home's Trash yet: it is an empty Trash, made on the
    // way there as the first item put there would make it.
    if (askFirst && target == Paths::appending(Trash::homeTrash(), QStringLiteral("files")) && !FileTree::isFolder(target))
        (void)Trash::makeHome();
    if (askFirst && !FileTree::isFolder(target)) {
        m_pane.setErrorMessage(notFoundMessage(target));
        // The tag view has ended all the same: the pane shows its folder again.
        if (tagView)
            m_hooks.load();
        return;
    }
    if (recordHistory) {
        m_back.append(m_pane.current());
        m_forward.clear();
    }
    m_arrivedByHistory = m_travelling;
    m_pane.setCurrent(target);
    m_pane.setSelection({});
    if (!m_pane.searchText().isEmpty())
        m_pane.setSearchText(QString()); // ends the search and shows the listing again
    m_hooks.restoreView();
    m_hooks.load();
}

QString PaneNavigation::notFoundMessage(const QString& folder)
{
    return QStringLiteral("„") + Paths::display(folder) + QStringLiteral("“ wurde nicht gefunden.");
}

void PaneNavigation::leaveVanished(const QString& to)
{
    m_arrivedByHistory = false;
    m_pane.setCurrent(Paths::standardized(to));
    m_pane.setSelection({});
    if (!m_pane.searchText().isEmpty())
        m_pane.setSearchText(QString());
    m_hooks.restoreView();
    m_hooks.load();
}

void PaneNavigation::goBack()
{
    travel(m_back, m_forward);
}

void PaneNavigation::goForward()
{
    travel(m_forward, m_back);
}

void PaneNavigation::travel(QStringList& from, QStringList& to)
{
    if (from.isEmpty())
        return;
    const QString target = from.takeLast();
    to.append(m_pane.current());
    m_travelling = true;
    navigate(target, false);
    m_travelling = false;
}

void PaneNavigation::goUp()
{
    const QString up = Paths::parent(m_pane.current());
    if (up != m_pane.current())
        navigate(up, true);
}

void PaneNavigation::open(const FileItem& item)
{
    open(item, Folders::enter);
}

void PaneNavigation::open(const FileItem& item, Folders folders)
{
    if (item.unresolved) {
        openResolved(item, folders);
        return;
    }
    if (item.isFolder) {
        if (folders == Folders::enter)
            navigate(item.url(), true);
        return;
    }
    if (m_pane.onOpenFile()) {
        m_pane.onOpenFile()(item);
        return;
    }
    // A program's entry in the applications folder starts the program, from its Exec
    // line and without a shell. A launcher on a volume that may not answer is not read
    // here: the desktop opens it like any file.
    if (!Volumes::mayHang(item.url()) && DesktopEntry::program(item.url())) {
        if (const Expected<void> started = DesktopApps::start(item.url()); !started) {
            m_pane.setErrorMessage(QStringLiteral("„") + item.name + QStringLiteral("“ konnte nicht gestartet werden: ")
                                   + started.errorText());
        }
        return;
    }
    BrowserModel* pane = &m_pane;
    const QString name = item.name;
    Opener::open(item.url(), pane, [pane, name](const QString& reason) {
        pane->setErrorMessage(Opener::failureText(name, reason));
    });
}

void PaneNavigation::openResolved(const FileItem& item, Folders folders)
{
    // Listed as a folder without asking its volume, it may be a file: what it is comes
    // from a worker, and it opens as that, a file with its program.
    const QString busy = PaneWait::text();
    m_pane.setBusyMessage(busy);
    const QString url = item.url();
    const QString from = m_pane.current();
    m_hooks.resolve(url, [this, busy, url, from, folders](const std::optional<FileItem>& resolved) {
        if (m_pane.busyMessage() == busy)
            m_pane.setBusyMessage(std::nullopt);
        // The user has gone elsewhere meanwhile, or quits.
        if (m_pane.current() != from || Shutdown::requested())
            return;
        if (!resolved)
            m_pane.setErrorMessage(notFoundMessage(url));
        else if (!resolved->unresolved)
            open(*resolved, folders);
    });
}

void PaneNavigation::openSelection()
{
    const QList<FileItem> selected = m_pane.selectedItems();
    if (selected.size() == 1) {
        open(selected.first(), Folders::enter);
        return;
    }
    for (const FileItem& item : selected)
        open(item, Folders::skip);
}
