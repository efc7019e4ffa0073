#pragma once

#include "platform/Clock.h"
#include "platform/FolderWalker.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>

class Defaults;
class QThreadPool;

// The process-wide cache of folder sizes: the bytes of all files below a folder,
// computed in the background one folder at a time, newest request first. A size stays
// fresh for 600 seconds; until a new one arrives the old one is shown. Lives on the
// main thread; only the walk (compute(), count()) runs elsewhere. The switches
// "folderSizesOn" and "folderSizesNetwork" are stored in the settings.
class FolderSizes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderSizes)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool onNetwork READ onNetwork WRITE setOnNetwork NOTIFY onNetworkChanged)

public:
    // How long a stored size counts as fresh.
    static constexpr qint64 kFreshSeconds = 600;

    // The one cache of the program, made on first use and never released.
    static FolderSizes& shared();

    // A cache of its own (tests): switches from `defaults`, ages measured with `now`.
    explicit FolderSizes(Defaults& defaults, Clock::Now now = Clock::system(), QObject* parent = nullptr);
    ~FolderSizes() override;

    // Every computed size by standardized folder path; entries are never removed.
    const QHash<QString, qint64>& sizes() const { return m_sizes; }
    // Folders queued or being computed.
    const QSet<QString>& pending() const { return m_pending; }

    // The last computed size of the folder, or nothing.
    std::optional<qint64> size(const QString& url) const;
    bool isPending(const QString& url) const;

    // Queues the folders that are due, in front of those already waiting and in the
    // given order; returns at once. Without force a folder is skipped while sizes are
    // switched off, while it lies on a network volume and network sizes are off, and
    // while its size is younger than 600 seconds.
    void request(const QStringList& urls, bool force = false);

    // The folder and every ancestor below "/" lose their freshness; their sizes stay.
    void invalidate(const QString& url);

    // The program changed what these folders hold (moved, copied or trashed items out
    // of or into them): each folder and its ancestors lose their freshness, and on the
    // next turn of the event loop `staled` asks whoever shows sizes to request them
    // again, so no size stays as it was before the change.
    void contentsChanged(const QStringList& folders);
    // An item moved from one place to another (to the same place for an item that
    // went to the Trash or came back from it): the folders that held and hold it.
    void itemMoved(const QString& from, const QString& to);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool onNetwork() const { return m_onNetwork; }
    void setOnNetwork(bool onNetwork);

    // A file with several names (hard links) of which a walk met only some: its other
    // names lie outside the walked folder, where the walk of a neighbouring folder may
    // meet it again.
    struct SharedFile {
        FolderWalker::FileId id;
        qint64 bytes = 0;
    };
    // What one walk counted.
    struct Count {
        qint64 bytes = 0;
        QList<SharedFile> shared;
    };

    // The byte count of all regular files below the folder (logical sizes), as du
    // counts them: a file with several names counts once, at the first name the walk
    // meets. Links are not followed, and the kernel's own trees (/proc, /sys, /dev,
    // /run; the volumes mounted below /run are none) and network file systems mounted
    // inside a local folder are not entered (TreeBounds). Unreadable entries are left
    // out; an unreadable folder gives 0. Several threads walk subtrees at once. Ends
    // early with a partial count when `stop` or the program's shutdown flag is set.
    // Callable from any thread.
    static qint64 compute(const QString& url, const std::atomic<bool>* stop = nullptr);
    // The same walk, also telling which of the files counted have names outside the
    // folder.
    static Count count(const QString& url, const std::atomic<bool>* stop = nullptr);

    // The display form of a byte count ("1,5 MB").
    static QString text(qint64 bytes);

Q_SIGNALS:
    void sizesChanged();
    void pendingChanged();
    void enabledChanged(bool enabled);
    void onNetworkChanged(bool onNetwork);
    // One folder's size was stored (after sizesChanged).
    void sizeStored(const QString& url, qint64 bytes);
    // The walk that gave a folder its size was its last one due (the folder is no
    // longer pending): the files it counted whose other names lie outside the folder.
    void sharedFilesCounted(const QString& url, const QList<FolderSizes::SharedFile>& shared);
    // Sizes shown may be out of date after the program's own changes: request them.
    // `changed` are the folders whose contents changed; their own dates moved too, so
    // a listing that shows one of them as an entry reads it again.
    void staled(const QStringList& changed);

private:
    void work();
    void handleComputed(const QString& url, const Count& count);

    Defaults& m_defaults;
    Clock::Now m_now;
    QHash<QString, qint64> m_sizes;
    QSet<QString> m_pending;
    bool m_enabled = true;
    bool m_onNetwork = false;
    QHash<QString, QDateTime> m_stamps;
    QList<QString> m_queue;
    // The folder being computed, or empty while no walk runs, and whether it was
    // requested again meanwhile.
    QString m_computing;
    bool m_computingAgain = false;
    QSet<QString> m_changed; // told by staled on the next turn
};
