#include "core/PaneListing.h"

#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/FileTags.h"
#include "core/FolderSearch.h"
#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "core/VolumeTrashes.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/DesktopEntry.h"
#include "platform/FolderWatcher.h"
#include "platform/MountTable.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/VolumeId.h"

#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

#include <dirent.h>

namespace {

constexpr int kReloadDelayMs = 250;

// The texts of an unreadable folder. The Trash folder gets its own.
QString listingError(bool trash, const QString& reason)
{
    if (trash) {
        return QStringLiteral("Der Papierkorb kann nicht gelesen werden.\n\n"
                              "Prüfe Eigentümer und Zugriffsrechte des Papierkorb-Ordners, "
                              "damit „") + Edition::appName() + QStringLiteral("“ ihn lesen darf.");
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

// True when a folder on a local volume may be read on the window's thread: it holds
// at most limit entries. Its listing waits on no other volume (FileItem::list takes
// links onto and mount points of a volume that may not answer from the folder itself).
// It cannot be opened: true, the read at once reports why. Only names are counted here.
bool readsAtOnce(const QString& folder, int limit)
{
    DIR* dir = opendir(Paths::encode(folder).constData());
    if (!dir)
        return true;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (++count > limit)
            break;
    }
    closedir(dir);
    return count <= limit;
}

// Tells a running task that its result is no longer wanted; it may still finish.
void cancel(std::shared_ptr<std::atomic_bool>& flag)
{
    if (flag)
        flag->store(true);
    flag.reset();
}

} // namespace

// A listing ready to be taken over: the entries with their display order worked out,
// and the paths of the folders among them, whose sizes are asked for.
struct PaneListing::Loaded {
    Snapshot snapshot;
    PaneDisplay::Prepared prepared;
    QStringList folders;
    std::optional<quint64> volume;
    bool trash = false; // the folder is the Trash folder
    Trash::Place place = Trash::Place::outside;
    // In the Trash: each entry's identity by path, and the volumes' Trash folders
    // read with it.
    QHash<QString, Trash::Item> trashItems;
    QStringList volumeTrashes;
};

// The read running on a worker; a reload of the same folder meanwhile waits for it and
// reads once more after it.
struct PaneListing::Pending {
    QString folder;
    bool hidden = false;
    bool again = false;
};

PaneListing::Loaded PaneListing::readPrepared(const QString& folder, bool hidden, const SortOrder& order,
                                              bool wholeTrash, const QHash<QString, FileItem>& resolved)
{
    // Whether it is the Trash, however reached, is looked at here, where the folder is
    // read anyway: on a worker for a folder that may keep the window waiting.
    Loaded loaded{read(folder, hidden), {}, {}, VolumeId::of(folder, true), KnownFolders::isTrash(folder),
                  Trash::placeOf(folder), {}, {}};
    if (loaded.snapshot.items && !resolved.isEmpty()) {
        for (FileItem& item : *loaded.snapshot.items) {
            if (item.unresolved)
                item = resolved.value(item.url(), item);
        }
    }
    if (loaded.trash) {
        // What emptying deletes is the item listed, not whatever takes its name later.
        QStringList paths;
        for (const FileItem& item : loaded.snapshot.items.valueOr({}))
            paths.append(item.url());
        for (Trash::Item& identity : Trash::identify(paths))
            loaded.trashItems.insert(identity.filesPath, std::move(identity));
    }
    if (loaded.trash && wholeTrash && loaded.snapshot.items) {
        // The whole Trash: what the volumes' Trashes hold is listed where it lies, beside
        // the home Trash's items, as the desktop's tools list it; a share's while it
        // answers.
        for (VolumeTrashes::Listing& volume : VolumeTrashes::shared().read(hidden)) {
            loaded.snapshot.items->append(std::move(volume.items));
            for (Trash::Item& identity : volume.identities)
                loaded.trashItems.insert(identity.filesPath, std::move(identity));
            loaded.volumeTrashes.append(volume.filesFolder);
        }
    }
    const QList<FileItem> items = loaded.snapshot.items.valueOr({});
    loaded.prepared = PaneDisplay::prepare(items, order);
    for (const FileItem& item : items) {
        // What leads onto a volume that may not answer is not walked for its size.
        if (item.isFolder && !item.unresolved && !resolved.contains(item.url()))
            loaded.folders.append(item.url());
    }
    return loaded;
}

PaneListing::Snapshot PaneListing::read(const QString& folder, bool hidden)
{
    Snapshot snapshot{FileItem::list(folder, hidden ? FileItem::Hidden::include : FileItem::Hidden::skip),
                      FreeSpace::read(folder)};
    if (snapshot.items)
        presentPrograms(*snapshot.items);
    return snapshot;
}

void PaneListing::presentPrograms(QList<FileItem>& items)
{
    // Programs show under their German names, as on the desktops; the file name stays
    // what renaming edits.
    for (FileItem& item : items) {
        if (item.isFolder || !item.fileName().endsWith(u".desktop"))
            continue;
        if (const std::optional<DesktopEntry> program = DesktopEntry::program(item.url())) {
            item.showAs(program->name);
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
    // Another pane read the free bytes of this pane's volume: both show the same figure.
    QObject::connect(&FreeSpace::shared(), &FreeSpace::reported, m_watcher.get(), [this](quint64 volume, qint64 bytes) {
        if (m_freeVolume == volume)
            m_pane.setFreeSpace(bytes);
    });
    watchTrashSources();
}

PaneListing::~PaneListing()
{
    // Tasks still running finish their work but hand nothing back.
    cancel(m_searchCancel);
    cancel(m_loadCancel);
}

QString PaneListing::loadingLine() const
{
    return m_onNetwork ? loadingText() : QStringLiteral("Lade Ordner …");
}

bool PaneListing::awaitsListing() const
{
    return m_pending && m_entriesFolder != m_pending->folder;
}

void PaneListing::requestSizes() const
{
    if (m_entriesFolder != m_pane.current())
        return;
    QStringList folders;
    for (const FileItem& item : m_entries)
        if (item.isFolder && !item.unresolved && !m_resolved.contains(item.url()))
            folders.append(item.url());
    FolderSizes::shared().request(folders);
}

void PaneListing::contentsChanged(const QStringList& folders)
{
    requestSizes();
    // The watcher hears of changes to the folder's own entries only: what happened
    // inside a listed folder reaches its row through here.
    if (m_entriesFolder != m_pane.current() || !m_entryIndex)
        return;
    const bool listed = std::any_of(folders.cbegin(), folders.cend(),
                                    [this](const QString& folder) { return m_entryIndex->indexOf(folder) >= 0; });
    if (listed)
        debouncedReload();
}

namespace {

// Where the mount with this id is mounted now: empty when it is not mounted, nothing
// when that cannot be told (kernels without mount ids give a value marked by its top
// bit; an unreadable table tells nothing).
std::optional<QString> mountPointOf(quint64 volume)
{
    constexpr quint64 kNoMountId = quint64(1) << 63;
    if (volume & kNoMountId)
        return std::nullopt;
    const QList<MountTable::Mount> mounts = MountTable::read();
    if (mounts.isEmpty())
        return std::nullopt;
    const auto found = std::find_if(mounts.cbegin(), mounts.cend(),
                                    [volume](const MountTable::Mount& mount) { return mount.id == volume; });
    return found == mounts.cend() ? QString() : found->path;
}

// Whether the volume with this mount id is no longer mounted at this mount point (none
// recorded: anywhere). The kernel gives a freed id to the next mount, wherever it is.
bool unmounted(quint64 volume, const QString& mountPoint)
{
    const std::optional<QString> now = mountPointOf(volume);
    return now && (now->isEmpty() || (!mountPoint.isEmpty() && *now != mountPoint));
}

} // namespace

bool PaneListing::volumeGone() const
{
    return m_entriesVolume && m_entriesFolder == m_pane.current() && unmounted(*m_entriesVolume, m_entriesMountPoint);
}

void PaneListing::load()
{
    const QString url = m_pane.current();
    const bool hidden = m_pane.showHidden();
    if (m_pending && m_pending->folder == url && m_pending->hidden == hidden) {
        // Changes keep coming while a big folder is read: every reload restarting the
        // read would never show one. The running read is taken over, then one more.
        m_pending->again = true;
        return;
    }
    cancel(m_loadCancel);
    m_pending.reset();
    if (url != m_resolvedFolder) {
        m_resolved.clear();
        m_resolvedFolder = url;
    }

    // A share, a FUSE mount or a removable volume may keep a caller waiting for good:
    // nothing of it is asked on the window's thread, not even how big the folder is.
    const bool mayHang = Volumes::mayHang(url);
    // The Trash lists the volumes' Trashes too, and a removable volume may keep the
    // reader waiting.
    const bool trash = !mayHang && KnownFolders::isTrash(url);
    if (!mayHang && !trash && readsAtOnce(url, kReadAtOnce)) {
        apply(readPrepared(url, hidden, m_pane.sortOrder(), false, m_resolved), url);
    } else {
        m_onNetwork = !Volumes::isLocal(url);
        m_pane.setLoading(true);
        if (m_entries.isEmpty() || m_entriesFolder != url) {
            m_entries.clear();
            m_entriesFolder.clear();
            m_entryIndex.reset();
            m_pane.setItems({});
        }
        auto cancelled = std::make_shared<std::atomic_bool>(false);
        m_loadCancel = cancelled;
        m_pending = std::make_unique<Pending>(Pending{url, hidden, false});
        Background::run(
            &m_pane,
            [url, hidden, order = m_pane.sortOrder(), resolved = m_resolved] {
                return readPrepared(url, hidden, order, true, resolved);
            },
            [this, url, cancelled](Loaded loaded) {
                if (cancelled->load())
                    return;
                const bool again = m_pending && m_pending->again;
                m_pending.reset();
                m_loadCancel.reset();
                apply(std::move(loaded), url);
                if (again && m_pane.current() == url)
                    load();
            },
            // What may wait on a volume (a removable one's Trash too) is not waited for
            // when the program quits.
            mayHang || trash ? Background::volumePool() : Background::pool());
    }
    // A folder that cannot be watched is shown without watching until the next listing.
    if (mayHang)
        m_watcher->watchFromWorker(url);
    else
        m_watcher->watch(url);
}

QList<FileItem> PaneListing::listedEntries() const
{
    return m_entriesFolder == m_pane.current() ? m_entries : QList<FileItem>();
}

QList<Trash::Item> PaneListing::listedTrashItems() const
{
    QList<Trash::Item> items;
    for (const FileItem& entry : listedEntries()) {
        const auto found = m_trashItems.constFind(entry.url());
        if (found != m_trashItems.cend())
            items.append(*found);
    }
    return items;
}

void PaneListing::watchTrashSources()
{
    // The Trash shows what every volume's Trash holds: a volume that comes or goes, or
    // a share that answers again, changes it.
    const auto reloadTrash = [this] {
        if (m_pane.showsTrash())
            debouncedReload();
    };
    if (MountWatcher* mounts = MountWatcher::shared())
        QObject::connect(mounts, &MountWatcher::mountsChanged, m_watcher.get(), reloadTrash);
    QObject::connect(&VolumeTrashes::shared(), &VolumeTrashes::answered, m_watcher.get(), reloadTrash);
}

void PaneListing::watchVolumeTrashes(const QStringList& folders)
{
    if (folders == m_trashWatched)
        return;
    m_trashWatchers.clear();
    m_trashWatched = folders;
    for (const QString& folder : folders) {
        auto watcher = std::make_unique<FolderWatcher>();
        QObject::connect(watcher.get(), &FolderWatcher::changed, watcher.get(), [this] { debouncedReload(); });
        // A removable volume may keep the caller waiting.
        watcher->watchFromWorker(folder);
        m_trashWatchers.push_back(std::move(watcher));
    }
}

void PaneListing::apply(Loaded loaded, const QString& folder)
{
    // A result for a folder the pane has left changes nothing, not even loading.
    if (folder != m_pane.current())
        return;
    const Snapshot& snapshot = loaded.snapshot;
    m_pane.setLoading(false);
    m_entries = snapshot.items.valueOr({});
    std::optional<quint64> volume = snapshot.items ? loaded.volume : std::nullopt;
    // The folder read again, and the volume it was listed on is unmounted: what was read
    // is the empty mount point on the disk below, or nothing at all. The folder watcher
    // can hear of it before the mount table's news, and that news can be missed: the
    // gone volume is kept and the pane leaves for the home folder on its own.
    const bool volumeWent = m_entriesFolder == folder && m_entriesVolume && volume != m_entriesVolume
        && unmounted(*m_entriesVolume, m_entriesMountPoint);
    if (volumeWent) {
        volume = m_entriesVolume;
    } else if (m_entriesFolder != folder || volume != m_entriesVolume) {
        m_entriesMountPoint = volume ? mountPointOf(*volume).value_or(QString()) : QString();
    }
    m_entriesFolder = folder;
    m_entriesVolume = volume;
    m_entryIndex = loaded.prepared.entries;
    m_freeVolume = snapshot.free.volume;
    m_pane.setFreeSpace(snapshot.free.bytes);
    FreeSpace::shared().report(snapshot.free);
    if (!snapshot.items && !volumeWent)
        m_pane.setErrorMessage(listingError(loaded.trash, snapshot.items.errorText()));
    if (m_pane.searchText().isEmpty() && !m_pane.tagFilter())
        m_pane.setItems(m_entries, std::move(loaded.prepared));
    m_pane.setShowsTrash(loaded.trash);
    m_pane.setTrashPlace(loaded.place);
    m_trashItems = std::move(loaded.trashItems);
    watchVolumeTrashes(loaded.volumeTrashes);

    // The selection keeps only entries of the folder itself, also while hits are shown.
    QSet<QString> kept;
    for (const QString& url : m_pane.selection()) {
        if (m_entryIndex && m_entryIndex->indexOf(url) >= 0)
            kept.insert(url);
    }
    m_pane.setSelection(kept);
    FolderSizes::shared().request(loaded.folders);
    resolveAll(m_entries);
    Q_EMIT m_pane.folderLoaded();
    // From the event loop: the listing may have been asked for by a navigation that is
    // not finished yet.
    if (volumeWent)
        QMetaObject::invokeMethod(&m_pane, &BrowserModel::leaveGoneVolume, Qt::QueuedConnection);
}

void PaneListing::resolveAll(const QList<FileItem>& items)
{
    for (const FileItem& item : items) {
        if (item.unresolved)
            resolve(item.url());
    }
}

void PaneListing::resolve(const QString& url, Resolved then)
{
    // One read for each entry, however many ask: a share that stopped answering holds
    // one worker for it, not one for each look.
    const bool reading = m_resolving.contains(url);
    QList<Resolved>& waiting = m_resolving[url];
    if (then)
        waiting.append(std::move(then));
    if (reading)
        return;
    Background::run(
        &m_pane,
        [url] {
            std::optional<FileItem> item = FileItem::read(url);
            if (item) {
                QList<FileItem> one{*item};
                presentPrograms(one);
                item = one.constFirst();
            }
            return item;
        },
        [this, url](const std::optional<FileItem>& item) {
            const QList<Resolved> waiting = m_resolving.take(url);
            // None when it did not answer (an error of the share): the entry stays
            // unresolved where it is shown.
            if (item)
                show(url, *item);
            for (const Resolved& then : waiting)
                then(item);
        },
        Background::volumePool());
}

void PaneListing::show(const QString& url, const FileItem& item)
{
    // Kept for the folder's later listings while the pane shows that folder, whose
    // listing then takes it in its place.
    if (m_entriesFolder == m_pane.current() && m_resolvedFolder == m_entriesFolder && m_entryIndex
        && m_entryIndex->indexOf(url) >= 0) {
        m_resolved.insert(url, item);
        debouncedReload();
    }
    // A search hit shows it at once.
    if (m_pane.searchText().isEmpty() || m_pane.tagFilter())
        return;
    QList<FileItem> items = m_pane.items();
    bool shown = false;
    for (FileItem& each : items) {
        if (each.unresolved && each.hasUrl(url)) {
            each = item;
            shown = true;
        }
    }
    if (shown)
        m_pane.setItems(items);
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
            m_pane.setItems(m_entries, PaneDisplay::Prepared{m_entryIndex, {}, {}});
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
            // Hits that lead onto a volume that may not answer are read as the
            // listing's entries are.
            resolveAll(*hits);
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
