#include "platform/FileTree.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QByteArrayList>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace FileTree {

// The work is done in errno values, the language of the calls it makes; only the
// functions of the interface turn them into Expected.
namespace {

Expected<void> outcome(int error)
{
    if (error)
        return Error::system(error);
    return {};
}

int removeAtErrno(int dirFd, const char* name, Removal mode);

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

int removeChildren(int dirFd, Removal mode)
{
    // Collect the names first: deleting while reading a directory may skip entries.
    int first = 0;
    const QByteArrayList entries = namesErrno(dirFd, &first);
    for (const QByteArray& name : entries) {
        const int error = removeAtErrno(dirFd, name.constData(), mode);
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

int removeAtErrno(int dirFd, const char* name, Removal mode)
{
    struct stat info {};
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(dirFd, name, 0) == 0)
            return 0;
        return errno;
    }
    const bool opensUp = mode == Removal::makeWritable && info.st_uid == ::geteuid()
        && (info.st_mode & S_IRWXU) != S_IRWXU;
    // O_NOFOLLOW: should the folder have been swapped for a link since fstatat, the
    // open fails instead of descending into wherever the link points.
    constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dirFd, name, kDirFlags);
    if (fd < 0 && errno == EACCES && opensUp) {
        // Not even readable: change the mode through a descriptor that pins this very
        // folder, so no link swapped in meanwhile is followed.
        const int pathFd = ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (pathFd >= 0) {
            const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(pathFd);
            ::chmod(procPath.constData(), (info.st_mode & 07777) | S_IRWXU);
            ::close(pathFd);
            fd = ::openat(dirFd, name, kDirFlags);
        }
    }
    if (fd < 0)
        return errno;
    if (opensUp)
        ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    const int first = removeChildren(fd, mode);
    ::close(fd);
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0)
        return 0;
    return first ? first : errno;
}

UnlinkObserver& unlinkObserver()
{
    static UnlinkObserver observer;
    return observer;
}

QMutex& unlinkObserverLock()
{
    static QMutex lock;
    return lock;
}

// Set only while a test watches: a removal walk looks at it without taking the lock.
std::atomic<bool> unlinkObserved{false};

void notifyUnlinked(const char* name)
{
    if (!unlinkObserved.load(std::memory_order_relaxed))
        return;
    UnlinkObserver observer;
    {
        QMutexLocker locker(&unlinkObserverLock());
        observer = unlinkObserver();
    }
    if (observer)
        observer(QByteArray(name));
}

constexpr unsigned kSeenMask = Seen::kStatxMask;
constexpr int kSeenFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

qint64 nanoseconds(const struct statx_timestamp& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int statxAt(int dirFd, const char* name, struct statx& info)
{
    return ::statx(dirFd, name, kSeenFlags, kSeenMask, &info) == 0 ? 0 : errno;
}

// The folder just opened is still the one seen (not one swapped in since its statx).
bool sameFolder(int fd, const Seen& seen)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_dev == seen.device && info.st_ino == seen.inode;
}

void seeChildren(int dirFd, Seen& folder)
{
    const UniqueFd fd(::openat(dirFd, folder.name.constData(), kFolderFlags));
    if (fd.get() < 0 || !sameFolder(fd.get(), folder))
        return;
    for (const QByteArray& name : namesErrno(fd.get(), nullptr)) {
        struct statx info {};
        if (statxAt(fd.get(), name.constData(), info) != 0)
            continue;
        Seen child = Seen::of(name, info);
        if (S_ISDIR(child.type))
            seeChildren(fd.get(), child);
        folder.children.push_back(std::move(child));
    }
}

bool unchangedAt(int dirFd, const char* name, const Seen& seen)
{
    struct statx info {};
    if (statxAt(dirFd, name, info) != 0 || !seen.matches(info))
        return false;
    if (!S_ISDIR(seen.type))
        return true;
    const UniqueFd fd(::openat(dirFd, name, kFolderFlags));
    if (fd.get() < 0 || !sameFolder(fd.get(), seen))
        return false;
    int error = 0;
    const QByteArrayList now = namesErrno(fd.get(), &error);
    if (error || now.size() != qsizetype(seen.children.size()))
        return false;
    QHash<QByteArray, const Seen*> byName;
    for (const Seen& child : seen.children)
        byName.insert(child.name, &child);
    for (const QByteArray& entry : now) {
        const Seen* child = byName.value(entry);
        if (!child || !unchangedAt(fd.get(), entry.constData(), *child))
            return false;
    }
    return true;
}

// The facts of a file that every name of it shares, the same in both.
bool sameFileFacts(const Seen& a, const Seen& b)
{
    return a.size == b.size && a.links == b.links && a.modified == b.modified && a.changed == b.changed
        && a.permissions == b.permissions && a.owner == b.owner && a.group == b.group;
}

// The state of one removeSeen: whether anything stayed, and the files with further
// names that it unlinked one name of. That moved their status change time and link
// count, so their other names in the tree are checked against the facts the file had
// right after: any other change still tells.
struct SeenRemoval {
    Removal mode = Removal::keepPermissions;
    bool changed = false;
    struct Unlinked {
        Seen before; // as it was seen through the first name removed
        Seen after;  // as the last unlink left it
    };
    QHash<QPair<dev_t, ino_t>, Unlinked> unlinked;
    // By device: whether its file system keeps no change time of its own.
    QHash<dev_t, bool> timeless;

    // True when no time of the file seen in the folder dirFd tells a change.
    bool changeMayHide(int dirFd, const Seen& seen)
    {
        if (seen.changeMayHideInItsSecond())
            return true;
        const auto found = timeless.constFind(seen.device);
        if (found != timeless.cend())
            return *found;
        return *timeless.insert(seen.device, changeTimeTellsNothing(dirFd));
    }

    // What the entry should look like now: as seen, or, for another name of a file
    // whose name was removed and that was seen alike through both, as that left it.
    const Seen& expected(const Seen& seen) const
    {
        const auto found = unlinked.constFind({seen.device, seen.inode});
        if (found == unlinked.cend() || !sameFileFacts(seen, found->before))
            return seen;
        return found->after;
    }
    void noteUnlink(const Seen& seen, const Seen& before, const Seen& after)
    {
        const auto found = unlinked.find({seen.device, seen.inode});
        if (found == unlinked.end())
            unlinked.insert({seen.device, seen.inode}, Unlinked{before, after});
        else
            found->after = after;
    }
};

bool sameCopy(const Seen::Copy& made, const struct statx& info)
{
    const Seen::Copy now = Seen::copyOf(info);
    return now.type == made.type && now.device == made.device && now.inode == made.inode
        && (S_ISDIR(made.type) || (now.size == made.size && now.modified == made.modified));
}

// The copy at copyDir/copyName is still the one made of seen.
bool copyStill(int copyDir, const char* copyName, const Seen& seen)
{
    struct statx info {};
    return seen.copy && statxAt(copyDir, copyName, info) == 0 && sameCopy(*seen.copy, info);
}

// The file at dirFd/name, still the one seen, holds the bytes of its copy.
bool sameBytesAsCopy(int dirFd, const char* name, const Seen& seen, int copyDir, const char* copyName)
{
    const UniqueFd source(FileRead::openRegularAt(dirFd, name, FileRead::Links::refuse));
    const UniqueFd copy(FileRead::openRegularAt(copyDir, copyName, FileRead::Links::refuse));
    struct stat sourceFacts {};
    struct stat copyFacts {};
    if (!source || !copy || ::fstat(source.get(), &sourceFacts) != 0 || ::fstat(copy.get(), &copyFacts) != 0)
        return false;
    if (sourceFacts.st_dev != seen.device || sourceFacts.st_ino != seen.inode || copyFacts.st_dev != seen.copy->device
        || copyFacts.st_ino != seen.copy->inode)
        return false;
    // A tag set meanwhile moves no time either.
    if (seen.xattrs && attributes(source.get()) != *seen.xattrs)
        return false;
    return FileRead::sameBytes(source.get(), copy.get()).valueOr(false);
}

// The folder open at fd still has the mode, owner and recorded extended attributes
// seen; mode is what it should have now.
bool folderStill(int fd, const Seen& seen, mode_t mode)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, kSeenMask, &info) != 0)
        return false;
    if ((info.stx_mode & 07777) != mode || info.stx_uid != seen.owner || info.stx_gid != seen.group)
        return false;
    return !seen.xattrs || attributes(fd) == *seen.xattrs;
}

// Removes one entry as removeSeen() describes; copyDir is -1 without a copy.
int removeSeenAt(int dirFd, const char* name, const Seen& seen, SeenRemoval& removal, int copyDir,
                 const char* copyName)
{
    struct statx info {};
    if (const int error = statxAt(dirFd, name, info))
        return error == ENOENT ? 0 : error;
    const Seen& expected = removal.expected(seen);
    if (!expected.matches(info) || (copyDir >= 0 && !copyStill(copyDir, copyName, seen))) {
        removal.changed = true;
        return 0;
    }
    if (!S_ISDIR(seen.type)) {
        // Where the times cannot tell a save (whole seconds, or no change time of the
        // file system's own), its bytes must still be those of the copy.
        if (copyDir >= 0 && S_ISREG(seen.type) && removal.changeMayHide(dirFd, expected)
            && !sameBytesAsCopy(dirFd, name, seen, copyDir, copyName)) {
            removal.changed = true;
            return 0;
        }
        // A file with further names: what its other names should show once this one
        // is gone is read through a descriptor of the very file.
        UniqueFd file;
        if (info.stx_nlink > 1)
            file.reset(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (::unlinkat(dirFd, name, 0) != 0)
            return errno == ENOENT ? 0 : errno;
        struct statx after {};
        if (file && ::statx(file.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kSeenMask, &after) == 0) {
            Seen left = Seen::of(seen.name, after);
            // Only the unlink's own change: anything else that came meanwhile shows.
            Seen unlinkOnly = expected;
            unlinkOnly.changed = left.changed;
            unlinkOnly.links = left.links;
            if (unlinkOnly.matches(after))
                removal.noteUnlink(seen, seen, left);
        }
        file.reset();
        notifyUnlinked(name);
        return 0;
    }
    const UniqueFd fd(::openat(dirFd, name, kFolderFlags));
    if (fd.get() < 0)
        return errno == ENOENT ? 0 : errno;
    UniqueFd copyFd;
    if (copyDir >= 0) {
        copyFd.reset(::openat(copyDir, copyName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat copyFacts {};
        if (!copyFd || ::fstat(copyFd.get(), &copyFacts) != 0 || copyFacts.st_ino != seen.copy->inode
            || copyFacts.st_dev != seen.copy->device) {
            removal.changed = true;
            return 0;
        }
    }
    const mode_t mode = info.stx_mode & 07777;
    if (!sameFolder(fd.get(), seen) || !folderStill(fd.get(), seen, mode)) {
        removal.changed = true;
        return 0;
    }
    // Our own folder without write permission is opened up only now that it is known
    // to be the one seen, and gets its mode back should anything stay in it.
    const bool opensUp = removal.mode == Removal::makeWritable && info.stx_uid == ::geteuid()
        && (mode & S_IRWXU) != S_IRWXU && ::fchmod(fd.get(), mode | S_IRWXU) == 0;
    int first = 0;
    for (const Seen& child : seen.children) {
        const int error = removeSeenAt(fd.get(), child.name.constData(), child, removal, copyFd ? copyFd.get() : -1,
                                       child.name.constData());
        if (error && !first)
            first = error;
    }
    // A folder whose mode, owner or attributes changed meanwhile stays, with them.
    if (!folderStill(fd.get(), seen, opensUp ? (mode | S_IRWXU) : mode)) {
        if (opensUp)
            ::fchmod(fd.get(), mode);
        removal.changed = true;
        return first;
    }
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
        return first;
    const int error = errno;
    if (opensUp)
        ::fchmod(fd.get(), mode);
    if (error == ENOTEMPTY || error == EEXIST) {
        // Something stayed: what changed, what is new, or what could not be removed.
        if (!first)
            removal.changed = true;
        return first;
    }
    return first ? first : error;
}

} // namespace

Expected<QByteArrayList> names(int dirFd)
{
    int error = 0;
    QByteArrayList result = namesErrno(dirFd, &error);
    if (error)
        return Error::system(error);
    return result;
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(Paths::encode(path).constData(), &info) == 0;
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
    return outcome(renameErrno(fromDir, fromName, toDir, toName));
}

Expected<void> renameNoReplace(const QString& from, const QString& to)
{
    return renameNoReplace(AT_FDCWD, Paths::encode(from).constData(), AT_FDCWD, Paths::encode(to).constData());
}

Expected<void> removeAt(int dirFd, const char* name, Removal mode)
{
    return outcome(removeAtErrno(dirFd, name, mode));
}

Expected<void> remove(const QString& path, Removal mode)
{
    const QString name = Paths::fileName(path);
    if (name.isEmpty() || name == u"." || name == u"..")
        return Error::system(EINVAL);
    const int parentFd = ::open(Paths::encode(Paths::parent(path)).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return Error::system(errno);
    const int error = removeAtErrno(parentFd, Paths::encode(name).constData(), mode);
    ::close(parentFd);
    return outcome(error);
}

Seen Seen::of(const QByteArray& name, const struct statx& info)
{
    Seen seen;
    seen.name = name;
    seen.type = info.stx_mode & S_IFMT;
    seen.permissions = info.stx_mode & 07777;
    seen.owner = info.stx_uid;
    seen.group = info.stx_gid;
    seen.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    seen.inode = info.stx_ino;
    seen.size = qint64(info.stx_size);
    seen.links = qint64(info.stx_nlink);
    seen.modified = nanoseconds(info.stx_mtime);
    seen.changed = nanoseconds(info.stx_ctime);
    seen.born = (info.stx_mask & STATX_BTIME) ? nanoseconds(info.stx_btime) : 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    seen.seenAt = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return seen;
}

bool Seen::matches(const struct statx& info) const
{
    const Seen now = of(name, info);
    if (now.type != type || now.device != device || now.inode != inode || now.permissions != permissions
        || now.owner != owner || now.group != group)
        return false;
    if (born && now.born && now.born != born)
        return false;
    // A folder's own size and times change as entries come and go; its entries tell.
    return S_ISDIR(type)
        || (now.size == size && now.links == links && now.modified == modified && now.changed == changed);
}

bool Seen::changeMayHideInItsSecond() const
{
    constexpr qint64 kSecond = 1'000'000'000;
    // FAT stamps even seconds, so a change up to two seconds on may keep the time;
    // the kernel's clock for file times also runs a tick behind the wall clock.
    return changed % kSecond == 0 && changed >= seenAt - 3 * kSecond;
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

Seen::Copy Seen::copyOf(const struct statx& info)
{
    return Copy{mode_t(info.stx_mode & S_IFMT), makedev(info.stx_dev_major, info.stx_dev_minor), ino_t(info.stx_ino),
                qint64(info.stx_size), nanoseconds(info.stx_mtime)};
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

Expected<Seen> see(const QString& path)
{
    const QString name = Paths::fileName(path);
    if (name.isEmpty())
        return Error::system(EINVAL);
    const UniqueFd parent(::open(Paths::encode(Paths::parent(path)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return Error::system(errno);
    struct statx info {};
    if (const int error = statxAt(parent.get(), Paths::encode(name).constData(), info))
        return Error::system(error);
    Seen seen = Seen::of(Paths::encode(name), info);
    if (S_ISDIR(seen.type))
        seeChildren(parent.get(), seen);
    return seen;
}

bool unchangedSince(const QString& path, const Seen& seen)
{
    const QString name = Paths::fileName(path);
    const UniqueFd parent(::open(Paths::encode(Paths::parent(path)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return !name.isEmpty() && parent.get() >= 0 && unchangedAt(parent.get(), Paths::encode(name).constData(), seen);
}

UnlinkObserver setUnlinkObserver(UnlinkObserver observer)
{
    QMutexLocker locker(&unlinkObserverLock());
    std::swap(unlinkObserver(), observer);
    unlinkObserved.store(bool(unlinkObserver()));
    return observer;
}

Expected<Left> removeSeen(const QString& path, const Seen& seen, Removal mode, const QString& copy, int folderFd)
{
    const QString name = Paths::fileName(path);
    if (name.isEmpty() || name == u"." || name == u"..")
        return Error::system(EINVAL);
    UniqueFd ownParent;
    if (folderFd < 0) {
        ownParent.reset(::open(Paths::encode(Paths::parent(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!ownParent)
            return Error::system(errno);
    }
    const int parent = folderFd >= 0 ? folderFd : ownParent.get();
    UniqueFd copyParent;
    if (!copy.isEmpty()) {
        copyParent.reset(::open(Paths::encode(Paths::parent(copy)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!copyParent)
            return Left::changed; // the copy's folder is gone: so is the copy
    }
    SeenRemoval removal;
    removal.mode = mode;
    if (const int error = removeSeenAt(parent, Paths::encode(name).constData(), seen, removal,
                                       copyParent ? copyParent.get() : -1, Paths::encode(Paths::fileName(copy)).constData()))
        return Error::system(error);
    return removal.changed ? Left::changed : Left::nothing;
}

} // namespace FileTree
