// Navigation and history, folder watching, name search and the tag view.
#include "core/BrowserModel.h"

#include "core/FileTags.h"
#include "core/FolderSearch.h"
#include "platform/FolderWatcher.h"
#include "platform/MainThread.h"
#include "platform/Opener.h"
#include "platform/Paths.h"

#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr int kReloadDelayMs = 250;

bool isFolderOnDisk(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Blanks and tabs around the text go; line breaks stay.
QString trimmedQuery(const QString& text)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// ---- Navigation and history ---------------------------------------------------------

void BrowserModel::navigate(const QString& to, bool recordHistory)
{
    const QString target = Paths::standardized(to);
    setShowPhotos(false);
    setShowNetwork(false);
    setShowAgent(false);
    setShowDevice(std::nullopt);

    const bool same = target == Paths::standardized(m_current);
    if (m_tagFilter) {
        setTagFilter(std::nullopt);
        setSearching(false);
        if (same) {
            load(); // the folder's own listing again
            return;
        }
    }
    if (same) {
        reload();
        return;
    }
    if (!isFolderOnDisk(target)) {
        setErrorMessage(QStringLiteral("„") + target + QStringLiteral("“ wurde nicht gefunden."));
        return;
    }
    if (recordHistory) {
        m_backStack.append(m_current);
        m_forwardStack.clear();
    }
    setCurrent(target);
    setSelection({});
    if (!m_searchText.isEmpty())
        setSearchText(QString()); // ends the search and shows the listing again
    restoreFolderView();
    load();
}

void BrowserModel::goBack()
{
    if (m_backStack.isEmpty())
        return;
    const QString previous = m_backStack.takeLast();
    m_forwardStack.append(m_current);
    navigate(previous, false);
}

void BrowserModel::goForward()
{
    if (m_forwardStack.isEmpty())
        return;
    const QString next = m_forwardStack.takeLast();
    m_backStack.append(m_current);
    navigate(next, false);
}

void BrowserModel::goUp()
{
    const QString up = Paths::parent(m_current);
    if (up == m_current)
        return;
    navigate(up);
}

void BrowserModel::open(const FileItem& item)
{
    if (item.isFolder)
        navigate(item.url);
    else if (m_onOpenFile)
        m_onOpenFile(item);
    else
        Opener::open(item.url);
}

void BrowserModel::openSelection()
{
    const QList<FileItem> selected = selectedItems();
    if (selected.size() == 1 && selected.first().isFolder) {
        navigate(selected.first().url);
        return;
    }
    // Folders in a selection of several entries are skipped.
    for (const FileItem& item : selected) {
        if (!item.isFolder)
            open(item);
    }
}

// ---- Folder watching ------------------------------------------------------------------

void BrowserModel::setupWatching()
{
    m_watcher = new FolderWatcher(this);
    connect(m_watcher, &FolderWatcher::changed, this, &BrowserModel::debouncedReload);
}

void BrowserModel::watch()
{
    // A folder that cannot be watched is shown without watching until the next listing.
    m_watcher->watch(m_current);
}

void BrowserModel::debouncedReload()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QTimer::singleShot(kReloadDelayMs, this, [this] {
        m_reloadPending = false;
        reload();
    });
}

// ---- Name search ----------------------------------------------------------------------

void BrowserModel::runSearch()
{
    if (m_searchCancel)
        m_searchCancel->store(true);
    m_searchCancel.reset();

    const QString query = trimmedQuery(m_searchText);
    if (query.isEmpty()) {
        setSearching(false);
        // In the tag view the tag's entries come back, never the folder's listing
        // under the tag's title.
        if (m_tagFilter)
            runTagQuery(*m_tagFilter);
        else
            setItems(m_listing);
        return;
    }

    setSearching(true);
    const QString root = m_current;
    const bool hidden = m_showHidden;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_searchCancel = cancelled;
    QPointer<BrowserModel> guard(this);
    QThreadPool::globalInstance()->start([guard, root, hidden, query, cancelled] {
        std::optional<QList<FileItem>> hits = FolderSearch::find(root, query, hidden, *cancelled);
        if (!hits)
            return; // cancelled: a newer search or the pane's end is responsible
        MainThread::post([guard, root, query, cancelled, hits = std::move(*hits)] {
            if (!guard || cancelled->load())
                return;
            // Hits of another text or of a folder the pane has left are dropped.
            if (trimmedQuery(guard->m_searchText) != query || guard->m_current != root)
                return;
            guard->m_searchCancel.reset();
            guard->setItems(hits);
            guard->setSearching(false);
        });
    });
}

// ---- Tag view -------------------------------------------------------------------------

void BrowserModel::showTag(const QString& tag)
{
    // The device screen stays: only these three modes give way to the tag view.
    setShowPhotos(false);
    setShowNetwork(false);
    setShowAgent(false);
    runTagQuery(tag);
}

void BrowserModel::runTagQuery(const QString& tag)
{
    setTagFilter(tag);
    setSearching(true);
    setItems({});
    QPointer<BrowserModel> guard(this);
    QThreadPool::globalInstance()->start([guard, tag] {
        QList<FileItem> entries;
        for (const QString& url : FileTags::find(tag)) {
            if (auto item = FileItem::read(url))
                entries.append(std::move(*item));
        }
        MainThread::post([guard, tag, entries = std::move(entries)] {
            if (!guard || guard->m_tagFilter != tag)
                return;
            guard->setItems(entries);
            guard->setSearching(false);
        });
    });
}
