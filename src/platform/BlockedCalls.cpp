#include "platform/BlockedCalls.h"

#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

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

// The folder of a process in /proc: "self" for this one.
QByteArray procOf(pid_t process)
{
    return process == 0 ? QByteArray("/proc/self") : "/proc/" + QByteArray::number(process);
}

// A path as the kernel names an open file: one that was removed since carries " (deleted)".
QString kernelPath(QByteArrayView text)
{
    static constexpr QByteArrayView kDeleted = " (deleted)";
    if (text.endsWith(kDeleted))
        text.chop(kDeleted.size());
    return Paths::decode(text);
}

// The file or folder a descriptor of the process holds open (the working folder for
// AT_FDCWD); nothing for a number that is no descriptor, and for pipes, sockets, the
// kernel's objects, terminals and devices: a wait there is for input, not for a volume.
std::optional<QString> openedBy(pid_t process, long fd)
{
    char link[96];
    if (fd == AT_FDCWD)
        std::snprintf(link, sizeof link, "%s/cwd", procOf(process).constData());
    else if (fd >= 0 && fd <= INT_MAX)
        std::snprintf(link, sizeof link, "%s/fd/%ld", procOf(process).constData(), fd);
    else
        return std::nullopt;
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0 || target[0] != '/')
        return std::nullopt;
    const QString path = kernelPath(QByteArrayView(target, length));
    for (const QString& place : {QStringLiteral("/dev"), QStringLiteral("/proc"), QStringLiteral("/sys")}) {
        if (path == place || Paths::isInside(path, place))
            return std::nullopt;
    }
    return path;
}

// The text at an address of the process, read through its mem file so that a bad
// address fails instead of faulting.
std::optional<QByteArray> textAt(pid_t process, unsigned long address)
{
    if (address == 0)
        return std::nullopt;
    static const int ownMemory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    const UniqueFd otherMemory(process == 0 ? -1 : ::open(QByteArray(procOf(process) + "/mem").constData(), O_RDONLY | O_CLOEXEC));
    const int memory = process == 0 ? ownMemory : otherMemory.get();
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

// A path argument, made absolute against its folder's descriptor (or the working
// folder). A call of the *at family given no path, or an empty one, is about the
// folder descriptor's own file (futimens is utimensat without a path; AT_EMPTY_PATH).
std::optional<QString> pathAt(pid_t process, long folderFd, unsigned long address)
{
    if (address == 0)
        return folderFd == AT_FDCWD ? std::nullopt : openedBy(process, folderFd);
    const std::optional<QByteArray> text = textAt(process, address);
    if (!text)
        return std::nullopt;
    if (text->startsWith('/'))
        return Paths::decode(*text);
    const std::optional<QString> folder = openedBy(process, folderFd);
    if (!folder)
        return std::nullopt;
    return text->isEmpty() ? *folder : Paths::appending(*folder, Paths::decode(*text));
}

// How the kernel takes the arguments of the calls that name files, one letter for each
// argument, in order, as the Linux system call interface defines them:
//   f  a descriptor of the process
//   F  a descriptor, where the number names one (ioctl's argument: FICLONE's source)
//   d  the folder descriptor that the path after it is taken against (AT_FDCWD: the
//      working folder)
//   p  a path: against the folder descriptor before it, else against the working folder
//   -  anything else
// Calls that wait for something other than files are described with no letters, so
// that no number of theirs is read as a descriptor. A call not described here is read
// as the kernel's interface leaves it open: every argument that names an open file of
// the process is a place it may wait on.
const std::unordered_map<long, const char*>& callArguments()
{
    static const auto* table = new std::unordered_map<long, const char*>{
        // Calls on open descriptors.
        {SYS_read, "f"}, {SYS_write, "f"}, {SYS_pread64, "f"}, {SYS_pwrite64, "f"}, {SYS_readv, "f"},
        {SYS_writev, "f"}, {SYS_preadv, "f"}, {SYS_pwritev, "f"}, {SYS_close, "f"}, {SYS_fstat, "f"},
        {SYS_lseek, "f"}, {SYS_mmap, "----f"}, {SYS_ioctl, "f-F"}, {SYS_fcntl, "f"}, {SYS_flock, "f"},
        {SYS_fsync, "f"}, {SYS_fdatasync, "f"}, {SYS_syncfs, "f"}, {SYS_sync_file_range, "f"},
        {SYS_ftruncate, "f"}, {SYS_fallocate, "f"}, {SYS_fadvise64, "f"}, {SYS_readahead, "f"},
        {SYS_getdents64, "f"}, {SYS_fchdir, "f"}, {SYS_fchmod, "f"}, {SYS_fchown, "f"}, {SYS_fstatfs, "f"},
        {SYS_fgetxattr, "f"}, {SYS_fsetxattr, "f"}, {SYS_flistxattr, "f"}, {SYS_fremovexattr, "f"},
        {SYS_sendfile, "ff"}, {SYS_splice, "f-f"}, {SYS_tee, "ff"}, {SYS_vmsplice, "f"}, {SYS_dup, "f"},
        {SYS_dup3, "ff"}, {SYS_open_by_handle_at, "f"}, {SYS_epoll_pwait, "f"}, {SYS_accept, "f"},
        {SYS_accept4, "f"}, {SYS_connect, "f"}, {SYS_recvfrom, "f"}, {SYS_recvmsg, "f"}, {SYS_recvmmsg, "f"},
        {SYS_sendto, "f"}, {SYS_sendmsg, "f"}, {SYS_sendmmsg, "f"}, {SYS_mq_timedreceive, "f"},
        {SYS_mq_timedsend, "f"}, {SYS_inotify_add_watch, "-p"}, {SYS_fanotify_mark, "---dp"},
        // Paths taken against a folder descriptor.
        {SYS_openat, "dp"}, {SYS_mkdirat, "dp"}, {SYS_mknodat, "dp"}, {SYS_fchownat, "dp"},
        {SYS_newfstatat, "dp"}, {SYS_unlinkat, "dp"}, {SYS_renameat2, "dpdp"}, {SYS_linkat, "dpdp"},
        {SYS_symlinkat, "-dp"}, {SYS_readlinkat, "dp"}, {SYS_fchmodat, "dp"}, {SYS_faccessat, "dp"},
        {SYS_utimensat, "dp"}, {SYS_name_to_handle_at, "dp"}, {SYS_execveat, "dp"},
        // Paths.
        {SYS_chdir, "p"}, {SYS_chroot, "p"}, {SYS_truncate, "p"}, {SYS_statfs, "p"}, {SYS_getxattr, "p"},
        {SYS_lgetxattr, "p"}, {SYS_setxattr, "p"}, {SYS_lsetxattr, "p"}, {SYS_listxattr, "p"},
        {SYS_llistxattr, "p"}, {SYS_removexattr, "p"}, {SYS_lremovexattr, "p"}, {SYS_execve, "p"},
        {SYS_acct, "p"}, {SYS_swapon, "p"}, {SYS_swapoff, "p"}, {SYS_mount, "-p"}, {SYS_umount2, "p"},
        {SYS_pivot_root, "pp"}, {SYS_quotactl, "-p"},
        // Waits for something other than files.
        {SYS_futex, ""}, {SYS_nanosleep, ""}, {SYS_clock_nanosleep, ""}, {SYS_wait4, ""}, {SYS_waitid, ""},
        {SYS_rt_sigtimedwait, ""}, {SYS_rt_sigsuspend, ""}, {SYS_sched_yield, ""}, {SYS_ppoll, ""},
        {SYS_pselect6, ""}, {SYS_msgrcv, ""}, {SYS_msgsnd, ""}, {SYS_semop, ""}, {SYS_semtimedop, ""},
        {SYS_restart_syscall, ""}, {SYS_sync, ""},
#ifdef SYS_open
        // The older calls that some architectures keep beside the *at family.
        {SYS_open, "p"}, {SYS_creat, "p"}, {SYS_stat, "p"}, {SYS_lstat, "p"}, {SYS_access, "p"},
        {SYS_mkdir, "p"}, {SYS_rmdir, "p"}, {SYS_unlink, "p"}, {SYS_rename, "pp"}, {SYS_link, "pp"},
        {SYS_symlink, "-p"}, {SYS_readlink, "p"}, {SYS_chmod, "p"}, {SYS_chown, "p"}, {SYS_lchown, "p"},
        {SYS_mknod, "p"}, {SYS_utime, "p"}, {SYS_utimes, "p"}, {SYS_dup2, "ff"}, {SYS_poll, ""},
#endif
#ifdef SYS_renameat
        {SYS_renameat, "dpdp"},
#endif
#ifdef SYS_getdents
        {SYS_getdents, "f"},
#endif
#ifdef SYS_futimesat
        {SYS_futimesat, "dp"},
#endif
#ifdef SYS_uselib
        {SYS_uselib, "p"},
#endif
#ifdef SYS_epoll_wait
        {SYS_epoll_wait, "f"},
#endif
#ifdef SYS_select
        {SYS_select, ""},
#endif
#ifdef SYS_pause
        {SYS_pause, ""},
#endif
#ifdef SYS_statx
        {SYS_statx, "dp"},
#endif
#ifdef SYS_copy_file_range
        {SYS_copy_file_range, "f-f"},
#endif
#ifdef SYS_preadv2
        {SYS_preadv2, "f"}, {SYS_pwritev2, "f"},
#endif
#ifdef SYS_openat2
        {SYS_openat2, "dp"},
#endif
#ifdef SYS_faccessat2
        {SYS_faccessat2, "dp"},
#endif
#ifdef SYS_fchmodat2
        {SYS_fchmodat2, "dp"},
#endif
#ifdef SYS_open_tree
        {SYS_open_tree, "dp"}, {SYS_move_mount, "dpdp"}, {SYS_fspick, "dp"},
#endif
#ifdef SYS_mount_setattr
        {SYS_mount_setattr, "dp"},
#endif
#ifdef SYS_quotactl_fd
        {SYS_quotactl_fd, "f"},
#endif
#ifdef SYS_close_range
        {SYS_close_range, "f"},
#endif
#ifdef SYS_io_uring_enter
        {SYS_io_uring_enter, "f"},
#endif
#ifdef SYS_epoll_pwait2
        {SYS_epoll_pwait2, "f"},
#endif
#ifdef SYS_getxattrat
        {SYS_getxattrat, "dp"}, {SYS_setxattrat, "dp"}, {SYS_listxattrat, "dp"}, {SYS_removexattrat, "dp"},
#endif
#ifdef SYS_file_getattr
        {SYS_file_getattr, "dp"}, {SYS_file_setattr, "dp"},
#endif
#ifdef SYS_futex_waitv
        {SYS_futex_waitv, ""},
#endif
#ifdef SYS_futex_wait
        {SYS_futex_wait, ""}, {SYS_futex_wake, ""}, {SYS_futex_requeue, ""},
#endif
    };
    return *table;
}

// One mapping of a file into the memory of the process.
struct Mapping {
    unsigned long start = 0;
    unsigned long end = 0;
    QString file;
};

// The files the process has mapped into its memory that lie on volumes that may not
// answer (/proc/…/maps). A fault on any other file ends by itself. The kernel names the
// files without links, so the mount table decides by the path as it stands.
std::vector<Mapping> mappingsThatMayHang(pid_t process)
{
    std::vector<Mapping> mappings;
    const UniqueFd file(::open(QByteArray(procOf(process) + "/maps").constData(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return mappings;
    QByteArray text;
    char chunk[65536];
    for (ssize_t got; (got = ::read(file.get(), chunk, sizeof chunk)) > 0;)
        text.append(chunk, got);
    QHash<QString, bool> judged;
    for (const QByteArray& line : text.split('\n')) {
        // "start-end perms offset major:minor inode   path"
        const qsizetype path = line.indexOf(" /");
        unsigned long start = 0;
        unsigned long end = 0;
        if (path < 0 || std::sscanf(line.constData(), "%lx-%lx", &start, &end) != 2)
            continue;
        // A line feed in a name is written as "\012".
        const QString mapped = kernelPath(MountTable::unescape(line.mid(path + 1)));
        auto known = judged.constFind(mapped);
        if (known == judged.cend())
            known = judged.insert(mapped, mayHangByTable(mapped));
        if (*known)
            mappings.push_back({start, end, mapped});
    }
    return mappings;
}

// Where a thread of the process in a call waits: the files and folders the call names
// through its descriptors and paths, and the files mapped where its arguments point (a
// buffer read into or written from, a range synced or advised): the call may wait in a
// fault there. Each once.
std::vector<QString> subjectsOf(pid_t process, long number, const unsigned long* args)
{
    std::vector<QString> subjects;
    const auto add = [&subjects](std::optional<QString> subject) {
        if (subject && std::find(subjects.cbegin(), subjects.cend(), *subject) == subjects.cend())
            subjects.push_back(std::move(*subject));
    };
    // Descriptors are ints: the upper half of the register is not the kernel's.
    const auto descriptor = [](unsigned long value) { return long(int(value)); };
    const auto& described = callArguments();
    const auto found = described.find(number);
    const char* kinds = found != described.cend() ? found->second : nullptr;
    for (int at = 0; at < 6; ++at) {
        const char kind = kinds ? kinds[at] : 'F';
        if (!kind)
            break;
        switch (kind) {
        case 'f':
            add(openedBy(process, descriptor(args[at])));
            break;
        case 'F':
            if (args[at] <= INT_MAX)
                add(openedBy(process, long(args[at])));
            break;
        case 'p':
            add(pathAt(process, at > 0 && kinds[at - 1] == 'd' ? descriptor(args[at - 1]) : long(AT_FDCWD), args[at]));
            break;
        default:
            break;
        }
    }
    // Addresses lie far above the numbers a call takes otherwise.
    if (std::any_of(args, args + 6, [](unsigned long value) { return value >= 0x10000; })) {
        for (const Mapping& mapping : mappingsThatMayHang(process)) {
            if (std::any_of(args, args + 6, [&](unsigned long value) { return value >= mapping.start && value < mapping.end; }))
                add(mapping.file);
        }
    }
    return subjects;
}

} // namespace

void setMayHang(std::function<bool(const QString&)> test)
{
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    state.mayHang = std::move(test);
}

std::vector<pid_t> threadsOf(pid_t process)
{
    std::vector<pid_t> threads;
    DIR* tasks = ::opendir(QByteArray(procOf(process) + "/task").constData());
    if (!tasks)
        return threads;
    while (const dirent* entry = ::readdir(tasks)) {
        if (const pid_t thread = pid_t(std::atol(entry->d_name)); thread > 0)
            threads.push_back(thread);
    }
    ::closedir(tasks);
    return threads;
}

std::optional<ThreadWait> waitOf(pid_t process, pid_t thread)
{
    const QByteArray task = procOf(process) + "/task/" + QByteArray::number(thread);
    const UniqueFd file(::open(QByteArray(task + "/syscall").constData(), O_RDONLY | O_CLOEXEC));
    char line[512] = {};
    const ssize_t got = file ? ::read(file.get(), line, sizeof line - 1) : -1;
    if (got <= 0)
        return std::nullopt;
    ThreadWait wait;
    // The processor time it has had so far: the first figure of schedstat, in ns.
    if (const UniqueFd times(::open(QByteArray(task + "/schedstat").constData(), O_RDONLY | O_CLOEXEC)); times) {
        char figures[128] = {};
        if (::read(times.get(), figures, sizeof figures - 1) > 0)
            wait.runTime = std::strtoull(figures, nullptr, 10);
    }
    // "running" while the thread runs in user space: it makes progress.
    if (std::strncmp(line, "running", 7) == 0) {
        wait.running = true;
        return wait;
    }
    long number = -1;
    unsigned long args[6] = {};
    if (std::sscanf(line, "%ld %lx %lx %lx %lx %lx %lx", &number, &args[0], &args[1], &args[2], &args[3], &args[4],
                    &args[5])
        < 1)
        return wait;
    wait.call = QByteArray(line, qsizetype(got)).trimmed();
    if (number >= 0) {
        wait.subjects = subjectsOf(process, number, args);
    } else {
        // Blocked in the kernel outside any call ("-1 sp pc"): a fault in its memory,
        // which waits on the file mapped there. Which address faulted the kernel does not
        // tell, so every mapped file on a volume that may not answer is a place it waits on.
        for (Mapping& mapping : mappingsThatMayHang(process)) {
            if (std::find(wait.subjects.cbegin(), wait.subjects.cend(), mapping.file) == wait.subjects.cend())
                wait.subjects.push_back(std::move(mapping.file));
        }
    }
    return wait;
}

Verdict look(const std::set<pid_t>& skipped)
{
    Verdict verdict = Verdict::nothingOfFiles;
    const pid_t self = pid_t(::syscall(SYS_gettid));
    // This thread is among them: none listed means none can be read.
    const std::vector<pid_t> threads = threadsOf(0);
    if (threads.empty())
        return Verdict::volumeWait; // nothing known: as before, the bound decides
    for (const pid_t thread : threads) {
        if (thread == self || skipped.count(thread))
            continue;
        const std::optional<ThreadWait> wait = waitOf(0, thread);
        if (!wait)
            continue;
        if (wait->running) {
            verdict = Verdict::localWork;
            continue;
        }
        if (wait->subjects.empty())
            continue;
        for (const QString& subject : wait->subjects) {
            if (mayHang(subject))
                return Verdict::volumeWait;
        }
        verdict = Verdict::localWork;
    }
    return verdict;
}

} // namespace BlockedCalls
