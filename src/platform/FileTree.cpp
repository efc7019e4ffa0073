#include "platform/FileTree.h"

#include "platform/FileTreeParts.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QByteArrayList>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace FileTree {

namespace Parts {

QByteArrayList namesErrno(int dirFd, int* error)
{
    QByteArrayList result;
    const int readFd = ::dup(dirFd);
    DIR* dir = readFd >= 0 ? ::fdopendir(readFd) : nullptr;
    if (!dir) {
        if (error)
            *error = errno;
        if (readFd >= 0)
            ::close(readFd);
        return result;
    }
    // A duplicated descriptor shares its offset: start at the beginning whatever
    // the caller read before.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        result.append(QByteArray(name));
        errno = 0;
    }
    if (error)
        *error = errno;
    ::closedir(dir);
    return result;
}

int renameErrno(int fromDir, const char* fromName, int toDir, const char* toName)
{
    if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // EINVAL is also the answer for a folder moved into itself; only a file system
    // that rejects the flag gets the plain rename, and only onto a free name.
    struct stat info {};
    if (::fstatat(toDir, toName, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromDir, fromName, toDir, toName) == 0 ? 0 : errno;
}

namespace {

// The file system of the open fd: its mount id where the kernel reports one, else its
// device number, marked so that it never equals a mount id; 0 when it cannot be asked.
quint64 mountOf(int fd)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0)
        return 0;
    if (info.stx_mask & STATX_MNT_ID)
        return info.stx_mnt_id;
    return (quint64(1) << 63) | makedev(info.stx_dev_major, info.stx_dev_minor);
}

} // namespace

Boundary::Boundary(int folderFd) : m_mount(mountOf(folderFd))
{
    // The table names mount points as the kernel names the folder: links resolved.
    const QString folder = openedPath(folderFd);
    if (folder.isEmpty())
        return;
    for (const QString& point : MountTable::mountPointsInside(folder))
        m_mountPoints.insert(Paths::encode(Paths::below(point, folder)));
}

bool Boundary::isMountPoint(const QByteArray& path) const
{
    return m_mountPoints.contains(path);
}

bool Boundary::stopsAt(const QByteArray& parentPath, const char* name)
{
    if (m_mountPoints.isEmpty())
        return false;
    const QByteArray path = below(parentPath, name);
    if (!m_mountPoints.contains(path))
        return false;
    if (m_mountedAt.isEmpty())
        m_mountedAt = path;
    return true;
}

bool Boundary::holds(int fd, const QByteArray& path)
{
    const quint64 mount = mountOf(fd);
    if (mount != 0 && mount == m_mount)
        return true;
    if (m_mountedAt.isEmpty())
        m_mountedAt = path;
    return false;
}

Expected<void> Boundary::outcome(int first) const
{
    if (!m_mountedAt.isEmpty())
        return Error{EXDEV, holdsMountMessage(Paths::display(Paths::decode(m_mountedAt)))};
    if (first)
        return Error::system(first);
    return {};
}

} // namespace Parts

// The work is done in errno values, the language of the calls it makes; only the
// functions of the interface turn them into Expected.
namespace {

using Parts::kFolderFlags;

Expected<void> outcome(int error)
{
    if (error)
        return Error::system(error);
    return {};
}

// One removal of a whole tree.
struct TreeRemoval {
    Removal mode;
    Parts::Boundary boundary;
};

int removeEntry(TreeRemoval& removal, int dirFd, const char* name, const QByteArray& parentPath);

int removeChildren(TreeRemoval& removal, int dirFd, const QByteArray& path)
{
    // Collect the names first: deleting while reading a directory may skip entries.
    int first = 0;
    const QByteArrayList entries = Parts::namesErrno(dirFd, &first);
    for (const QByteArray& name : entries) {
        const int error = removeEntry(removal, dirFd, name.constData(), path);
        if (error && !first)
            first = error;
    }
    return first;
}

int makePathErrno(const QString& path)
{
    const QString folder = Paths::standardized(path);
    struct stat info {};
    if (::stat(Paths::encode(folder).constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const QString above = Paths::parent(folder);
    if (above != folder) {
        if (const int error = makePathErrno(above))
            return error;
    }
    if (::mkdir(Paths::encode(folder).constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

// parentPath: the path of the folder dirFd from the removed item ("" for the item
// itself), for the message that names a mounted volume.
int removeEntry(TreeRemoval& removal, int dirFd, const char* name, const QByteArray& parentPath)
{
    // A volume mounted here is none of the removal's business, and it is not even
    // looked at: one that stopped answering would hold the removal for good.
    if (removal.boundary.stopsAt(parentPath, name))
        return EXDEV;
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(dirFd, name, 0) == 0)
            return 0;
        return errno;
    }
    const QByteArray path = Parts::below(parentPath, name);
    const bool opensUp = removal.mode == Removal::makeWritable && info.st_uid == ::geteuid()
        && (info.st_mode & S_IRWXU) != S_IRWXU;
    // O_NOFOLLOW: should the folder have been swapped for a link since fstatat, the
    // open fails instead of descending into wherever the link points.
    UniqueFd fd(::openat(dirFd, name, kFolderFlags));
    if (!fd && errno == EACCES && opensUp) {
        // Not even readable: change the mode through a descriptor that pins this very
        // folder, so no link swapped in meanwhile is followed, nor a volume mounted on it.
        const UniqueFd pinned(::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (pinned) {
            if (!removal.boundary.holds(pinned.get(), path))
                return EXDEV;
            const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(pinned.get());
            ::chmod(procPath.constData(), (info.st_mode & 07777) | S_IRWXU);
            fd.reset(::openat(dirFd, name, kFolderFlags));
        }
    }
    if (!fd)
        return errno;
    // Another file system mounted here is none of the removal's business: its files stay.
    if (!removal.boundary.holds(fd.get(), path))
        return EXDEV;
    if (opensUp)
        ::fchmod(fd.get(), (info.st_mode & 07777) | S_IRWXU);
    const int first = removeChildren(removal, fd.get(), path);
    fd.reset();
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0)
        return 0;
    return first ? first : errno;
}

} // namespace

Expected<QByteArrayList> names(int dirFd)
{
    int error = 0;
    QByteArrayList result = Parts::namesErrno(dirFd, &error);
    if (error)
        return Error::system(error);
    return result;
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(Paths::encode(path).constData(), &info) == 0;
}

mode_t typeAt(int folderFd, const char* path)
{
    struct statx info {};
    if (::statx(folderFd, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0
        || !(info.stx_mask & STATX_TYPE))
        return 0;
    return info.stx_mode & S_IFMT;
}

mode_t typeAt(const QByteArray& nativePath)
{
    return typeAt(AT_FDCWD, nativePath.constData());
}

struct statx_timestamp creationTime(const std::optional<struct statx_timestamp>& birth,
                                    const struct statx_timestamp& modified)
{
    if (!birth)
        return modified;
    const bool bornFirst =
        birth->tv_sec < modified.tv_sec || (birth->tv_sec == modified.tv_sec && birth->tv_nsec <= modified.tv_nsec);
    return bornFirst ? *birth : modified;
}

struct statx_timestamp creationTime(const struct statx& info)
{
    const std::optional<struct statx_timestamp> birth =
        (info.stx_mask & STATX_BTIME) ? std::optional(info.stx_btime) : std::nullopt;
    return creationTime(birth, info.stx_mtime);
}

std::optional<QDateTime> creationTime(const QString& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BTIME | STATX_MTIME, &info)
        != 0)
        return std::nullopt;
    const struct statx_timestamp made = creationTime(info);
    return QDateTime::fromMSecsSinceEpoch(made.tv_sec * 1000 + made.tv_nsec / 1'000'000, Qt::UTC);
}

struct timespec fileTime(const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    return {time_t(seconds), long(ms - seconds * 1000) * 1'000'000};
}

bool isFolder(const QString& path)
{
    struct stat info {};
    return ::stat(Paths::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool sameItem(const QString& a, const QString& b, LastLink last)
{
    const auto look = [last](const QString& path, struct stat& info) {
        const QByteArray native = Paths::encode(path);
        return (last == LastLink::follow ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) == 0;
    };
    struct stat first {};
    struct stat second {};
    return look(a, first) && look(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString resolved(const QString& path)
{
    char* const real = ::realpath(Paths::encode(path).constData(), nullptr);
    if (!real)
        return {};
    const QString result = Paths::decode(real);
    std::free(real);
    return result;
}

namespace {

// The target of the link at path as it stands in the link; nothing when path is no link.
std::optional<QByteArray> rawLinkTarget(const QByteArray& path)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::nullopt;
        if (length < target.size())
            return target.left(length);
        target.resize(target.size() * 2);
    }
}

} // namespace

QString resolvedItem(const QString& path, LastLink last)
{
    if (path.isEmpty())
        return {};
    // The names still to look up, the next one last.
    QByteArrayList pending =
        Paths::encode(path.startsWith(u'/') ? path : Paths::currentFolder() + u'/' + path).split('/');
    std::reverse(pending.begin(), pending.end());
    QByteArray reached("/");
    // As the kernel does, a path that makes it follow more links than this is refused.
    constexpr int maxLinks = 40;
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeLast();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // The folder reached is a real one: the one above it is its parent.
            const qsizetype slash = reached.lastIndexOf('/');
            reached.truncate(slash <= 0 ? 1 : slash);
            continue;
        }
        const QByteArray next = reached.endsWith('/') ? QByteArray(reached + name) : QByteArray(reached + '/' + name);
        const bool lastName = std::all_of(pending.cbegin(), pending.cend(), [](const QByteArray& left) {
            return left.isEmpty();
        });
        if (!lastName || last == LastLink::follow) {
            if (const std::optional<QByteArray> target = rawLinkTarget(next)) {
                if (++links > maxLinks)
                    return {};
                if (target->startsWith('/'))
                    reached = "/";
                QByteArrayList parts = target->split('/');
                std::reverse(parts.begin(), parts.end());
                pending += parts;
                continue;
            }
        }
        reached = next;
    }
    return Paths::decode(reached);
}

QString openedPath(int fd)
{
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    return length > 0 ? Paths::decode(QByteArray(target, qsizetype(length))) : QString();
}

qint64 nanoseconds(const struct statx_timestamp& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

std::optional<QString> linkTarget(const QString& path)
{
    const QByteArray native = Paths::encode(path);
    std::vector<char> target(256);
    for (;;) {
        const ssize_t length = ::readlink(native.constData(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (size_t(length) < target.size()) {
            const QString text = Paths::decode(QByteArrayView(target.data(), length));
            return Paths::standardized(text.startsWith(u'/') ? text : Paths::appending(Paths::parent(path), text));
        }
        target.resize(target.size() * 2);
    }
}

Expected<void> makePath(const QString& path)
{
    return outcome(makePathErrno(path));
}

Expected<void> renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName)
{
    return outcome(Parts::renameErrno(fromDir, fromName, toDir, toName));
}

Expected<void> renameNoReplace(const QString& from, const QString& to)
{
    return renameNoReplace(AT_FDCWD, Paths::encode(from).constData(), AT_FDCWD, Paths::encode(to).constData());
}

QString holdsMountMessage(const QString& folder)
{
    return QStringLiteral("In „") + folder + QStringLiteral("“ ist ein anderer Datenträger eingehängt; was darauf liegt, wird nicht gelöscht.");
}

Expected<void> removeAt(int dirFd, const char* name, Removal mode)
{
    TreeRemoval removal{mode, Parts::Boundary(dirFd)};
    return removal.boundary.outcome(removeEntry(removal, dirFd, name, {}));
}

Expected<void> remove(const QString& path, Removal mode)
{
    const QString name = Paths::fileName(path);
    if (name.isEmpty() || name == u"." || name == u"..")
        return Error::system(EINVAL);
    const UniqueFd parent(::open(Paths::encode(Paths::parent(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return Error::system(errno);
    return removeAt(parent.get(), Paths::encode(name).constData(), mode);
}

bool changeTimeTellsNothing(int fd)
{
    constexpr unsigned long kExfat = 0x2011bab0UL;
    constexpr unsigned long kFuse = 0x65735546UL;
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type) & 0xffffffffUL) {
    case MSDOS_SUPER_MAGIC:
    case kExfat:
    case kFuse:
        return true;
    default:
        return false;
    }
}

QByteArray attributes(int fd)
{
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0)
        return {};
    std::vector<char> list(size_t(size) + 1);
    size = ::flistxattr(fd, list.data(), list.size());
    if (size <= 0)
        return {};
    QByteArrayList names;
    for (ssize_t at = 0; at < size;) {
        const char* name = list.data() + at;
        at += ssize_t(std::strlen(name)) + 1;
        names.append(QByteArray(name));
    }
    std::sort(names.begin(), names.end());
    QByteArray text;
    std::vector<char> value;
    for (const QByteArray& name : std::as_const(names)) {
        ssize_t length = ::fgetxattr(fd, name.constData(), nullptr, 0);
        value.resize(size_t(qMax<ssize_t>(length, 0)) + 1);
        length = length < 0 ? -1 : ::fgetxattr(fd, name.constData(), value.data(), value.size());
        text += name + '\0' + QByteArray::number(qint64(length)) + '\0';
        if (length > 0)
            text.append(value.data(), qsizetype(length));
    }
    return text;
}

} // namespace FileTree
