#include "platform/FolderWatcher.h"

#include "platform/Paths.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

// The process-wide inotify instance. The kernel limits instances per user (often to
// 128), so panes share one and keep a count of watchers per watch descriptor: the
// kernel returns the same descriptor when one folder is watched twice.
class InotifyHub final : public QObject {
public:
    static InotifyHub* instance()
    {
        // Kept for the life of the process (still reachable at exit, never destroyed
        // after the application object).
        static InotifyHub* hub = new InotifyHub;
        return hub;
    }

    int add(const QString& folder, FolderWatcher* watcher)
    {
        if (m_fd < 0)
            return -1;
        constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
            | IN_ONLYDIR | IN_EXCL_UNLINK;
        const int wd = inotify_add_watch(m_fd, Paths::encode(folder).constData(), mask);
        if (wd < 0)
            return -1;
        m_watchers[wd].append(watcher);
        return wd;
    }

    void remove(int wd, FolderWatcher* watcher)
    {
        auto it = m_watchers.find(wd);
        if (it == m_watchers.end())
            return;
        it->removeOne(watcher);
        if (it->isEmpty()) {
            m_watchers.erase(it);
            inotify_rm_watch(m_fd, wd);
        }
    }

private:
    InotifyHub()
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return; // EAGAIN: drained
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                dispatch(*event);
            }
        }
    }

    void dispatch(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: every watched folder may have changed.
            const auto all = m_watchers;
            for (const auto& watchers : all)
                notify(watchers, false);
            return;
        }
        const auto it = m_watchers.constFind(event.wd);
        if (it == m_watchers.constEnd())
            return;
        const QList<FolderWatcher*> watchers = *it;
        if (event.mask & IN_IGNORED) {
            // The folder is gone (deleted, unmounted): the kernel dropped the watch.
            m_watchers.remove(event.wd);
            notify(watchers, true);
            return;
        }
        notify(watchers, false);
    }

    static void notify(const QList<FolderWatcher*>& watchers, bool watchGone)
    {
        // A receiver may release other watchers while it handles the signal.
        QList<QPointer<FolderWatcher>> guarded(watchers.begin(), watchers.end());
        for (const QPointer<FolderWatcher>& watcher : guarded) {
            if (watcher)
                watcher->handleEvent(watchGone);
        }
    }

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QList<FolderWatcher*>> m_watchers;
};

FolderWatcher::FolderWatcher(QObject* parent)
    : QObject(parent)
{
}

FolderWatcher::~FolderWatcher()
{
    stop();
}

bool FolderWatcher::watch(const QString& folder)
{
    stop();
    m_folder = folder;
    m_descriptor = InotifyHub::instance()->add(folder, this);
    return m_descriptor >= 0;
}

void FolderWatcher::stop()
{
    if (m_descriptor >= 0)
        InotifyHub::instance()->remove(m_descriptor, this);
    m_descriptor = -1;
}

void FolderWatcher::handleEvent(bool watchGone)
{
    if (watchGone) {
        // The kernel has already removed the watch; nothing to give back.
        m_descriptor = -1;
        return;
    }
    Q_EMIT changed();
}
