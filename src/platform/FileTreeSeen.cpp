// What was seen of a tree, and the removal of exactly that (FileTree.h).
#include "platform/FileTree.h"

#include "platform/FileRead.h"
#include "platform/FileTreeParts.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace FileTree {

namespace {

using Parts::isSeen;
using Parts::kFolderFlags;

RemovalObserver& removalObserver()
{
    static RemovalObserver observer;
    return observer;
}

QMutex& removalObserverLock()
{
    static QMutex lock;
    return lock;
}

// Set only while a test watches: a removal walk looks at it without taking the lock.
std::atomic<bool> removalObserved{false};

void notify(RemovalStep step, const char* name, const QByteArray& aside = {})
{
    if (!removalObserved.load(std::memory_order_relaxed))
        return;
    RemovalObserver observer;
    {
        QMutexLocker locker(&removalObserverLock());
        observer = removalObserver();
    }
    if (observer)
        observer(step, QByteArray(name), aside);
}

constexpr unsigned kSeenMask = Seen::kStatxMask;
constexpr int kSeenFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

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
    for (const QByteArray& name : Parts::namesErrno(fd.get(), nullptr)) {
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
    const QByteArrayList now = Parts::namesErrno(fd.get(), &error);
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
    SeenRemoval(Removal removal, int folderFd, const Comparing& watch)
        : mode(removal), boundary(folderFd), comparing(watch)
    {
    }

    Removal mode;
    Parts::Boundary boundary;
    // Asked before a file is compared and while it is: once it says so, nothing more
    // is compared, and what was not stays. Told how far each comparison has come.
    const Comparing& comparing;
    bool changed = false;
    // Files that stay, not compared, because the removal was stopped: their paths
    // from the removed entry.
    QByteArrayList notCompared;
    // Files removed.
    int removedFiles = 0;
    // Files taken aside that stay under their private name, counted from the removed
    // entry's folder.
    QStringList keptAside;
    struct Unlinked {
        Seen before; // as it was seen through the first name removed
        Seen after;  // as the last unlink left it
    };
    QHash<QPair<dev_t, ino_t>, Unlinked> unlinked;
    // By device: whether its file system keeps no change time of its own.
    QHash<dev_t, bool> timeless;
    // The folder of the records of files taken aside (AsideRecord::folder()), made
    // for the first one; asked again while it cannot be had.
    QString asideRecords;

    bool stopRequested() const { return comparing.stop && comparing.stop(); }

    void tell(const char* name, qint64 bytes, bool done) const
    {
        if (comparing.progress)
            comparing.progress(QByteArray(name), bytes, done);
    }

    // The file name in the folder at parentPath stays, not compared.
    void leaveUncompared(const QByteArray& parentPath, const char* name)
    {
        notCompared.append(fromEntry(parentPath, name));
    }

    // The path of the entry name in the folder at parentPath (both from the removed
    // entry's folder) from the removed entry itself: "" for the entry.
    static QByteArray fromEntry(const QByteArray& parentPath, const char* name)
    {
        if (parentPath.isEmpty())
            return {};
        const qsizetype slash = parentPath.indexOf('/');
        return Parts::below(slash < 0 ? QByteArray() : parentPath.mid(slash + 1), name);
    }

    const QString& asideRecordFolder()
    {
        if (asideRecords.isEmpty())
            asideRecords = Parts::AsideRecord::folder();
        return asideRecords;
    }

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

    // The file seen was unlinked under one of its names; fileFd (-1 when it had only
    // the one) still reaches it, for what its other names should show now.
    void noteUnlink(const Seen& seen, const Seen& expected, int fileFd)
    {
        struct statx after {};
        if (fileFd < 0 || ::statx(fileFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kSeenMask, &after) != 0)
            return;
        Seen left = Seen::of(seen.name, after);
        // Only the unlink's own change: anything else that came meanwhile shows.
        Seen unlinkOnly = expected;
        unlinkOnly.changed = left.changed;
        unlinkOnly.links = left.links;
        if (!unlinkOnly.matches(after))
            return;
        const auto found = unlinked.find({seen.device, seen.inode});
        if (found == unlinked.end())
            unlinked.insert({seen.device, seen.inode}, Unlinked{seen, left});
        else
            found->after = left;
    }
};

// The copy at copyDir/copyName is still the one made of seen.
bool copyStill(int copyDir, const char* copyName, const Seen& seen)
{
    struct statx info {};
    return seen.copy && statxAt(copyDir, copyName, info) == 0 && Parts::isCopyMade(*seen.copy, info);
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

// How a comparison of a file with its copy ended.
enum class Compared { same, different, stopped };

// Whether the file open at source, the one seen, holds the bytes of its copy and the
// extended attributes recorded of it; stopped when the removal's stop came first.
Compared compareWithCopy(int source, const Seen& seen, int copyDir, const char* copyName, const char* name,
                         const SeenRemoval& removal)
{
    const UniqueFd copy(FileRead::openRegularAt(copyDir, copyName, FileRead::Links::refuse));
    struct stat copyFacts {};
    if (!copy || ::fstat(copy.get(), &copyFacts) != 0 || copyFacts.st_dev != seen.copy->device
        || copyFacts.st_ino != seen.copy->inode)
        return Compared::different;
    // A tag set meanwhile moves no time either.
    if (seen.xattrs && attributes(source) != *seen.xattrs)
        return Compared::different;
    const Expected<bool> same = FileRead::sameBytes(
        source, copy.get(), [&removal] { return removal.stopRequested(); },
        [&removal, name](qint64 compared) { removal.tell(name, compared, false); });
    if (same.errorCode() == ECANCELED)
        return Compared::stopped;
    return same.valueOr(false) ? Compared::same : Compared::different;
}

// The entry name in the folder dirFd is the file open at fd.
bool isAt(int dirFd, const char* name, int fd)
{
    struct stat there {};
    struct stat held {};
    return ::fstatat(dirFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0
        && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

// Gives the file taken aside its name back, never over a file saved to that name
// meanwhile: then both stay, the one taken aside under its private name, noted, and
// its record stays too, so that a later move gives it its name back once that is
// free. The file stays either way: because it changed, or because the removal was
// stopped (stopped).
int putBack(int dirFd, const QByteArray& aside, const char* name, SeenRemoval& removal, const QByteArray& parentPath,
            Parts::AsideRecord& record, bool stopped = false)
{
    if (stopped)
        removal.leaveUncompared(parentPath, name);
    else
        removal.changed = true;
    const int error = Parts::renameErrno(dirFd, aside.constData(), dirFd, name);
    if (error == 0 || error == ENOENT) {
        record.drop();
        return 0;
    }
    removal.changed = true;
    removal.keptAside.append(Paths::decode(Parts::below(parentPath, aside.constData())));
    return error == EEXIST ? 0 : error;
}

// A file whose times cannot tell a change goes only while it holds the bytes of its
// copy. So that what goes is exactly what was compared, it is taken aside first, under
// a name of its own in its folder (asideName()): a file saved to its name meanwhile,
// or renamed over it, is another file and stays. It goes only when its bytes are
// still its copy's and nothing about it moved while they were compared; otherwise it
// is put back, and so it is when the removal is stopped meanwhile. Its record is
// written before it is taken aside and held until it is back or gone: should the
// process be killed meanwhile, the record tells the next move what it left aside
// (putBackTakenAside()), and no later run puts back what this one still compares.
int removeCompared(int dirFd, const char* name, const Seen& seen, const Seen& expected, SeenRemoval& removal,
                   int copyDir, const char* copyName, const QByteArray& parentPath)
{
    // Stopped: what is not compared yet stays as it is, under its own name.
    if (removal.stopRequested()) {
        removal.leaveUncompared(parentPath, name);
        return 0;
    }
    // However it ends, the file is done with as far as the comparison's progress goes.
    const auto done = qScopeGuard([&] { removal.tell(name, std::max<qint64>(seen.size, 0), true); });
    const UniqueFd file(FileRead::openRegularAt(dirFd, name, FileRead::Links::refuse));
    if (!file) {
        if (errno == ENOENT)
            return 0;
        removal.changed = true; // no longer a file
        return 0;
    }
    struct statx before {};
    if (::statx(file.get(), "", AT_EMPTY_PATH, kSeenMask, &before) != 0)
        return errno;
    if (!expected.matches(before)) {
        removal.changed = true;
        return 0;
    }
    std::optional<Parts::AsideRecord> record;
    const QString& records = removal.asideRecordFolder();
    QByteArray aside;
    int error = EEXIST;
    for (int attempt = 0; attempt < 3 && error == EEXIST; ++attempt) {
        aside = Paths::encode(asideName(Paths::decode(name)));
        // Without its record it is not taken aside: a kill would leave it under a
        // name nothing tells from one of the user's.
        if (const int unwritten = Parts::AsideRecord::write(records, dirFd, name, aside, file.get(), record))
            return unwritten;
        error = Parts::renameErrno(dirFd, name, dirFd, aside.constData());
        if (error)
            record->drop();
    }
    if (error)
        return error == ENOENT ? 0 : error;
    // A file renamed over the name since it was opened was taken aside instead: it goes back.
    if (!isAt(dirFd, aside.constData(), file.get()))
        return putBack(dirFd, aside, name, removal, parentPath, *record);
    notify(RemovalStep::takenAside, name, aside);
    removal.tell(name, 0, false);
    // Taking it aside may have moved its status change time; nothing else may move,
    // before the comparison nor while it runs.
    struct statx taken {};
    if (::statx(file.get(), "", AT_EMPTY_PATH, kSeenMask, &taken) != 0)
        return putBack(dirFd, aside, name, removal, parentPath, *record);
    Seen renamed = expected;
    renamed.changed = Seen::of(seen.name, taken).changed;
    if (!renamed.matches(taken))
        return putBack(dirFd, aside, name, removal, parentPath, *record);
    const Compared compared = compareWithCopy(file.get(), seen, copyDir, copyName, name, removal);
    if (compared == Compared::stopped)
        return putBack(dirFd, aside, name, removal, parentPath, *record, true);
    struct statx after {};
    const bool same = compared == Compared::same
        && ::statx(file.get(), "", AT_EMPTY_PATH, kSeenMask, &after) == 0
        && Seen::of(seen.name, taken).matches(after) && isAt(dirFd, aside.constData(), file.get());
    if (!same)
        return putBack(dirFd, aside, name, removal, parentPath, *record);
    if (::unlinkat(dirFd, aside.constData(), 0) != 0) {
        if (errno != ENOENT)
            return putBack(dirFd, aside, name, removal, parentPath, *record);
        record->drop();
        return 0;
    }
    record->drop();
    ++removal.removedFiles;
    removal.noteUnlink(seen, renamed, before.stx_nlink > 1 ? file.get() : -1);
    notify(RemovalStep::unlinked, name);
    // A file saved to the name meanwhile stays, and the removal says so.
    struct stat saved {};
    if (::fstatat(dirFd, name, &saved, AT_SYMLINK_NOFOLLOW) == 0)
        removal.changed = true;
    return 0;
}

// Removes one entry as removeSeen() describes; copyDir is -1 without a copy.
// parentPath is the path of the folder dirFd from the removed item's folder ("" for
// the item itself).
int removeSeenAt(int dirFd, const char* name, const Seen& seen, SeenRemoval& removal, int copyDir,
                 const char* copyName, const QByteArray& parentPath)
{
    // A volume mounted here stays, and is not even looked at (Parts::Boundary).
    if (removal.boundary.stopsAt(parentPath, name))
        return EXDEV;
    // Stopped, a file that would be compared is not even looked at: it stays, and so
    // does its copy unless it is still what was seen (removeCopies()).
    if (copyDir >= 0 && S_ISREG(seen.type) && removal.stopRequested()
        && removal.changeMayHide(dirFd, removal.expected(seen))) {
        removal.leaveUncompared(parentPath, name);
        return 0;
    }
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
        if (copyDir >= 0 && S_ISREG(seen.type) && removal.changeMayHide(dirFd, expected))
            return removeCompared(dirFd, name, seen, expected, removal, copyDir, copyName, parentPath);
        // A file with further names: what its other names should show once this one
        // is gone is read through a descriptor of the very file.
        UniqueFd file;
        if (info.stx_nlink > 1)
            file.reset(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (::unlinkat(dirFd, name, 0) != 0)
            return errno == ENOENT ? 0 : errno;
        ++removal.removedFiles;
        removal.noteUnlink(seen, expected, file.get());
        file.reset();
        notify(RemovalStep::unlinked, name);
        return 0;
    }
    const UniqueFd fd(::openat(dirFd, name, kFolderFlags));
    if (fd.get() < 0)
        return errno == ENOENT ? 0 : errno;
    const QByteArray path = Parts::below(parentPath, name);
    // Another file system mounted here is none of the removal's business: its files stay.
    if (!removal.boundary.holds(fd.get(), path))
        return EXDEV;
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
    const qsizetype stoppedBefore = removal.notCompared.size();
    for (const Seen& child : seen.children) {
        const int error = removeSeenAt(fd.get(), child.name.constData(), child, removal, copyFd ? copyFd.get() : -1,
                                       child.name.constData(), path);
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
        // Something stayed: what changed, what is new, or what could not be removed,
        // unless it is what a stop left uncompared.
        if (!first && removal.notCompared.size() == stoppedBefore)
            removal.changed = true;
        return first;
    }
    return first ? first : error;
}

// The name under which the entry seen lies in the folder dirFd now, when it was
// renamed there meanwhile. The mount points in the folder are not looked at.
std::optional<QByteArray> findRenamed(int dirFd, const Seen& seen, const Parts::Boundary& boundary)
{
    // The folder may be held without read access (O_PATH): it is read through a
    // descriptor of its own.
    const UniqueFd listed(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed)
        return std::nullopt;
    for (const QByteArray& name : Parts::namesErrno(listed.get(), nullptr)) {
        struct statx info {};
        if (!boundary.isMountPoint(name) && statxAt(dirFd, name.constData(), info) == 0 && isSeen(info, seen))
            return name;
    }
    return std::nullopt;
}

} // namespace

bool Parts::isCopyMade(const Seen::Copy& made, const struct statx& info, Since since)
{
    const Seen::Copy now = Seen::copyOf(info);
    return now.type == made.type && now.device == made.device && now.inode == made.inode
        && (S_ISDIR(made.type)
            || (now.size == made.size && now.modified == made.modified
                && (since == Since::written || now.changed == made.changed)));
}

bool Parts::isSeen(const struct statx& info, const Seen& seen)
{
    const Seen now = Seen::of(seen.name, info);
    return now.type == seen.type && now.device == seen.device && now.inode == seen.inode
        && (!now.born || !seen.born || now.born == seen.born);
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

Seen::Copy Seen::copyOf(const struct statx& info)
{
    return Copy{mode_t(info.stx_mode & S_IFMT), makedev(info.stx_dev_major, info.stx_dev_minor), ino_t(info.stx_ino),
                qint64(info.stx_size), nanoseconds(info.stx_mtime), nanoseconds(info.stx_ctime)};
}Expected<Seen> see(const QString& path)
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

RemovalObserver setRemovalObserver(RemovalObserver observer)
{
    QMutexLocker locker(&removalObserverLock());
    std::swap(removalObserver(), observer);
    removalObserved.store(bool(removalObserver()));
    return observer;
}

Expected<Left> removeSeen(const QString& path, const Seen& seen, Removal mode, const QString& copy, int folderFd,
                          Remains* remains, const Comparing& comparing)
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
    SeenRemoval removal(mode, parent, comparing);
    // Renamed in its folder meanwhile, the entry is found there by what was seen of it.
    // A mount point under its name is not looked at (removeSeenAt() stops there).
    QByteArray entry = Paths::encode(name);
    struct statx info {};
    if (!removal.boundary.isMountPoint(entry)
        && (statxAt(parent, entry.constData(), info) != 0 || !isSeen(info, seen))) {
        if (const std::optional<QByteArray> renamed = findRenamed(parent, seen, removal.boundary)) {
            entry = *renamed;
            if (remains)
                remains->renamedTo = Paths::decode(entry);
        }
    }
    const int error = removeSeenAt(parent, entry.constData(), seen, removal, copyParent ? copyParent.get() : -1,
                                   Paths::encode(Paths::fileName(copy)).constData(), {});
    if (remains) {
        remains->keptAside = removal.keptAside;
        remains->notCompared = removal.notCompared;
        remains->removedFiles = removal.removedFiles;
    }
    if (const Expected<void> outcome = removal.boundary.outcome(error); !outcome)
        return outcome.error();
    if (removal.changed)
        return Left::changed;
    return removal.notCompared.isEmpty() ? Left::nothing : Left::stopped;
}

} // namespace FileTree
