#pragma once

#include <QObject>

class QSocketNotifier;

// Reports changes of the mount table. The kernel marks /proc/self/mountinfo with an
// exceptional condition (POLLPRI) whenever a file system is mounted or unmounted in
// this process's namespace, so one socket notifier of the exception type on that
// file wakes the event loop without any polling.
class MountWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MountWatcher)

public:
    // The process-wide watcher, owned by the application object; must be called on
    // the main thread while a QCoreApplication exists. Null without an application.
    static MountWatcher* shared();

    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

    // False when the mount table could not be opened; then nothing is reported.
    bool isWatching() const;

Q_SIGNALS:
    // A file system was mounted or unmounted.
    void mountsChanged();

private:
    void handleActivated();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
