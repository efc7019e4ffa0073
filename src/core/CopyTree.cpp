#include "core/CopyTree.h"

#include "core/TransferState.h"
#include "platform/DataCopy.h"
#include "platform/Durability.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/WorkLocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace CopyTree {

namespace {

// With what a move needs to tell later whether the source is still what was copied.
constexpr unsigned kStatxMask =
    FileTree::Seen::kStatxMask | STATX_MODE | STATX_UID | STATX_GID | STATX_ATIME;
// Not an errno: a folder of the source is the destination's folder or one above it.
constexpr int kIntoItself = -1;

struct FolderId {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FolderId&, const FolderId&) = default;
};

struct Context {
    TransferState& state;
    // Copies the data of one file after the other, with one buffer for all.
    DataCopy data{};
    // The destination's folder and every folder above it: a source folder among them
    // would make the copy copy itself without end.
    std::vector<FolderId> above;
    // Called once, with a descriptor of the top item just created (-1 for one that
    // cannot be opened, a link); the rest of the copy runs without it.
    std::function<void(int itemFd)> created;
    // Where complete files go to be written out early, if anywhere.
    Durability::Writeback* writeback = nullptr;
    // The last source device looked at, and whether its file system keeps no change
    // time of its own.
    std::optional<std::pair<dev_t, bool>> timeless;

    // True when no time of the file seen in the folder srcDir will tell a change: its
    // status change time is a whole second just past, or its file system keeps none of
    // its own.
    bool changeMayHide(int srcDir, const FileTree::Seen& seen)
    {
        if (seen.changeMayHideInItsSecond())
            return true;
        if (!timeless || timeless->first != seen.device)
            timeless = std::pair(seen.device, FileTree::changeTimeTellsNothing(srcDir));
        return timeless->second;
    }

    void topCreated(int itemFd)
    {
        if (created)
            std::exchange(created, {})(itemFd);
    }

    // A descriptor from open(). Should the process's descriptor table be full, the
    // writeback gives back those it holds and open() is tried once more; only when
    // that frees none does the copy fail (EMFILE).
    template <typename Open>
    int opened(Open open)
    {
        int fd = open();
        if (fd < 0 && errno == EMFILE && writeback) {
            if (writeback->giveBack())
                fd = open();
            else
                errno = EMFILE;
        }
        return fd;
    }
};

// The folder at dirFd and every folder above it, as ".." leads up (a bind mount's
// ".." is the folder it is mounted in).
std::vector<FolderId> foldersAbove(int dirFd)
{
    std::vector<FolderId> chain;
    UniqueFd current(::openat(dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; current && depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(current.get(), &here) != 0)
            break;
        const FolderId id{here.st_dev, here.st_ino};
        if (std::find(chain.begin(), chain.end(), id) != chain.end())
            break; // the root is its own ".."
        chain.push_back(id);
        current.reset(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return chain;
}

// Metadata errors that only mean the target cannot hold what the source has: no
// extended attributes there, an owner or mode bit the user may not set, a value too
// large. Those are left out; anything else (EIO) fails the copy.
bool cannotHold(int error)
{
    switch (error) {
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EPERM:
    case EACCES:
    case EINVAL:
    case E2BIG:
    case ERANGE:
    case ENOSPC:
    case EDQUOT:
    case ENODATA:
    case EROFS:
        return true;
    default:
        return false;
    }
}

int checked(int result)
{
    if (result == 0 || cannotHold(errno))
        return 0;
    return errno;
}

QString nameOf(const char* name)
{
    return Paths::decode(name);
}

// Extended attributes from one open file to another (for a link: by path, with the
// l-variants, since a link cannot be opened).
int copyXattrs(int srcFd, int dstFd, const QByteArray& srcLink = {}, const QByteArray& dstLink = {})
{
    const bool link = !srcLink.isEmpty();
    ssize_t listSize = link ? ::llistxattr(srcLink.constData(), nullptr, 0) : ::flistxattr(srcFd, nullptr, 0);
    if (listSize <= 0)
        return listSize < 0 && !cannotHold(errno) ? errno : 0;
    std::vector<char> names(size_t(listSize) + 1);
    listSize = link ? ::llistxattr(srcLink.constData(), names.data(), names.size())
                    : ::flistxattr(srcFd, names.data(), names.size());
    if (listSize < 0)
        return cannotHold(errno) || errno == ERANGE ? 0 : errno;
    std::vector<char> value;
    for (ssize_t at = 0; at < listSize;) {
        const char* name = names.data() + at;
        at += ssize_t(strlen(name)) + 1;
        ssize_t size = link ? ::lgetxattr(srcLink.constData(), name, nullptr, 0) : ::fgetxattr(srcFd, name, nullptr, 0);
        if (size < 0) {
            if (cannotHold(errno))
                continue;
            return errno;
        }
        value.resize(size_t(size) + 1);
        size = link ? ::lgetxattr(srcLink.constData(), name, value.data(), value.size())
                    : ::fgetxattr(srcFd, name, value.data(), value.size());
        if (size < 0) {
            if (cannotHold(errno))
                continue;
            return errno;
        }
        const int result = link ? ::lsetxattr(dstLink.constData(), name, value.data(), size_t(size), 0)
                                : ::fsetxattr(dstFd, name, value.data(), size_t(size), 0);
        if (const int error = checked(result))
            return error;
    }
    return 0;
}

// Owner, attributes, mode and times of a copied file or folder, in this order: a
// change of owner clears set-id bits, and every change but the times moves ctime only.
int copyMetadata(int srcFd, int dstFd, const struct statx& info)
{
    if (::fchown(dstFd, info.stx_uid, info.stx_gid) != 0) {
        // Not permitted to give the file away: the group may still be ours to set.
        if (!cannotHold(errno))
            return errno;
        if (const int error = checked(::fchown(dstFd, uid_t(-1), info.stx_gid)))
            return error;
    }
    if (const int error = copyXattrs(srcFd, dstFd))
        return error;
    if (const int error = checked(::fchmod(dstFd, info.stx_mode & 07777)))
        return error;
    const struct timespec times[2] = {{info.stx_atime.tv_sec, info.stx_atime.tv_nsec},
                                      {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec}};
    return checked(::futimens(dstFd, times));
}

// The bytes copied go to done.
int copyData(Context& context, int srcFd, int dstFd, qint64& done)
{
    done = 0;
    context.data.start(srcFd, dstFd);
    for (;;) {
        if (context.state.cancelled())
            return ECANCELED;
        const Expected<qint64> piece = context.data.next();
        if (!piece)
            return piece.errorCode();
        if (*piece == 0)
            return 0;
        done += *piece;
        context.state.fileProgress(done);
    }
}

int openSource(int dirFd, const char* name)
{
    // Our own reads must not make a file look used; a pipe put in the file's place
    // since it was looked at is refused, not waited on.
    return FileRead::openRegularAt(dirFd, name, FileRead::Links::refuse);
}

int copyFile(Context& context, int srcDir, const char* srcName, int dstDir, const char* dstName,
             const struct statx& info, FileTree::Seen* seen)
{
    const UniqueFd src(context.opened([&] { return openSource(srcDir, srcName); }));
    if (!src)
        return errno;
    // Private until complete; the final mode comes with the metadata.
    UniqueFd dst(context.opened(
        [&] { return ::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
    if (!dst)
        return errno;
    context.topCreated(dst.get());
    qint64 copied = 0;
    if (const int error = copyData(context, src.get(), dst.get(), copied))
        return error;
    // Written to while it was read: the copy is not what was seen, nor what is there now.
    if (seen && copied != qint64(info.stx_size))
        seen->size = -1;
    // Where no time tells a change, a tag set before the move removes the source must
    // be told by the attributes themselves: they are recorded as they are copied.
    if (seen && context.changeMayHide(srcDir, *seen))
        seen->xattrs = FileTree::attributes(src.get());
    if (const int error = copyMetadata(src.get(), dst.get(), info))
        return error;
    if (context.writeback)
        context.writeback->start(dst.get());
    // Network file systems report write errors only when the file is closed.
    return dst.close();
}

int copyLink(Context& context, int srcDir, const char* srcName, int dstDir, const char* dstName,
             const struct statx& info, const QByteArray& srcPath, const QByteArray& dstPath)
{
    std::vector<char> target(size_t(info.stx_size) + 2);
    ssize_t length;
    // The size may have changed since statx: read until the buffer was big enough.
    while ((length = ::readlinkat(srcDir, srcName, target.data(), target.size())) >= ssize_t(target.size()))
        target.resize(target.size() * 2);
    if (length < 0)
        return errno;
    target[size_t(length)] = 0;
    if (::symlinkat(target.data(), dstDir, dstName) != 0)
        return errno;
    context.topCreated(-1);
    if (const int error = checked(::fchownat(dstDir, dstName, info.stx_uid, info.stx_gid, AT_SYMLINK_NOFOLLOW)))
        return error;
    if (const int error = copyXattrs(-1, -1, srcPath, dstPath))
        return error;
    const struct timespec times[2] = {{info.stx_atime.tv_sec, info.stx_atime.tv_nsec},
                                      {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec}};
    return checked(::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW));
}

int copyEntry(Context& context, int srcDir, const char* srcName, int dstDir, const char* dstName,
              const QByteArray& srcPath, const QByteArray& dstPath, FileTree::Seen* seen);

int copyFolder(Context& context, int srcDir, const char* srcName, int dstDir, const char* dstName,
               const QByteArray& srcPath, const QByteArray& dstPath, FileTree::Seen* seen)
{
    const UniqueFd src(
        context.opened([&] { return ::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!src)
        return errno;
    struct stat self {};
    if (::fstat(src.get(), &self) == 0
        && std::find(context.above.begin(), context.above.end(), FolderId{self.st_dev, self.st_ino})
            != context.above.end())
        return kIntoItself;
    // Private and writable while its contents arrive; the final mode comes last.
    if (::mkdirat(dstDir, dstName, 0700) != 0)
        return errno;
    const UniqueFd dst(
        context.opened([&] { return ::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!dst)
        return errno;
    context.topCreated(dst.get());
    const Expected<QByteArrayList> names = FileTree::names(src.get());
    if (!names)
        return names.errorCode();
    for (const QByteArray& name : *names) {
        FileTree::Seen* child = nullptr;
        if (seen)
            child = &seen->children.emplace_back();
        const int error = copyEntry(context, src.get(), name.constData(), dst.get(), name.constData(), srcPath + '/' + name,
                          dstPath + '/' + name, child);
        if (error)
            return error;
    }
    // Mode, owner, attributes and times last, from the folder as it is now: a folder
    // made private while its contents were copied is private in the copy. A move
    // removes the folder only while it still has what was copied: it is read before
    // it is copied, so that a change in between stays at the old place.
    struct statx now {};
    if (::statx(src.get(), "", AT_EMPTY_PATH, kStatxMask, &now) != 0)
        return errno;
    if (seen) {
        seen->permissions = now.stx_mode & 07777;
        seen->owner = now.stx_uid;
        seen->group = now.stx_gid;
        seen->xattrs = FileTree::attributes(src.get());
    }
    if (const int error = copyMetadata(src.get(), dst.get(), now))
        return error;
    if (seen) {
        struct statx made {};
        if (::statx(dst.get(), "", AT_EMPTY_PATH, kStatxMask, &made) != 0)
            return errno;
        seen->copy = FileTree::Seen::copyOf(made);
    }
    return 0;
}

int copyEntry(Context& context, int srcDir, const char* srcName, int dstDir, const char* dstName,
              const QByteArray& srcPath, const QByteArray& dstPath, FileTree::Seen* seen)
{
    if (context.state.cancelled())
        return ECANCELED;
    struct statx info {};
    if (::statx(srcDir, srcName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0)
        return errno;
    if (seen)
        *seen = FileTree::Seen::of(srcName, info);
    const mode_t type = info.stx_mode & S_IFMT;
    if (type == S_IFDIR)
        return copyFolder(context, srcDir, srcName, dstDir, dstName, srcPath, dstPath, seen);

    context.state.startFile(nameOf(srcName));
    int error;
    if (type == S_IFREG) {
        error = copyFile(context, srcDir, srcName, dstDir, dstName, info, seen);
    } else if (type == S_IFLNK) {
        error = copyLink(context, srcDir, srcName, dstDir, dstName, info, srcPath, dstPath);
    } else {
        // Pipes, sockets and device nodes are made anew (devices only by root).
        error = ::mknodat(dstDir, dstName, type | (info.stx_mode & 07777),
                          makedev(info.stx_rdev_major, info.stx_rdev_minor)) == 0
            ? 0
            : errno;
        if (!error) {
            context.topCreated(-1);
            error = checked(::fchownat(dstDir, dstName, info.stx_uid, info.stx_gid, AT_SYMLINK_NOFOLLOW));
        }
    }
    if (!error && seen) {
        // What the copy is, for the move that removes the source only while it is.
        struct statx made {};
        if (::statx(dstDir, dstName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &made) == 0)
            seen->copy = FileTree::Seen::copyOf(made);
        else
            error = errno;
    }
    if (!error)
        context.state.finishFile(qint64(info.stx_size));
    return error;
}

} // namespace

Expected<void> copy(const QString& src, const QString& dst, TransferState& state, Hold hold, FileTree::Seen* seen,
                    Durability::Writeback* writeback, int srcFolder)
{
    const QString srcName = Paths::fileName(src);
    const QString dstName = Paths::fileName(dst);
    if (srcName.isEmpty() || dstName.isEmpty())
        return Error::system(EINVAL);
    UniqueFd ownSrcDir;
    if (srcFolder < 0) {
        ownSrcDir.reset(::open(Paths::encode(Paths::parent(src)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!ownSrcDir)
            return Error::system(errno);
    }
    const int srcDir = srcFolder >= 0 ? srcFolder : ownSrcDir.get();
    const UniqueFd dstDir(::open(Paths::encode(Paths::parent(dst)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dstDir)
        return Error::system(errno);
    Context context{state, {}, foldersAbove(dstDir.get()), {}, writeback, {}};
    // A work item is created under a shared lock of its folder and locked at once, so
    // no cleanup ever finds it between the two.
    std::optional<WorkLocks::Creation> creation;
    if (hold == Hold::untilReleased) {
        // Another process may hold the folder: the request waits once, and waiting ends
        // with the cancel button.
        Expected<WorkLocks::Creation> taken = WorkLocks::Creation::take(dstDir.get(), state.lockPatience());
        if (!taken)
            return taken.error();
        creation.emplace(std::move(*taken));
        context.created = [&](int itemFd) {
            WorkLocks::hold(dst, itemFd, dstDir.get(), WorkLocks::Record::yes);
            creation->release();
        };
    }
    state.startFile(srcName);
    FileTree::Seen copied;
    const int error = copyEntry(context, srcDir, Paths::encode(srcName).constData(), dstDir.get(),
                                Paths::encode(dstName).constData(), Paths::encode(src), Paths::encode(dst),
                                seen ? &copied : nullptr);
    if (error == kIntoItself)
        return Error{ELOOP, intoItselfMessage};
    if (error)
        return Error::system(error);
    if (seen)
        *seen = std::move(copied);
    return {};
}

} // namespace CopyTree
