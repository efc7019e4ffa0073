#include "platform/WorkLocks.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QMutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

} // namespace

Creation::Creation(int folderFd)
    : m_fd(openFolder(folderFd))
{
    if (m_fd >= 0 && lockRetrying(m_fd, LOCK_SH) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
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
        fd = openFolder(folderFd);
        if (fd >= 0 && lockRetrying(fd, LOCK_SH) != 0) {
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

int removeUnheld(const QString& folder, const std::function<bool(QByteArrayView name)>& isWorkItem)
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
        if (FileTree::removeAt(folderFd.get(), name.constData(), FileTree::Removal::makeWritable))
            ++removed;
    }
    return removed;
}

} // namespace WorkLocks
