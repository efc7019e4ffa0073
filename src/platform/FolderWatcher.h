#pragma once

#include <QObject>
#include <QString>

// Watches one folder for changes of its own entries: an entry created, removed or
// renamed (saving a file by replacing it included), and the folder itself renamed or
// deleted. Changes inside an entry (a file written in place, anything in a subfolder)
// are not reported. Backed by inotify; all watchers of the process share one inotify
// instance. Main thread only; the kernel is asked on a worker where the caller says
// the folder's volume may not answer.
class FolderWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderWatcher)

public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Stops watching the previous folder and starts watching this one. False when the
    // folder cannot be watched (missing, no permission, not a folder); it is then not
    // watched until the next call.
    bool watch(const QString& folder);
    // The same for a folder on a volume that may keep a caller waiting (a share that
    // stopped answering): the watch is set up on a worker and takes effect when it is
    // there; until then, and for good when it fails, isWatching() is false. A later
    // watch() or stop() drops it.
    void watchFromWorker(const QString& folder);
    void stop();

    bool isWatching() const { return m_descriptor >= 0; }
    // How many watches workers are setting up now, for every watcher of the process.
    static int settingUp();
    QString folder() const { return m_folder; }

Q_SIGNALS:
    // One signal per change event; callers debounce.
    void changed();

private:
    friend class InotifyHub;
    void handleEvent(bool watchGone);

    QString m_folder;
    int m_descriptor = -1;
    // Counts the requests to watch; a watch set up on a worker is kept only while no
    // later request came.
    quint64 m_request = 0;
};
