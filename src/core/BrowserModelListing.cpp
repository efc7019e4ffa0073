// Listing the current folder, taking results over, display order and status line.
#include "core/BrowserModel.h"

#include "platform/ByteCount.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QThreadPool>

#include <sys/statvfs.h>

namespace {

std::optional<qint64> freeBytes(const QString& folder)
{
    struct statvfs info {};
    if (statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

// The texts of an unreadable folder. The Trash folder gets its own.
QString listingError(const QString& folder, const QString& reason)
{
    if (Paths::standardized(folder) == Paths::standardized(KnownFolders::trash())) {
        return QStringLiteral("Der Papierkorb kann nicht gelesen werden.\n\n"
                              "Prüfe Eigentümer und Zugriffsrechte des Papierkorb-Ordners, "
                              "damit „Orvalis“ ihn lesen darf.");
    }
    return QStringLiteral("Ordner kann nicht geöffnet werden: ") + reason
        + QStringLiteral("\n\nTipp: Prüfe, ob der Ordner noch da ist und ob du ihn mit deinen "
                         "Zugriffsrechten lesen darfst.");
}

} // namespace

BrowserModel::ListingResult BrowserModel::read(const QString& folder, bool hidden)
{
    ListingResult result;
    Expected<QList<FileItem>> listed =
        FileItem::list(folder, hidden ? FileItem::Hidden::include : FileItem::Hidden::skip);
    if (listed)
        result.items = std::move(*listed);
    else
        result.error = listed.errorText();
    result.free = freeBytes(folder);
    return result;
}

QString BrowserModel::loadingText()
{
    return QStringLiteral("Lade vom Netzlaufwerk …");
}

void BrowserModel::load()
{
    setCanGoBack(!m_backStack.isEmpty());
    setCanGoForward(!m_forwardStack.isEmpty());
    const QString url = m_current;
    const bool hidden = m_showHidden;
    if (m_loadCancel)
        m_loadCancel->store(true); // cooperative only: a late result is dropped by apply()
    m_loadCancel.reset();

    if (isLocalFolder(url)) {
        apply(read(url, hidden), url);
    } else {
        setLoading(true);
        // A reload of the same folder keeps the old entries visible while it waits.
        if (m_listing.isEmpty() || m_listingFolder != url) {
            m_listing.clear();
            m_listingFolder.clear();
            setItems({});
        }
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        m_loadCancel = cancelled;
        QPointer<BrowserModel> guard(this);
        QThreadPool::globalInstance()->start([guard, url, hidden, cancelled] {
            ListingResult result = read(url, hidden);
            if (cancelled->load())
                return;
            MainThread::post([guard, url, result = std::move(result)] {
                if (guard)
                    guard->apply(result, url);
            });
        });
    }
    watch();
}

void BrowserModel::apply(const ListingResult& result, const QString& folder)
{
    // A result for a folder the pane has left changes nothing, not even loading.
    if (folder != m_current)
        return;
    setLoading(false);
    m_listing = result.items;
    m_listingFolder = folder;
    setFreeSpace(result.free);
    if (result.error)
        setErrorMessage(listingError(folder, *result.error));
    if (m_searchText.isEmpty() && !m_tagFilter)
        setItems(m_listing);

    // The selection keeps only entries of the folder itself, also while hits are shown.
    QSet<QString> kept;
    QStringList folders;
    for (const FileItem& item : std::as_const(m_listing)) {
        if (m_selection.contains(item.url))
            kept.insert(item.url);
        if (item.isFolder)
            folders.append(item.url);
    }
    setSelection(kept);
    requestFolderSizes(folders);
    Q_EMIT folderLoaded();
}

void BrowserModel::reload()
{
    if (m_tagFilter) {
        showTag(*m_tagFilter);
        return;
    }
    invalidateFolderSizes(m_current);
    // The listing is read also while a search shows its hits: it keeps the selection
    // to existing entries and is what clearing the search shows again.
    load();
    if (!m_searchText.isEmpty())
        runSearch();
}

// ---- Display order and status -------------------------------------------------------

void BrowserModel::invalidateDisplay()
{
    m_displayed.reset();
    Q_EMIT displayedItemsChanged();
}

bool BrowserModel::sortsBySize() const
{
    return ItemSorter::sortsBySize(m_sortOrder);
}

QList<FileItem> BrowserModel::displayedItems() const
{
    // Folder sizes change behind the pane's back: a size sort is made afresh each time.
    if (sortsBySize())
        return m_sorter.sorted(m_sortOrder, m_itemFilter, [this](const QString& url) { return folderSize(url); });
    if (!m_displayed)
        m_displayed = m_sorter.sorted(m_sortOrder, m_itemFilter);
    return *m_displayed;
}

QList<FileItem> BrowserModel::selectedItems() const
{
    QList<FileItem> selected;
    if (m_selection.isEmpty())
        return selected;
    for (const FileItem& item : m_items) {
        if (m_selection.contains(item.url))
            selected.append(item);
    }
    return selected;
}

QString BrowserModel::title() const
{
    if (m_tagFilter)
        return QStringLiteral("Markierung: ") + *m_tagFilter;
    return KnownFolders::title(m_current);
}

QString BrowserModel::statusText() const
{
    const qsizetype count = m_items.size();
    QString text = QString::number(count) + QStringLiteral(" Element") + (count == 1 ? QString() : QStringLiteral("e"));
    const QList<FileItem> selected = selectedItems();
    if (!selected.isEmpty()) {
        text += QStringLiteral("   |   ") + QString::number(selected.size()) + QStringLiteral(" ausgewählt");
        qint64 total = 0;
        for (const FileItem& item : selected)
            total += item.isFolder ? folderSize(item.url).value_or(0) : item.size;
        if (total >= 1)
            text += QStringLiteral("  ") + ByteCount::format(total);
    }
    if (m_freeSpace)
        text += QStringLiteral("   |   ") + ByteCount::format(*m_freeSpace) + QStringLiteral(" frei");
    return text;
}
