#include "platform/BlockedCalls.h"

#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace BlockedCalls {

namespace {

struct Installed {
    std::mutex mutex;
    std::function<bool(const QString&)> mayHang;
};

Installed& installed()
{
    // Never destroyed: quitting may ask while static data goes.
    static Installed* instance = new Installed;
    return *instance;
}

// By the mount table, the path as written.
bool mayHangByTable(const QString& path)
{
    const std::optional<MountTable::Mount> holder = MountTable::innermost(path);
    return holder && MountTable::mayHang(*holder);
}

bool mayHang(const QString& path)
{
    std::function<bool(const QString&)> test;
    {
        Installed& state = installed();
        std::lock_guard lock(state.mutex);
        test = state.mayHang;
    }
    return test ? test(path) : mayHangByTable(path);
}

// Where a descriptor leads: a path for files and folders, nothing for pipes, sockets
// and the like.
std::optional<QString> pathOf(long fd)
{
    if (fd == AT_FDCWD)
        fd = -1;
    char link[64];
    if (fd < 0)
        std::snprintf(link, sizeof link, "/proc/self/cwd");
    else
        std::snprintf(link, sizeof link, "/proc/self/fd/%ld", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0 || target[0] != '/')
        return std::nullopt;
    const QString path = Paths::decode(QByteArrayView(target, length));
    // Terminals, devices and the kernel's own files hold no user files: a read there
    // waits for input, not for a volume.
    for (const QString& place : {QStringLiteral("/dev"), QStringLiteral("/proc"), QStringLiteral("/sys")}) {
        if (path == place || Paths::isInside(path, place))
            return std::nullopt;
    }
    return path;
}

// The text at an address of this process, read through /proc/self/mem so that a bad
// address fails instead of faulting.
std::optional<QByteArray> textAt(unsigned long address)
{
    if (address == 0)
        return std::nullopt;
    static const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return std::nullopt;
    QByteArray text(4096, '\0');
    const ssize_t got = ::pread(memory, text.data(), size_t(text.size()), off_t(address));
    if (got <= 0)
        return std::nullopt;
    text.truncate(got);
    const qsizetype end = text.indexOf('\0');
    if (end < 0)
        return std::nullopt;
    text.truncate(end);
    return text;
}

// A path argument, made absolute against its folder's descriptor (or the working folder).
std::optional<QString> pathAt(long folderFd, unsigned long address)
{
    const std::optional<QByteArray> text = textAt(address);
    if (!text)
        return std::nullopt;
    if (text->startsWith('/'))
        return Paths::decode(*text);
    const std::optional<QString> folder = pathOf(folderFd);
    if (!folder)
        return std::nullopt;
    return text->isEmpty() ? *folder : Paths::appending(*folder, Paths::decode(*text));
}

// The file or folder a call is about, when it is a call on one.
std::optional<QString> subjectOf(long number, const unsigned long* args)
{
    switch (number) {
    // A descriptor first.
    case SYS_read:
    case SYS_write:
    case SYS_pread64:
    case SYS_pwrite64:
    case SYS_readv:
    case SYS_writev:
    case SYS_preadv:
    case SYS_pwritev:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_syncfs:
    case SYS_getdents64:
    case SYS_fstatfs:
    case SYS_fgetxattr:
    case SYS_fsetxattr:
    case SYS_flistxattr:
    case SYS_fremovexattr:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_fchmod:
    case SYS_fchown:
    case SYS_flock:
    case SYS_close:
    case SYS_copy_file_range:
    case SYS_splice:
    case SYS_sendfile:
#ifdef SYS_fstat
    case SYS_fstat:
#endif
        return pathOf(long(args[0]));
    // A folder's descriptor and a path.
    case SYS_openat:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_mkdirat:
    case SYS_unlinkat:
    case SYS_renameat2:
    case SYS_readlinkat:
    case SYS_faccessat:
#ifdef SYS_faccessat2
    case SYS_faccessat2:
#endif
    case SYS_fchmodat:
    case SYS_fchownat:
    case SYS_utimensat:
    case SYS_linkat:
#ifdef SYS_openat2
    case SYS_openat2:
#endif
        return pathAt(long(int(args[0])), args[1]);
    // A path.
    case SYS_statfs:
    case SYS_getxattr:
    case SYS_lgetxattr:
    case SYS_setxattr:
    case SYS_lsetxattr:
    case SYS_listxattr:
    case SYS_llistxattr:
    case SYS_removexattr:
    case SYS_lremovexattr:
    case SYS_truncate:
#ifdef SYS_stat
    case SYS_stat:
    case SYS_lstat:
    case SYS_open:
    case SYS_access:
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_unlink:
    case SYS_rename:
    case SYS_readlink:
    case SYS_chmod:
#endif
        return pathAt(AT_FDCWD, args[0]);
    default:
        return std::nullopt;
    }
}

} // namespace

void setMayHang(std::function<bool(const QString&)> test)
{
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    state.mayHang = std::move(test);
}

Verdict look(const std::set<pid_t>& skipped)
{
    Verdict verdict = Verdict::nothingOfFiles;
    const pid_t self = pid_t(::syscall(SYS_gettid));
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return Verdict::volumeWait; // nothing known: as before, the bound decides
    while (const dirent* entry = ::readdir(tasks)) {
        const pid_t thread = pid_t(std::atol(entry->d_name));
        if (thread <= 0 || thread == self || skipped.count(thread))
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "/proc/self/task/%d/syscall", int(thread));
        const UniqueFd file(::open(name, O_RDONLY | O_CLOEXEC));
        char line[512] = {};
        const ssize_t got = file ? ::read(file.get(), line, sizeof line - 1) : -1;
        if (got <= 0)
            continue;
        // "running" while the thread runs in user space: it makes progress.
        if (std::strncmp(line, "running", 7) == 0) {
            verdict = Verdict::localWork;
            continue;
        }
        long number = -1;
        unsigned long args[6] = {};
        if (std::sscanf(line, "%ld %lx %lx %lx %lx %lx %lx", &number, &args[0], &args[1], &args[2], &args[3],
                        &args[4], &args[5])
                < 1
            || number < 0)
            continue;
        const std::optional<QString> subject = subjectOf(number, args);
        if (!subject)
            continue;
        if (mayHang(*subject)) {
            verdict = Verdict::volumeWait;
            break;
        }
        verdict = Verdict::localWork;
    }
    ::closedir(tasks);
    return verdict;
}

} // namespace BlockedCalls
