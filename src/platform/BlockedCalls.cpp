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

// The folder of a process in /proc: "self" for this one.
QByteArray procOf(pid_t process)
{
    return process == 0 ? QByteArray("/proc/self") : "/proc/" + QByteArray::number(process);
}

// Where a descriptor of the process leads: a path for files and folders, nothing for
// pipes, sockets and the like.
std::optional<QString> pathOf(pid_t process, long fd)
{
    if (fd == AT_FDCWD)
        fd = -1;
    char link[96];
    if (fd < 0)
        std::snprintf(link, sizeof link, "%s/cwd", procOf(process).constData());
    else
        std::snprintf(link, sizeof link, "%s/fd/%ld", procOf(process).constData(), fd);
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

// A path argument, made absolute against its folder's descriptor (or the working folder).
std::optional<QString> pathAt(pid_t process, long folderFd, unsigned long address)
{
    const std::optional<QByteArray> text = textAt(process, address);
    if (!text)
        return std::nullopt;
    if (text->startsWith('/'))
        return Paths::decode(*text);
    const std::optional<QString> folder = pathOf(process, folderFd);
    if (!folder)
        return std::nullopt;
    return text->isEmpty() ? *folder : Paths::appending(*folder, Paths::decode(*text));
}

// The file or folder a call of the process is about, when it is a call on one.
std::optional<QString> subjectOf(pid_t process, long number, const unsigned long* args)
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
#ifdef SYS_fstat
    case SYS_fstat:
#endif
        return pathOf(process, long(args[0]));
    // A folder's descriptor and a path.
    case SYS_openat:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_mkdirat:
    case SYS_unlinkat:
    case SYS_readlinkat:
    case SYS_faccessat:
#ifdef SYS_faccessat2
    case SYS_faccessat2:
#endif
    case SYS_fchmodat:
    case SYS_fchownat:
    case SYS_utimensat:
#ifdef SYS_openat2
    case SYS_openat2:
#endif
        return pathAt(process, long(int(args[0])), args[1]);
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
    case SYS_readlink:
    case SYS_chmod:
#endif
        return pathAt(process, AT_FDCWD, args[0]);
    default:
        return std::nullopt;
    }
}

// The files or folders a call of the process is about: one, or both ends of a call
// that moves data or names from one to another (the end that is a pipe is none).
std::vector<QString> subjectsOf(pid_t process, long number, const unsigned long* args)
{
    std::vector<QString> subjects;
    const auto add = [&subjects](std::optional<QString> subject) {
        if (subject)
            subjects.push_back(std::move(*subject));
    };
    switch (number) {
    case SYS_copy_file_range:
    case SYS_splice:
        add(pathOf(process, long(args[0])));
        add(pathOf(process, long(args[2])));
        break;
    case SYS_sendfile:
        add(pathOf(process, long(args[0])));
        add(pathOf(process, long(args[1])));
        break;
    case SYS_renameat2:
    case SYS_linkat:
        add(pathAt(process, long(int(args[0])), args[1]));
        add(pathAt(process, long(int(args[2])), args[3]));
        break;
#ifdef SYS_rename
    case SYS_rename:
    case SYS_link:
        add(pathAt(process, AT_FDCWD, args[0]));
        add(pathAt(process, AT_FDCWD, args[1]));
        break;
#endif
    default:
        add(subjectOf(process, number, args));
        break;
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
            < 1
        || number < 0)
        return wait;
    wait.call = QByteArray(line, qsizetype(got)).trimmed();
    wait.subjects = subjectsOf(process, number, args);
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
