/*
 * Answers FUSE requests by carrying them out on a real folder. Each request is dispatched on its
 * opcode and ends in one call of the reply callback, with an errno or a payload. Nodes are numbers
 * that stand for paths relative to the folder, held in two maps that must mirror each other:
 * lookups and creations add to them, removals and renames correct them. Opened files and folder
 * listings are kept under handles from one shared counter until the kernel releases them.
 */
#include "support/ShareBacking.h"

#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace TestSupport {

namespace {

// The struct starts zeroed, so what is not set here stays zero. Times are split into whole seconds
// and nanoseconds, as the protocol carries them.
fuse_attr attributesOf(const struct stat& info)
{
    fuse_attr attr{};
    attr.ino = info.st_ino;
    attr.size = uint64_t(info.st_size);
    attr.blocks = uint64_t(info.st_blocks);
    attr.atime = uint64_t(info.st_atim.tv_sec);
    attr.mtime = uint64_t(info.st_mtim.tv_sec);
    attr.ctime = uint64_t(info.st_ctim.tv_sec);
    attr.atimensec = uint32_t(info.st_atim.tv_nsec);
    attr.mtimensec = uint32_t(info.st_mtim.tv_nsec);
    attr.ctimensec = uint32_t(info.st_ctim.tv_nsec);
    attr.mode = info.st_mode;
    attr.nlink = uint32_t(info.st_nlink);
    attr.uid = info.st_uid;
    attr.gid = info.st_gid;
    attr.rdev = uint32_t(info.st_rdev);
    attr.blksize = uint32_t(info.st_blksize);
    return attr;
}

// The slash test keeps siblings apart: for the folder a/b, both a/b and a/b/c are inside, but a/bc
// is not.
bool isInside(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

} // namespace

ShareBacking::ShareBacking(const QString& folder)
    : m_folder(Paths::encode(folder).toStdString())
{
    // The root is the empty relative path under the protocol's fixed id. It must be known from the
    // start, because other paths are built from their parent's entry.
    m_paths.emplace(FUSE_ROOT_ID, std::string());
    m_ids.emplace(std::string(), FUSE_ROOT_ID);
}

ShareBacking::~ShareBacking()
{
    // Closes the descriptors of files that were never released. Folder listings are plain copies
    // and hold none.
    for (const auto& [handle, fd] : m_files)
        ::close(fd);
}

// An empty result means that the node is unknown or forgotten, since the root itself gives the
// folder. Callers that pass it on unchecked get ENOENT from the system call, which is the fitting
// answer.
std::string ShareBacking::full(uint64_t node) const
{
    const auto found = m_paths.find(node);
    if (found == m_paths.end())
        return {};
    return found->second.empty() ? m_folder : m_folder + '/' + found->second;
}

// A path keeps its id for as long as it is known, so repeated lookups name the same node. Ids go
// by path and not by inode: two hard links to one file are two nodes.
uint64_t ShareBacking::idFor(const std::string& relative)
{
    const auto found = m_ids.find(relative);
    if (found != m_ids.end())
        return found->second;
    const uint64_t id = m_next++;
    m_ids.emplace(relative, id);
    m_paths.emplace(id, relative);
    return id;
}

// Drops a path and everything below it, so that their ids no longer resolve. Open handles are left
// alone, and an unlinked file stays readable through them. The test for an empty path keeps the
// root's entry from being dropped.
void ShareBacking::forget(const std::string& relative)
{
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (!relative.empty() && isInside(it->first, relative)) {
            m_paths.erase(it->second);
            it = m_ids.erase(it);
        } else {
            ++it;
        }
    }
}

// Lets ids follow their files, because the kernel goes on using the nodes it knows after a rename.
// Moving a to b turns a/x into b plus /x, which is b/x, under the same id.
void ShareBacking::moved(const std::string& from, const std::string& to)
{
    // Collected first, since editing the map during the walk could disturb it or visit moved
    // entries again.
    std::vector<std::pair<std::string, uint64_t>> moving;
    for (const auto& [path, id] : m_ids) {
        if (isInside(path, from))
            moving.emplace_back(path, id);
    }
    // The old keys all go before a new one is written, so no fresh entry can be erased again.
    for (const auto& [path, id] : moving)
        m_ids.erase(path);
    for (const auto& [path, id] : moving) {
        const std::string now = to + path.substr(from.size());
        m_ids[now] = id;
        m_paths[id] = now;
    }
}

// Builds the relative path of a direct entry of the parent, which is why empty names, slashes and
// the two dot names are refused. Under the root the name docs gives docs, and under that a gives
// docs/a. The missing leading slash matters, as the maps are keyed by this form.
bool ShareBacking::child(uint64_t parent, const char* name, std::string& relative) const
{
    const auto found = m_paths.find(parent);
    if (found == m_paths.end() || !*name || std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return false;
    relative = found->second.empty() ? std::string(name) : found->second + '/' + name;
    return true;
}

void ShareBacking::replyEntry(const std::string& relative, const Reply& reply)
{
    struct stat info {};
    // lstat describes a symbolic link itself; the kernel resolves links on its own by asking for
    // their target.
    if (::lstat((m_folder + '/' + relative).c_str(), &info) != 0)
        return reply(errno, nullptr, 0);
    // The validity times stay zero, so the kernel does not rely on cached names or attributes and
    // notices changes made directly in the folder.
    fuse_entry_out out{};
    out.nodeid = idFor(relative);
    out.generation = 1;
    out.attr = attributesOf(info);
    reply(0, &out, sizeof out);
}

void ShareBacking::rename(uint64_t parent, uint64_t newParent, unsigned flags, const char* names, const Reply& reply)
{
    // The two names lie back to back, each ended by a NUL: with old as the first name, the second
    // starts at offset 4.
    const char* newName = names + std::strlen(names) + 1;
    std::string from;
    std::string to;
    if (!child(parent, names, from) || !child(newParent, newName, to))
        return reply(EINVAL, nullptr, 0);
    if (::renameat2(AT_FDCWD, (m_folder + '/' + from).c_str(), AT_FDCWD, (m_folder + '/' + to).c_str(), flags) != 0)
        return reply(errno, nullptr, 0);
    // An exchange keeps both ids alive, so the swap needs a third key. For a and b, the entries of
    // a step aside, those of b become a, and the ones set aside become b. Moving a straight onto b
    // would overwrite ids still needed.
    if (flags & RENAME_EXCHANGE) {
        const std::string aside = std::string("\n") + from;
        moved(from, aside);
        moved(to, from);
        moved(aside, to);
    } else {
        // The target was replaced on the disk, so its old id has to go first; afterwards this
        // would drop the entries just moved there.
        forget(to);
        moved(from, to);
    }
    reply(0, nullptr, 0);
}

// Applies the fields flagged as valid in the order mode, owner, size, times and stops at the first
// failure. Changes made before it stay in place. Success is answered with freshly read attributes.
void ShareBacking::setAttributes(uint64_t node, const fuse_setattr_in& in, const Reply& reply)
{
    const std::string path = full(node);
    if (path.empty())
        return reply(ENOENT, nullptr, 0);
    // The handle serves the size change alone: a file open for writing can be truncated through it
    // even if its permissions now forbid opening it.
    const auto handle = (in.valid & FATTR_FH) ? m_files.find(in.fh) : m_files.end();
    int result = 0;
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0)
        return reply(errno, nullptr, 0);
    // chmod follows links and would change the target, so links are left out.
    if ((in.valid & FATTR_MODE) && !S_ISLNK(before.st_mode))
        result = ::chmod(path.c_str(), in.mode & 07777);
    // An id of minus one tells lchown to leave that owner or group as it is.
    if (!result && (in.valid & (FATTR_UID | FATTR_GID)))
        result = ::lchown(path.c_str(), (in.valid & FATTR_UID) ? in.uid : uid_t(-1), (in.valid & FATTR_GID) ? in.gid : gid_t(-1));
    if (!result && (in.valid & FATTR_SIZE))
        result = handle != m_files.end() ? ::ftruncate(handle->second, off_t(in.size)) : ::truncate(path.c_str(), off_t(in.size));
    if (!result && (in.valid & (FATTR_ATIME | FATTR_MTIME))) {
        // Both times are left alone unless flagged. They are set after the size, because
        // truncating moves the modification time itself.
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (in.valid & FATTR_ATIME)
            times[0] = (in.valid & FATTR_ATIME_NOW) ? timespec{0, UTIME_NOW} : timespec{time_t(in.atime), long(in.atimensec)};
        if (in.valid & FATTR_MTIME)
            times[1] = (in.valid & FATTR_MTIME_NOW) ? timespec{0, UTIME_NOW} : timespec{time_t(in.mtime), long(in.mtimensec)};
        result = ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (result != 0)
        return reply(errno, nullptr, 0);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return reply(errno, nullptr, 0);
    fuse_attr_out out{};
    out.attr = attributesOf(info);
    reply(0, &out, sizeof out);
}

// Serves a listing from the copy taken when the folder was opened, with the request's offset as
// the index of the next entry. An offset at the end gives an empty reply, which tells the kernel
// that the listing is complete.
void ShareBacking::readFolder(const fuse_read_in& in, const Reply& reply)
{
    const auto found = m_folders.find(in.fh);
    if (found == m_folders.end())
        return reply(EBADF, nullptr, 0);
    std::string out;
    for (size_t i = size_t(in.offset); i < found->second.size(); ++i) {
        const Entry& item = found->second[i];
        fuse_dirent entry{};
        entry.ino = item.inode;
        // This is where to resume after the entry: entry 0 carries 1, so a reply that ends with it
        // is followed by a request starting at entry 1.
        entry.off = i + 1;
        entry.namelen = uint32_t(item.name.size());
        entry.type = item.type;
        std::string record(reinterpret_cast<const char*>(&entry), FUSE_NAME_OFFSET);
        record += item.name;
        // Records are padded to a multiple of 8 bytes. The fixed part takes 24, so a name of 5
        // bytes makes 29 and is padded to 32.
        record.resize(FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + item.name.size()), '\0');
        // Only whole records are sent; one that no longer fits waits for the next request.
        if (out.size() + record.size() > in.size)
            break;
        out += record;
    }
    reply(0, out.data(), out.size());
}

void ShareBacking::xattr(const fuse_in_header& in, const char* body, const Reply& reply)
{
    const std::string path = full(in.nodeid);
    if (path.empty())
        return reply(ENOENT, nullptr, 0);
    if (in.opcode == FUSE_SETXATTR) {
        // Without the extended form agreed at the start: the value's size and the flags.
        uint32_t size = 0;
        uint32_t flags = 0;
        std::memcpy(&size, body, sizeof size);
        std::memcpy(&flags, body + sizeof size, sizeof flags);
        // The name follows the short header and the value follows the name's NUL. The value is raw
        // bytes of the given size and may contain zeros itself.
        const char* name = body + FUSE_COMPAT_SETXATTR_IN_SIZE;
        const char* value = name + std::strlen(name) + 1;
        return reply(::lsetxattr(path.c_str(), name, value, size, int(flags)) == 0 ? 0 : errno, nullptr, 0);
    }
    if (in.opcode == FUSE_REMOVEXATTR)
        return reply(::lremovexattr(path.c_str(), body) == 0 ? 0 : errno, nullptr, 0);
    const auto& asked = *reinterpret_cast<const fuse_getxattr_in*>(body);
    const char* name = body + sizeof(fuse_getxattr_in);
    std::string value(asked.size, '\0');
    const ssize_t length = in.opcode == FUSE_GETXATTR ? ::lgetxattr(path.c_str(), name, value.data(), value.size())
                                                      : ::llistxattr(path.c_str(), value.data(), value.size());
    if (length < 0)
        return reply(errno, nullptr, 0);
    // A size of zero asks only how much room is needed, so the length goes back in a struct
    // instead of data. A buffer that is too small fails above with ERANGE, which the caller
    // receives.
    if (asked.size == 0) {
        fuse_getxattr_out out{};
        out.size = uint32_t(length);
        return reply(0, &out, sizeof out);
    }
    reply(0, value.data(), size_t(length));
}

// The body starts right after the header, and its layout depends on the opcode: a fixed struct
// where there is one, then NUL-terminated names or raw data. It has to hold the complete request,
// as it is read in place.
void ShareBacking::answer(const fuse_in_header& in, const char* body, const Reply& reply)
{
    const auto fail = [&reply](int error) { reply(error, nullptr, 0); };
    // Reads errno, so nothing that may change it can come between the system call and this.
    const auto done = [&reply](int result) { reply(result == 0 ? 0 : errno, nullptr, 0); };
    std::string relative;
    switch (in.opcode) {
    case FUSE_LOOKUP:
        if (!child(in.nodeid, body, relative))
            return fail(ENOENT);
        return replyEntry(relative, reply);
    case FUSE_GETATTR: {
        const auto& asked = *reinterpret_cast<const fuse_getattr_in*>(body);
        // With a handle the open descriptor is asked, so a file that was unlinked while open still
        // has attributes although its node has lost its path.
        const auto handle = (asked.getattr_flags & FUSE_GETATTR_FH) ? m_files.find(asked.fh) : m_files.end();
        struct stat info {};
        const std::string path = full(in.nodeid);
        const int result = handle != m_files.end() ? ::fstat(handle->second, &info)
                                                   : (path.empty() ? (errno = ENOENT, -1) : ::lstat(path.c_str(), &info));
        if (result != 0)
            return fail(errno);
        fuse_attr_out out{};
        out.attr = attributesOf(info);
        return reply(0, &out, sizeof out);
    }
    case FUSE_SETATTR:
        return setAttributes(in.nodeid, *reinterpret_cast<const fuse_setattr_in*>(body), reply);
    case FUSE_READLINK: {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(full(in.nodeid).c_str(), target, sizeof target);
        if (length < 0)
            return fail(errno);
        // readlink adds no NUL, so the length alone marks the end of the target.
        return reply(0, target, size_t(length));
    }
    case FUSE_SYMLINK: {
        // The new link's name comes first and its target second. The target is stored as given,
        // without being resolved.
        const char* target = body + std::strlen(body) + 1;
        if (!child(in.nodeid, body, relative))
            return fail(EINVAL);
        if (::symlink(target, (m_folder + '/' + relative).c_str()) != 0)
            return fail(errno);
        return replyEntry(relative, reply);
    }
    case FUSE_MKNOD: {
        const auto& made = *reinterpret_cast<const fuse_mknod_in*>(body);
        if (!child(in.nodeid, body + sizeof made, relative))
            return fail(EINVAL);
        // The caller's umask travels with the request: mode 0666 with umask 022 gives 0644. This
        // process's own umask applies on top. The file type bits must stay in the mode here,
        // unlike for a folder.
        if (::mknod((m_folder + '/' + relative).c_str(), made.mode & ~made.umask, dev_t(made.rdev)) != 0)
            return fail(errno);
        return replyEntry(relative, reply);
    }
    case FUSE_MKDIR: {
        const auto& made = *reinterpret_cast<const fuse_mkdir_in*>(body);
        if (!child(in.nodeid, body + sizeof made, relative))
            return fail(EINVAL);
        if (::mkdir((m_folder + '/' + relative).c_str(), made.mode & ~made.umask & 07777) != 0)
            return fail(errno);
        return replyEntry(relative, reply);
    }
    case FUSE_UNLINK:
    case FUSE_RMDIR: {
        if (!child(in.nodeid, body, relative))
            return fail(EINVAL);
        const std::string path = m_folder + '/' + relative;
        if ((in.opcode == FUSE_UNLINK ? ::unlink(path.c_str()) : ::rmdir(path.c_str())) != 0)
            return fail(errno);
        // Done only after the disk has agreed, so a failed removal keeps its node.
        forget(relative);
        return done(0);
    }
    case FUSE_RENAME:
        return rename(in.nodeid, reinterpret_cast<const fuse_rename_in*>(body)->newdir, 0, body + sizeof(fuse_rename_in), reply);
    case FUSE_RENAME2: {
        const auto& asked = *reinterpret_cast<const fuse_rename2_in*>(body);
        return rename(in.nodeid, asked.newdir, asked.flags, body + sizeof asked, reply);
    }
    case FUSE_LINK: {
        const auto& asked = *reinterpret_cast<const fuse_link_in*>(body);
        // The header names the folder that receives the new name, while the existing file comes in
        // the body.
        const std::string from = full(asked.oldnodeid);
        if (from.empty() || !child(in.nodeid, body + sizeof asked, relative))
            return fail(EINVAL);
        if (::link(from.c_str(), (m_folder + '/' + relative).c_str()) != 0)
            return fail(errno);
        return replyEntry(relative, reply);
    }
    case FUSE_OPEN: {
        const auto& asked = *reinterpret_cast<const fuse_open_in*>(body);
        // Only the access mode is taken over. Append mode in particular must stay out, because on
        // Linux pwrite would then ignore its offset and write at the end.
        const int fd = ::open(full(in.nodeid).c_str(), int(asked.flags & O_ACCMODE) | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return fail(errno);
        fuse_open_out out{};
        out.fh = m_nextHandle++;
        m_files.emplace(out.fh, fd);
        return reply(0, &out, sizeof out);
    }
    case FUSE_CREATE: {
        const auto& asked = *reinterpret_cast<const fuse_create_in*>(body);
        if (!child(in.nodeid, body + sizeof asked, relative))
            return fail(EINVAL);
        // O_EXCL is passed on so that an exclusive creation fails on an existing file; without it
        // that file is opened as it is.
        const int flags = int(asked.flags & (O_ACCMODE | O_EXCL)) | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
        const int fd = ::open((m_folder + '/' + relative).c_str(), flags, asked.mode & ~asked.umask & 07777);
        if (fd < 0)
            return fail(errno);
        struct stat info {};
        ::fstat(fd, &info);
        // Creating combines a lookup with an open, so the reply is the entry followed directly by
        // the handle.
        struct {
            fuse_entry_out entry{};
            fuse_open_out open{};
        } out;
        out.entry.nodeid = idFor(relative);
        out.entry.generation = 1;
        out.entry.attr = attributesOf(info);
        out.open.fh = m_nextHandle++;
        m_files.emplace(out.open.fh, fd);
        return reply(0, &out, sizeof out);
    }
    case FUSE_READ: {
        const auto& asked = *reinterpret_cast<const fuse_read_in*>(body);
        const auto handle = m_files.find(asked.fh);
        if (handle == m_files.end())
            return fail(EBADF);
        std::string data(asked.size, '\0');
        const ssize_t length = ::pread(handle->second, data.data(), data.size(), off_t(asked.offset));
        if (length < 0)
            return fail(errno);
        // A read at the end comes back short: 10 bytes read from offset 8 give 2, and past the end
        // the reply is empty.
        return reply(0, data.data(), size_t(length));
    }
    case FUSE_WRITE: {
        const auto& asked = *reinterpret_cast<const fuse_write_in*>(body);
        const auto handle = m_files.find(asked.fh);
        if (handle == m_files.end())
            return fail(EBADF);
        const ssize_t length = ::pwrite(handle->second, body + sizeof asked, asked.size, off_t(asked.offset));
        if (length < 0)
            return fail(errno);
        // Reports what was really written, which may be less than asked.
        fuse_write_out out{};
        out.size = uint32_t(length);
        return reply(0, &out, sizeof out);
    }
    case FUSE_RELEASE: {
        const auto handle = m_files.find(reinterpret_cast<const fuse_release_in*>(body)->fh);
        if (handle != m_files.end()) {
            ::close(handle->second);
            m_files.erase(handle);
        }
        return done(0);
    }
    case FUSE_FSYNC: {
        const auto handle = m_files.find(reinterpret_cast<const fuse_fsync_in*>(body)->fh);
        return done(handle == m_files.end() ? 0 : ::fsync(handle->second));
    }
    case FUSE_OPENDIR: {
        DIR* dir = ::opendir(full(in.nodeid).c_str());
        if (!dir)
            return fail(errno);
        // The folder is read whole at this point, so the indexes used as offsets stay put while
        // files come and go during the listing.
        std::vector<Entry> entries;
        while (const dirent* entry = ::readdir(dir))
            entries.push_back({entry->d_name, entry->d_type, uint64_t(entry->d_ino)});
        ::closedir(dir);
        fuse_open_out out{};
        out.fh = m_nextHandle++;
        m_folders.emplace(out.fh, std::move(entries));
        return reply(0, &out, sizeof out);
    }
    case FUSE_READDIR:
        return readFolder(*reinterpret_cast<const fuse_read_in*>(body), reply);
    case FUSE_RELEASEDIR:
        m_folders.erase(reinterpret_cast<const fuse_release_in*>(body)->fh);
        return done(0);
    case FUSE_STATFS: {
        struct statvfs info {};
        // The figures describe the file system that holds the folder, whichever node was asked
        // about.
        if (::statvfs(m_folder.c_str(), &info) != 0)
            return fail(errno);
        fuse_statfs_out out{};
        out.st.blocks = info.f_blocks;
        out.st.bfree = info.f_bfree;
        out.st.bavail = info.f_bavail;
        out.st.files = info.f_files;
        out.st.ffree = info.f_ffree;
        out.st.bsize = uint32_t(info.f_bsize);
        out.st.frsize = uint32_t(info.f_frsize);
        out.st.namelen = uint32_t(info.f_namemax);
        return reply(0, &out, sizeof out);
    }
    case FUSE_ACCESS:
        // Checks with the effective ids, which also govern the other file calls made here.
        return done(::faccessat(AT_FDCWD, full(in.nodeid).c_str(), int(reinterpret_cast<const fuse_access_in*>(body)->mask),
                                AT_EACCESS));
    case FUSE_GETXATTR:
    case FUSE_LISTXATTR:
    case FUSE_SETXATTR:
    case FUSE_REMOVEXATTR:
        return xattr(in, body, reply);
    // Writes go straight to the descriptor and nothing is held back, so these have nothing left to
    // do.
    case FUSE_FLUSH:
    case FUSE_FSYNCDIR:
    case FUSE_DESTROY:
        return done(0);
    default:
        // Tells the kernel that the operation is not implemented; for several opcodes it then
        // stops asking.
        return fail(ENOSYS);
    }
}

} // namespace TestSupport
