#include "platform/ChildProcess.h"

#include "platform/RunningWork.h"
#include "platform/Shutdown.h"
#include "platform/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ChildProcess {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a run looks at the quitting flag and its stop while the program is silent.
constexpr milliseconds watchSlice{200};

class Pipe {
public:
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    bool open() { return ::pipe2(m_fds, O_CLOEXEC) == 0; }
    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }
    void closeRead() { closeFd(m_fds[0]); }
    void closeWrite() { closeFd(m_fds[1]); }

private:
    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int m_fds[2] = {-1, -1};
};

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Waits up to timeout for the child to end, without reaping it. Where the kernel
// offers no process descriptor, looks every few milliseconds.
bool awaitExit(pid_t pid, int pidfd, milliseconds timeout)
{
    const Clock::time_point until = Clock::now() + timeout;
    for (;;) {
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            const int ready = ::poll(&entry, 1, int(std::max<milliseconds::rep>(left.count(), 0)));
            if (ready > 0)
                return true;
            if (ready == 0)
                return false;
            if (errno != EINTR)
                return false;
        } else {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;
            if (Clock::now() >= until)
                return false;
            ::usleep(10000);
        }
    }
}

// Ends the child's whole process group: SIGTERM, then SIGKILL once the grace is
// over. The child is not reaped in between, so its process group id stays its own.
void endGroup(pid_t pid, int pidfd)
{
    ::kill(-pid, SIGTERM);
    awaitExit(pid, pidfd, terminationGrace);
    ::kill(-pid, SIGKILL);
}

int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

Expected<Outcome> run(const QString& program, const QStringList& arguments, const Options& options)
{
    Pipe out;
    Pipe err;
    if (!out.open() || !err.open())
        return Error::system(errno);

    // Names through the path codec: an argument naming a folder or mailbox that is no
    // UTF-8 reaches the program with its exact bytes. It ends with this process, in a
    // group of its own, so that ending it reaches what it started.
    const Expected<pid_t> started = Spawn::start(
        program, arguments, {options.workingFolder, Spawn::kNullDevice, out.writeEnd(), err.writeEnd(), {}});
    if (!started)
        return started.error();
    const pid_t pid = *started;
    out.closeWrite();
    err.closeWrite();
    // Where the program waits is where the work of this thread waits.
    const RunningWork::Helping helping(pid);

    const int pidfd = pidfdOpen(pid);
    Outcome outcome;
    bool outOpen = true;
    bool errOpen = true;
    bool ended = false;
    const Clock::time_point deadline = options.limit ? Clock::now() + *options.limit : Clock::time_point::max();
    // Once the program has ended, whatever it left running may still hold the
    // streams open; they are read for a short while more, not until the limit.
    Clock::time_point readUntil = deadline;

    while (outOpen || errOpen || !ended) {
        const Clock::time_point now = Clock::now();
        if (now >= readUntil && ended)
            break;
        if (now >= deadline) {
            outcome.ending = Outcome::Ending::timeLimit;
            break;
        }
        if (Shutdown::requested()) {
            outcome.ending = Outcome::Ending::quitting;
            break;
        }
        if (!ended && options.stop && options.stop()) {
            outcome.ending = Outcome::Ending::stopped;
            break;
        }

        pollfd entries[3];
        nfds_t count = 0;
        if (outOpen)
            entries[count++] = {out.readEnd(), POLLIN, 0};
        if (errOpen)
            entries[count++] = {err.readEnd(), POLLIN, 0};
        const bool watchPid = !ended && pidfd >= 0;
        if (watchPid)
            entries[count++] = {pidfd, POLLIN, 0};
        milliseconds wait = std::min(watchSlice, std::chrono::duration_cast<milliseconds>(readUntil - now));
        if (!ended && pidfd < 0)
            wait = std::min(wait, milliseconds(20));
        const int ready = ::poll(entries, count, int(std::max<milliseconds::rep>(wait.count(), 1)));
        if (ready < 0 && errno != EINTR)
            break;

        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (entries[i].fd == out.readEnd())
                outOpen = readAvailable(out.readEnd(), outcome.standardOutput);
            else if (entries[i].fd == err.readEnd())
                errOpen = readAvailable(err.readEnd(), outcome.standardError);
        }
        if (!ended && awaitExit(pid, watchPid ? pidfd : -1, milliseconds(0))) {
            ended = true;
            readUntil = std::min(deadline, Clock::now() + terminationGrace);
        }
    }

    if (!ended || outcome.ending != Outcome::Ending::exited)
        endGroup(pid, pidfd);
    const int status = reap(pid);
    if (pidfd >= 0)
        ::close(pidfd);

    if (outcome.ending == Outcome::Ending::exited) {
        if (WIFEXITED(status)) {
            outcome.exitCode = WEXITSTATUS(status);
        } else {
            outcome.ending = Outcome::Ending::signalled;
            outcome.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
    }
    return outcome;
}

bool readAvailable(int fd, QByteArray& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

} // namespace ChildProcess
