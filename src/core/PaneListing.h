#pragma once

#include "core/FileItem.h"
#include "core/FreeSpace.h"
#include "core/ItemSorter.h"
#include "core/SortOrder.h"
#include "platform/Expected.h"
#include "platform/Trash.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BrowserModel;
class FolderWatcher;

// What a pane lists: its folder, kept up to date by a watcher that reloads the pane a
// moment after changes; the name search below the folder; and the tag query over the
// home folder. A small local folder is read at once; a big one, the Trash (which shows
// what the volumes' Trashes hold along with the home Trash), and every folder on a
// volume that may not answer (a share, a FUSE mount, a removable volume), however
// reached, is read and put into display order on a worker, loading set meanwhile, and
// taken over in one step, so the window keeps answering; a folder on such a volume is
// watched from a worker too, and where it lies towards the Trash is found there. No
// listing waits on what its entries lead to: a link onto such a volume, or one mounted
// in the folder, is listed unresolved (FileItem) and read on a worker; what it is shows
// once that answers, and stays while the pane shows the folder; search hits that lead
// onto such a volume are read the same way. The Trash is listed again when a volume is
// mounted or unmounted, and when a share whose Trash was left out for not answering
// answers again (VolumeTrashes). Results are taken over only while they are still
// wanted: for the folder, text or tag the pane shows. Part of a BrowserModel, which
// outlives it; main thread only.
class PaneListing final {
public:
    // One read of a folder: its entries or why it cannot be read, and the free bytes
    // of its volume. Made on any thread.
    struct Snapshot {
        Expected<QList<FileItem>> items;
        FreeSpace::Reading free;
    };
    static Snapshot read(const QString& folder, bool hidden);
    // A program's entry in an applications folder is shown as the program: its German
    // name and the kind "Programm".
    static void presentPrograms(QList<FileItem>& items);
    // The status bar's text while loading is true.
    static QString loadingText();
    // Local folders with at most this many entries are read at once.
    static constexpr int kReadAtOnce = 1000;

    explicit PaneListing(BrowserModel& pane);
    ~PaneListing();
    PaneListing(const PaneListing&) = delete;
    PaneListing& operator=(const PaneListing&) = delete;

    // Lists the pane's current folder and watches it. A reload of the folder on a
    // network volume keeps the old entries visible while it waits.
    void load();
    // Starts, restarts or ends the name search for the pane's searchText; an empty
    // text shows the listing again (in the tag view: the tag's entries).
    void search();
    // Sets the pane's tagFilter and lists every file in the home folder that carries it.
    void queryTag(const QString& tag);

    // The folder's own entries as last listed, also while hits are shown.
    const QList<FileItem>& entries() const { return m_entries; }
    // The same, but only when they are the entries of the folder the pane shows now.
    QList<FileItem> listedEntries() const;
    // The entries of listedEntries() of the Trash with their identities as they were
    // read; none for another folder.
    QList<Trash::Item> listedTrashItems() const;
    // Asks the folder-size cache again for the sizes of the folders listed (those
    // still fresh are left as they are).
    void requestSizes() const;
    // The program changed what these folders hold: their sizes are asked for again,
    // and when one of them is an entry of the listing, its date moved as well and the
    // folder is read again, as after a change the watcher reports.
    void contentsChanged(const QStringList& folders);
    // The status bar's text while loading is true.
    QString loadingLine() const;
    // True while the folder is read on a worker and none of its entries is shown yet:
    // the pane has nothing to count until the listing arrives.
    bool awaitsListing() const;
    // What an entry listed unresolved is (a link onto a volume that may not answer, one
    // mounted in the folder), read on a worker of the volume pool as a listing reads
    // entries; then() gets it on the pane's thread, nothing when the volume answered
    // without one (an error, the entry gone), and only while the pane lives. Whoever
    // asks while it is read waits for that read. What is read shows in the folder's
    // listing and among the search hits shown.
    using Resolved = std::function<void(const std::optional<FileItem>&)>;
    void resolve(const QString& url, Resolved then = {});

    // True when the volume the shown folder was listed on is no longer mounted: what
    // the path shows now is the empty mount point on the disk below, or nothing. Asks
    // the kernel's mount table only, never the folder.
    bool volumeGone() const;

private:
    struct Loaded;
    struct Pending;
    // wholeTrash: when the folder is the Trash, the volumes' Trashes are read with it
    // (on a worker only: a removable volume may keep the caller waiting).
    // resolved: the unresolved entries of the folder as read before, in their place.
    static Loaded readPrepared(const QString& folder, bool hidden, const SortOrder& order, bool wholeTrash,
                               const QHash<QString, FileItem>& resolved);
    // Reads the unresolved entries of items, each on a worker (resolve()).
    void resolveAll(const QList<FileItem>& items);
    // Shows an entry read by resolve(): in the folder's listing, which is read again
    // with it, and among the search hits.
    void show(const QString& url, const FileItem& item);
    void watchTrashSources();
    void watchVolumeTrashes(const QStringList& folders);
    void apply(Loaded loaded, const QString& folder);
    void debouncedReload();

    BrowserModel& m_pane;
    std::unique_ptr<FolderWatcher> m_watcher;
    bool m_reloadPending = false;
    std::shared_ptr<std::atomic_bool> m_loadCancel;
    // The listing read on a worker, and whether the folder changed again meanwhile.
    std::unique_ptr<Pending> m_pending;
    bool m_onNetwork = false;
    std::shared_ptr<std::atomic_bool> m_searchCancel;
    QList<FileItem> m_entries;
    QString m_entriesFolder;
    // The mount the entries were read from (its kernel id), when known, and where it was
    // mounted: the kernel gives a freed id to the next mount, anywhere.
    std::optional<quint64> m_entriesVolume;
    QString m_entriesMountPoint;
    // The volume whose free bytes the pane shows, as FreeSpace names it.
    std::optional<quint64> m_freeVolume;
    std::shared_ptr<const ItemSorter> m_entryIndex; // finds m_entries by path
    // The unresolved entries of m_resolvedFolder as read on a worker, by path, and the
    // entries being read now (of any folder) with what waits for each.
    QHash<QString, FileItem> m_resolved;
    QString m_resolvedFolder;
    QHash<QString, QList<Resolved>> m_resolving;
    // In the Trash: the identity of each entry as read, by path, and the watchers of
    // the volumes' Trashes listed with the home Trash.
    QHash<QString, Trash::Item> m_trashItems;
    std::vector<std::unique_ptr<FolderWatcher>> m_trashWatchers;
    QStringList m_trashWatched;
};
