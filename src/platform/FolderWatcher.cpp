#include "platform/FolderWatcher.h"

#include "platform/Background.h"
#include "platform/Paths.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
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
        const int wd = inotify_add_watch(m_fd, Paths::encode(folder).constData(), kMask);
        if (wd < 0)
            return -1;
        m_watchers[wd].append(watcher);
        return wd;
    }

    // The same with the kernel asked on a worker: looking the folder up may wait for
    // good on a share that stopped answering. The watcher gets the descriptor when it
    // arrives, unless it was asked for something else meanwhile (another request).
    void addFromWorker(const QString& folder, FolderWatcher* watcher, quint64 request)
    {
        if (m_fd < 0)
            return;
        ++m_adding;
        // Threads of their own: a watch that waits for good must hold up neither the
        // program's other work nor the watches of other folders, nor quitting.
        static QThreadPool& pool = Background::ownPool(64, Background::AtQuit::leave);
        Background::run(
            this, [fd = m_fd, path = Paths::encode(folder)] { return inotify_add_watch(fd, path.constData(), kMask); },
            [this, watcher = QPointer<FolderWatcher>(watcher), request](int wd) {
                --m_adding;
                if (wd >= 0) {
                    if (watcher && watcher->m_request == request) {
                        m_watchers[wd].append(watcher.data());
                        watcher->m_descriptor = wd;
                    } else if (!m_watchers.contains(wd)) {
                        m_unwatched.insert(wd);
                    }
                }
                dropUnwatched();
            },
            pool);
    }

    int adding() const { return m_adding; }

    void remove(int wd, FolderWatcher* watcher)
    {
        auto it = m_watchers.find(wd);
        if (it == m_watchers.end())
            return;
        it->removeOne(watcher);
        if (it->isEmpty()) {
            m_watchers.erase(it);
            m_unwatched.insert(wd);
            dropUnwatched();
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
        if (event.mask & IN_IGNORED)
            m_unwatched.remove(event.wd); // ended by the kernel or by us: nothing left to end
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

    // Ends the kernel's watches nobody wants any more. While a worker is setting up a
    // watch, the kernel may be handing it one of these very descriptors (one folder has
    // one descriptor): they are ended once no worker is at it.
    void dropUnwatched()
    {
        if (m_adding > 0)
            return;
        for (const int wd : std::as_const(m_unwatched)) {
            if (!m_watchers.contains(wd))
                inotify_rm_watch(m_fd, wd);
        }
        m_unwatched.clear();
    }

    static constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
        | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QList<FolderWatcher*>> m_watchers;
    QSet<int> m_unwatched;
    int m_adding = 0;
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

void FolderWatcher::watchFromWorker(const QString& folder)
{
    stop();
    m_folder = folder;
    InotifyHub::instance()->addFromWorker(folder, this, m_request);
}

int FolderWatcher::settingUp()
{
    return InotifyHub::instance()->adding();
}

void FolderWatcher::stop()
{
    ++m_request;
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
