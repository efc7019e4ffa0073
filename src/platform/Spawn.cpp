#include "platform/Spawn.h"

#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/UniqueFd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace Spawn {

namespace {

// Everything the child needs, prepared before fork: after it only async-signal-safe
// calls are made.
struct Prepared {
    QByteArray program;
    QByteArrayList arguments;
    std::vector<char*> argv;
    QByteArray folder;
};

// The program's path: as given when it holds a "/", else the first executable file
// of that name in PATH.
QByteArray resolve(const QString& program)
{
    const QByteArray name = Paths::encode(program);
    if (name.contains('/'))
        return name;
    const char* path = std::getenv("PATH");
    const QByteArray search = path && *path ? QByteArray(path) : QByteArray("/usr/local/bin:/usr/bin:/bin");
    for (const QByteArray& folder : search.split(':')) {
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + name;
        if (::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

Prepared prepare(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    Prepared prepared;
    prepared.program = resolve(program);
    prepared.arguments.append(Paths::encode(program));
    for (const QString& argument : arguments)
        prepared.arguments.append(Paths::encode(argument));
    for (QByteArray& argument : prepared.arguments)
        prepared.argv.push_back(argument.data());
    prepared.argv.push_back(nullptr);
    if (!workingFolder.isEmpty())
        prepared.folder = Paths::encode(workingFolder);
    return prepared;
}

// In the child: the working folder, then the program. On failure the errno goes
// through the report pipe (closed on exec, so a successful start reports nothing).
[[noreturn]] void execute(const Prepared& prepared, int report)
{
    int error = 0;
    if (!prepared.folder.isEmpty() && ::chdir(prepared.folder.constData()) != 0)
        error = errno;
    if (!error) {
        ::execve(prepared.program.constData(), prepared.argv.data(), environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// The pipe through which the child reports why the program did not start; closed on
// exec, so a started program reports nothing.
bool openReportPipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Reads the child's report: 0 once the program runs, else why it does not.
int startError(UniqueFd& report)
{
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof error) ? error : 0;
}

void waitFor(pid_t pid, int* status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

Outcome outcomeOf(int status)
{
    if (WIFSIGNALED(status))
        return Outcome{WTERMSIG(status), true};
    return Outcome{WEXITSTATUS(status), false};
}

// What of the child's standard streams comes from /dev/null instead of from us.
enum class Silenced { nothing, input, all };

// Starts the child and returns once it runs the program (or why it could not).
Expected<pid_t> startChild(const Prepared& prepared, Silenced silenced)
{
    if (prepared.program.isEmpty())
        return Error::system(ENOENT);
    UniqueFd nothing;
    if (silenced != Silenced::nothing) {
        nothing.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!nothing)
            return Error::system(errno);
    }
    UniqueFd report;
    UniqueFd reportEnd;
    if (!openReportPipe(report, reportEnd))
        return Error::system(errno);
    const pid_t pid = ::fork();
    if (pid < 0)
        return Error::system(errno);
    if (pid == 0) {
        if (nothing)
            ::dup2(nothing.get(), 0);
        if (silenced == Silenced::all) {
            ::dup2(nothing.get(), 1);
            ::dup2(nothing.get(), 2);
        }
        execute(prepared, reportEnd.get());
    }
    reportEnd.reset();
    if (const int error = startError(report)) {
        int status = 0;
        waitFor(pid, &status);
        return Error::system(error);
    }
    return pid;
}

} // namespace

Expected<Outcome> run(const QString& program, const QStringList& arguments, const QString& workingFolder,
                      Output output)
{
    const Expected<pid_t> pid = startChild(prepare(program, arguments, workingFolder),
                                           output == Output::discard ? Silenced::all : Silenced::nothing);
    if (!pid)
        return pid.error();
    // Where the program waits is where the work of this thread waits.
    const RunningWork::Helping helping(*pid);
    int status = 0;
    waitFor(*pid, &status);
    return outcomeOf(status);
}

Expected<void> detached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    const Prepared prepared = prepare(program, arguments, workingFolder);
    if (prepared.program.isEmpty())
        return Error::system(ENOENT);
    UniqueFd report;
    UniqueFd reportEnd;
    if (!openReportPipe(report, reportEnd))
        return Error::system(errno);
    // Two forks: the program's parent exits at once, so init adopts the program and no
    // zombie of it is left here.
    const pid_t pid = ::fork();
    if (pid < 0)
        return Error::system(errno);
    if (pid == 0) {
        ::setsid();
        const pid_t program = ::fork();
        if (program == 0)
            execute(prepared, reportEnd.get());
        if (program < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(reportEnd.get(), &error, sizeof error);
        }
        ::_exit(0);
    }
    reportEnd.reset();
    const int error = startError(report);
    int status = 0;
    waitFor(pid, &status);
    if (error)
        return Error::system(error);
    return {};
}

Expected<void> watched(const QString& program, const QStringList& arguments, const QObject* context,
                       std::function<void(Outcome)> ended)
{
    const Expected<pid_t> pid = startChild(prepare(program, arguments, {}), Silenced::input);
    if (!pid)
        return pid.error();
    // A process descriptor turns readable when the program ends; the notifier then
    // reaps it. Without one (an old kernel) the end is not learnt and init reaps it
    // once this process has gone.
    const int pidFd = int(::syscall(SYS_pidfd_open, *pid, 0));
    if (pidFd < 0)
        return {};
    // The application object owns the watch, so none outlives it.
    auto* notifier = new QSocketNotifier(pidFd, QSocketNotifier::Read, QCoreApplication::instance());
    notifier->setObjectName(QString::fromLatin1(kWatchName));
    QObject::connect(notifier, &QObject::destroyed, [pidFd] { ::close(pidFd); });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, pid = *pid, guard = QPointer<const QObject>(context),
                      bound = context != nullptr, ended = std::move(ended)] {
                         int status = 0;
                         if (::waitpid(pid, &status, WNOHANG) == 0)
                             return;
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         if (ended && (!bound || guard))
                             ended(outcomeOf(status));
                     });
    return {};
}

} // namespace Spawn
