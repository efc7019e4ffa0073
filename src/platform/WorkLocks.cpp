#include "platform/WorkLocks.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QMutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>
#include <utility>
#include <vector>

namespace WorkLocks {

namespace {

// The locks this process holds, by the path of their item. A lock lives as long as
// its own open file description, so each is a descriptor of its own.
struct Held {
    QMutex lock;
    QHash<QString, int> fds;
};

Held& held()
{
    static Held instance;
    return instance;
}

int lockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A descriptor of the folder with an open file description of its own.
int openFolder(int folderFd)
{
    return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::atomic<qint64>& patienceMs()
{
    static std::atomic<qint64> milliseconds{10'000};
    return milliseconds;
}

// The name of the folder open at fd, for the message.
QString folderName(int fd)
{
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    return length > 0 ? Paths::fileName(Paths::decode(QByteArray(target, int(length)))) : QString();
}

struct WaitWatch {
    QMutex lock;
    std::function<void()> observer;
};

WaitWatch& waitWatch()
{
    static WaitWatch instance;
    return instance;
}

void reportWaiting()
{
    std::function<void()> observer;
    {
        QMutexLocker locker(&waitWatch().lock);
        observer = waitWatch().observer;
    }
    if (observer)
        observer();
}

} // namespace

std::function<void()> setWaitObserver(std::function<void()> observer)
{
    QMutexLocker locker(&waitWatch().lock);
    return std::exchange(waitWatch().observer, std::move(observer));
}

std::chrono::milliseconds lockPatience()
{
    return std::chrono::milliseconds(patienceMs().load());
}

void setLockPatience(std::chrono::milliseconds patience)
{
    patienceMs().store(patience.count());
}

Creation::Creation(int fd)
    : m_fd(fd)
{
}

Patience::Patience(std::function<bool()> stop)
    : m_stop(std::move(stop))
    , m_left(lockPatience())
{
}

bool Patience::exhausted() const
{
    QMutexLocker locker(&m_lock);
    return m_failure.has_value();
}

std::optional<Error> Patience::failure() const
{
    QMutexLocker locker(&m_lock);
    return m_failure;
}

int Patience::waits() const
{
    QMutexLocker locker(&m_lock);
    return m_waits;
}

Expected<Creation> Creation::take(int folderFd, Patience& patience)
{
    if (const std::optional<Error> spent = patience.failure())
        return *spent; // the request has waited once already: no second wait
    Creation creation(openFolder(folderFd));
    if (creation.m_fd < 0)
        return creation; // unreadable: no cleanup can look in either
    // flock has no time limit of its own: asked again and again, ever less often.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deadline;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (lockRetrying(creation.m_fd, LOCK_SH | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK) {
            creation.release(); // a file system without locks: nothing to wait for
            return creation;
        }
        if (pause == std::chrono::milliseconds(1)) {
            QMutexLocker locker(&patience.m_lock);
            if (patience.m_failure) // another creation of the request ran out meanwhile
                return *patience.m_failure;
            ++patience.m_waits;
            deadline = start + patience.m_left;
            locker.unlock();
            reportWaiting();
        }
        if (Shutdown::requested() || (patience.m_stop && patience.m_stop()))
            return Error::system(ECANCELED);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const Error failure{EWOULDBLOCK, QStringLiteral("Der Ordner „") + Paths::display(folderName(creation.m_fd))
                                                 + QStringLiteral("“ ist von einem anderen Programm gesperrt – "
                                                                  "abgebrochen, nichts wurde geschrieben.")};
            QMutexLocker locker(&patience.m_lock);
            patience.m_left = {};
            if (!patience.m_failure)
                patience.m_failure = failure;
            return *patience.m_failure;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (pause > std::chrono::milliseconds(1)) {
        // What this wait took is gone from the request's patience.
        const auto waited = std::chrono::steady_clock::now() - start;
        QMutexLocker locker(&patience.m_lock);
        patience.m_left = std::max(std::chrono::steady_clock::duration::zero(), patience.m_left - waited);
    }
    return creation;
}

Creation::Creation(Creation&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

Creation& Creation::operator=(Creation&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Creation::~Creation()
{
    release();
}

void Creation::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void hold(const QString& path, int itemFd, int folderFd)
{
    int fd = -1;
    if (itemFd >= 0) {
        // A duplicate shares the writer's lock and keeps it when the writer closes its
        // own descriptor.
        fd = ::fcntl(itemFd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && lockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    } else {
        // The creation's own shared lock is held meanwhile: this never has to wait.
        fd = openFolder(folderFd);
        if (fd >= 0 && lockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return;
    Held& registry = held();
    QMutexLocker locker(&registry.lock);
    const int previous = registry.fds.value(path, -1);
    if (previous >= 0)
        ::close(previous);
    registry.fds.insert(path, fd);
}

void release(const QString& path)
{
    Held& registry = held();
    QMutexLocker locker(&registry.lock);
    const auto found = registry.fds.constFind(path);
    if (found == registry.fds.cend())
        return;
    ::close(*found);
    registry.fds.erase(found);
}

bool isHeld(const QString& path)
{
    Held& registry = held();
    QMutexLocker locker(&registry.lock);
    return registry.fds.contains(path);
}

int removeUnheld(const QString& folder, const std::function<bool(QByteArrayView name)>& isWorkItem, Kinds kinds)
{
    const UniqueFd folderFd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        return 0;
    // Exclusive: no item of this folder is between its creation and its lock now. A
    // creation under way means another time.
    if (lockRetrying(folderFd.get(), LOCK_EX | LOCK_NB) != 0)
        return 0;
    int removed = 0;
    std::vector<std::pair<QByteArray, UniqueFd>> stale;
    for (const QByteArray& name : FileTree::names(folderFd.get()).valueOr({})) {
        if (!isWorkItem(name))
            continue;
        struct stat info {};
        if (::fstatat(folderFd.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (kinds == Kinds::ownFiles && !(S_ISREG(info.st_mode) && info.st_uid == ::geteuid()))
            continue; // not of our making, whatever its name
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            // A link or the like is held through its folder: no one holds it now.
            if (::unlinkat(folderFd.get(), name.constData(), 0) == 0)
                ++removed;
            continue;
        }
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0);
        UniqueFd item(::openat(folderFd.get(), name.constData(), flags));
        // Unreadable, or locked by a writer: left alone.
        if (!item || lockRetrying(item.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        stale.emplace_back(name, std::move(item));
    }
    // The stale items stay locked by us while they go; writers may create again.
    (void)lockRetrying(folderFd.get(), LOCK_UN);
    for (const auto& [name, lock] : stale) {
        // Only the very item locked above: one put in its place meanwhile stays.
        struct stat locked {};
        struct stat now {};
        if (::fstat(lock.get(), &locked) != 0 || ::fstatat(folderFd.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
            || now.st_dev != locked.st_dev || now.st_ino != locked.st_ino)
            continue;
        // Own files go alone, never a folder's content.
        const bool gone = kinds == Kinds::ownFiles
                              ? ::unlinkat(folderFd.get(), name.constData(), 0) == 0
                              : bool(FileTree::removeAt(folderFd.get(), name.constData(), FileTree::Removal::makeWritable));
        if (gone)
            ++removed;
    }
    return removed;
}

} // namespace WorkLocks
