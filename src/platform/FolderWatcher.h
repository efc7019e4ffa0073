#pragma once

#include <QObject>
#include <QString>

// Watches one folder for changes of its own entries: an entry created, removed or
// renamed (saving a file by replacing it included), and the folder itself renamed or
// deleted. Changes inside an entry (a file written in place, anything in a subfolder)
// are not reported. Backed by inotify; all watchers of the process share one inotify
// instance. Main thread only.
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
    void stop();

    bool isWatching() const { return m_descriptor >= 0; }
    QString folder() const { return m_folder; }

Q_SIGNALS:
    // One signal per change event; callers debounce.
    void changed();

private:
    friend class InotifyHub;
    void handleEvent(bool watchGone);

    QString m_folder;
    int m_descriptor = -1;
};
