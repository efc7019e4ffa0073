#include "core/PaneListing.h"

#include "core/BrowserModel.h"
#include "core/FileTags.h"
#include "core/FolderSearch.h"
#include "core/FolderSizes.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/DesktopEntry.h"
#include "platform/FolderWatcher.h"
#include "platform/Paths.h"

#include <QTimer>

#include <sys/statvfs.h>

namespace {

constexpr int kReloadDelayMs = 250;

std::optional<qint64> freeBytes(const QString& folder)
{
    struct statvfs info {};
    if (statvfs(Paths::encode(folder).constData(), &info) != 0)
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

// Tells a running task that its result is no longer wanted; it may still finish.
void cancel(std::shared_ptr<std::atomic_bool>& flag)
{
    if (flag)
        flag->store(true);
    flag.reset();
}

} // namespace

PaneListing::Snapshot PaneListing::read(const QString& folder, bool hidden)
{
    Snapshot snapshot{FileItem::list(folder, hidden ? FileItem::Hidden::include : FileItem::Hidden::skip),
                      freeBytes(folder)};
    if (snapshot.items)
        presentPrograms(*snapshot.items);
    return snapshot;
}

void PaneListing::presentPrograms(QList<FileItem>& items)
{
    // Programs show under their German names, as on the desktops; the file name stays
    // what renaming edits.
    for (FileItem& item : items) {
        if (item.isFolder || !item.url.endsWith(u".desktop"))
            continue;
        if (const std::optional<DesktopEntry> program = DesktopEntry::program(item.url)) {
            item.name = program->name;
            item.kind = DesktopEntry::kind();
        }
    }
}

QString PaneListing::loadingText()
{
    return QStringLiteral("Lade vom Netzlaufwerk …");
}

PaneListing::PaneListing(BrowserModel& pane)
    : m_pane(pane)
    , m_watcher(std::make_unique<FolderWatcher>())
{
    QObject::connect(m_watcher.get(), &FolderWatcher::changed, m_watcher.get(), [this] { debouncedReload(); });
}

PaneListing::~PaneListing()
{
    // Tasks still running finish their work but hand nothing back.
    cancel(m_searchCancel);
    cancel(m_loadCancel);
}

void PaneListing::load()
{
    const QString url = m_pane.current();
    const bool hidden = m_pane.showHidden();
    cancel(m_loadCancel);

    if (Volumes::isLocal(url)) {
        apply(read(url, hidden), url);
    } else {
        m_pane.setLoading(true);
        if (m_entries.isEmpty() || m_entriesFolder != url) {
            m_entries.clear();
            m_entriesFolder.clear();
            m_pane.setItems({});
        }
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        m_loadCancel = cancelled;
        Background::run(
            &m_pane, [url, hidden] { return read(url, hidden); },
            [this, url, cancelled](const Snapshot& snapshot) {
                if (!cancelled->load())
                    apply(snapshot, url);
            });
    }
    // A folder that cannot be watched is shown without watching until the next listing.
    m_watcher->watch(url);
}

void PaneListing::apply(const Snapshot& snapshot, const QString& folder)
{
    // A result for a folder the pane has left changes nothing, not even loading.
    if (folder != m_pane.current())
        return;
    m_pane.setLoading(false);
    m_entries = snapshot.items.valueOr({});
    m_entriesFolder = folder;
    m_pane.setFreeSpace(snapshot.free);
    if (!snapshot.items)
        m_pane.setErrorMessage(listingError(folder, snapshot.items.errorText()));
    if (m_pane.searchText().isEmpty() && !m_pane.tagFilter())
        m_pane.setItems(m_entries);

    // The selection keeps only entries of the folder itself, also while hits are shown.
    const QSet<QString>& selection = m_pane.selection();
    QSet<QString> kept;
    QStringList folders;
    for (const FileItem& item : std::as_const(m_entries)) {
        if (selection.contains(item.url))
            kept.insert(item.url);
        if (item.isFolder)
            folders.append(item.url);
    }
    m_pane.setSelection(kept);
    FolderSizes::shared().request(folders);
    Q_EMIT m_pane.folderLoaded();
}

void PaneListing::debouncedReload()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QTimer::singleShot(kReloadDelayMs, m_watcher.get(), [this] {
        m_reloadPending = false;
        m_pane.reload();
    });
}

void PaneListing::search()
{
    cancel(m_searchCancel);
    const QString query = trimmedQuery(m_pane.searchText());
    if (query.isEmpty()) {
        m_pane.setSearching(false);
        // In the tag view the tag's entries come back, never the folder's listing
        // under the tag's title.
        if (m_pane.tagFilter())
            queryTag(*m_pane.tagFilter());
        else
            m_pane.setItems(m_entries);
        return;
    }

    m_pane.setSearching(true);
    const QString root = m_pane.current();
    const bool hidden = m_pane.showHidden();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_searchCancel = cancelled;
    Background::run(
        &m_pane,
        [root, query, hidden, cancelled] {
            std::optional<QList<FileItem>> hits = FolderSearch::find(root, query, hidden, *cancelled);
            if (hits)
                presentPrograms(*hits);
            return hits;
        },
        [this, root, query, cancelled](const std::optional<QList<FileItem>>& hits) {
            // Cancelled: a newer search or the pane's end is responsible. Hits of
            // another text or of a folder the pane has left are dropped.
            if (!hits || cancelled->load() || trimmedQuery(m_pane.searchText()) != query || m_pane.current() != root)
                return;
            m_searchCancel.reset();
            m_pane.setItems(*hits);
            m_pane.setSearching(false);
        });
}

void PaneListing::queryTag(const QString& tag)
{
    m_pane.setTagFilter(tag);
    m_pane.setSearching(true);
    m_pane.setItems({});
    Background::run(
        &m_pane,
        [tag] {
            QList<FileItem> entries;
            for (const QString& url : FileTags::find(tag)) {
                if (auto item = FileItem::read(url))
                    entries.append(std::move(*item));
            }
            return entries;
        },
        [this, tag](const QList<FileItem>& entries) {
            if (m_pane.tagFilter() != tag)
                return;
            m_pane.setItems(entries);
            m_pane.setSearching(false);
        });
}
