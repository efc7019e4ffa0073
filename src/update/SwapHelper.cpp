#include "update/SwapHelper.h"

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace SwapHelper {

namespace {

// The descriptors the helper expects: the pidfd and the pipe it reports readiness on.
constexpr int kAwaited = 3;
constexpr int kReady = 4;

// A copy far above the descriptors the helper gets, so that handing them over in the
// child cannot overwrite one with the other.
UniqueFd highCopy(int fd)
{
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
}

bool readReady(int fd)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + readyLimit;
    QByteArray said;
    while (!said.contains('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        said.append(buffer, got);
    }
    return said.startsWith("bereit\n");
}

} // namespace

Expected<void> start(const Start& start)
{
    const UniqueFd pidfd(int(::syscall(SYS_pidfd_open, pid_t(start.awaited), 0)));
    if (!pidfd)
        return Error::system(errno);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return Error::system(errno);
    const UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const UniqueFd awaited = highCopy(pidfd.get());
    UniqueFd ready = highCopy(writeEnd.get());
    if (!awaited || !ready)
        return Error::system(errno);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // dup2 leaves the copies open across exec; every other descriptor closes.
    posix_spawn_file_actions_adddup2(&actions, awaited.get(), kAwaited);
    posix_spawn_file_actions_adddup2(&actions, ready.get(), kReady);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    const QList<QByteArray> texts{Paths::encode(start.helper), Paths::encode(start.installed),
                                  Paths::encode(start.fresh), Paths::encode(start.program),
                                  Paths::encode(start.note)};
    char* arguments[] = {const_cast<char*>(texts[0].constData()), const_cast<char*>(texts[1].constData()),
                         const_cast<char*>(texts[2].constData()), const_cast<char*>(texts[3].constData()),
                         const_cast<char*>(texts[4].constData()), nullptr};
    pid_t helper = 0;
    const int failed = ::posix_spawn(&helper, arguments[0], &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return Error::system(failed);
    // Only the helper holds the write end now: its end closes the pipe.
    ready = UniqueFd();
    writeEnd = UniqueFd();
    const bool isReady = readReady(readEnd.get());
    // The helper leaves this process's tree at once; what it started goes on alone.
    if (!isReady)
        ::kill(helper, SIGKILL);
    while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!isReady)
        return Error::message(QStringLiteral("Das Austauschprogramm meldete sich nicht."));
    return {};
}

} // namespace SwapHelper
