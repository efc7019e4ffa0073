#include "platform/Spawn.h"

#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/UniqueFd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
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
    QByteArrayList environment;
    std::vector<char*> envp; // empty: this process's own environment
    // Standard input, output and error (kNullDevice, kInherited or a descriptor).
    int streams[3] = {kInherited, kInherited, kInherited};
    int nullDevice = -1;
    // The process whose end ends the program; 0 for one that outlives it.
    pid_t boundTo = 0;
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

void prepare(Prepared& prepared, const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    prepared.program = resolve(program);
    prepared.arguments.append(Paths::encode(program));
    for (const QString& argument : arguments)
        prepared.arguments.append(Paths::encode(argument));
    for (QByteArray& argument : prepared.arguments)
        prepared.argv.push_back(argument.data());
    prepared.argv.push_back(nullptr);
    if (!workingFolder.isEmpty())
        prepared.folder = Paths::encode(workingFolder);
}

// In the child: its end tied to this process's, its signals as a fresh program has
// them, its streams, the working folder, then the program. On failure the errno goes
// through the report pipe (closed on exec, so a successful start reports nothing).
[[noreturn]] void execute(const Prepared& prepared, int report)
{
    int error = 0;
    if (prepared.boundTo != 0) {
        // Killed by the kernel once the thread that forked it ends, which lives as long
        // as the process; a process already gone by now has missed it: nothing runs.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            error = errno;
        else if (::getppid() != prepared.boundTo)
            ::_exit(127);
        if (!error && ::setpgid(0, 0) != 0)
            error = errno;
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            ::sigaction(signal, &standard, nullptr);
    }
    for (int stream = 0; stream < 3 && !error; ++stream) {
        int from = prepared.streams[stream];
        if (from == kInherited)
            continue;
        if (from == kNullDevice)
            from = prepared.nullDevice;
        // The descriptor in its place already only has to stay open across the exec.
        if (from == stream ? ::fcntl(stream, F_SETFD, 0) != 0 : ::dup2(from, stream) < 0)
            error = errno;
    }
    if (!error && !prepared.folder.isEmpty() && ::chdir(prepared.folder.constData()) != 0)
        error = errno;
    if (!error) {
        ::execve(prepared.program.constData(), prepared.argv.data(),
                 prepared.envp.empty() ? environ : const_cast<char**>(prepared.envp.data()));
        error = errno;
    }
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// The thread that forks every program that ends with this process. The kernel ends
// such a program (PR_SET_PDEATHSIG) when the thread that forked it ends, not when the
// process ends, and a pool's thread ends once idle while what it started may still
// run: so none of them forks it. This thread lives as long as the process.
class Forker final {
public:
    static Forker& shared()
    {
        // Never destroyed: its thread must outlast everything that starts a program.
        static Forker* const forker = new Forker;
        return *forker;
    }

    // The child's id, or -1 with the errno in error. The child runs execute().
    pid_t fork(const Prepared& prepared, int report, int& error)
    {
        Job job{&prepared, report};
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(&job);
        m_wake.notify_one();
        m_done.wait(lock, [&job] { return job.done; });
        error = job.error;
        return job.pid;
    }

private:
    struct Job {
        const Prepared* prepared = nullptr;
        int report = -1;
        pid_t pid = -1;
        int error = 0;
        bool done = false;
    };

    Forker()
    {
        // Signals go to the other threads: this one only forks, and its children set
        // their own.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread([this] { serve(); }).detach();
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void serve()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            Job* job = m_jobs.front();
            m_jobs.pop_front();
            lock.unlock();
            const pid_t pid = ::fork();
            if (pid == 0)
                execute(*job->prepared, job->report);
            const int error = pid < 0 ? errno : 0;
            lock.lock();
            job->pid = pid;
            job->error = error;
            job->done = true;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job*> m_jobs;
};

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

// How long the child may live.
enum class Life { endsWithUs, outlivesUs };

// Starts the child and returns once it runs the program (or why it could not).
Expected<pid_t> startChild(Prepared& prepared, Life life)
{
    if (prepared.program.isEmpty())
        return Error::system(ENOENT);
    UniqueFd nothing;
    if (std::count(std::cbegin(prepared.streams), std::cend(prepared.streams), kNullDevice) > 0) {
        nothing.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!nothing)
            return Error::system(errno);
        prepared.nullDevice = nothing.get();
    }
    UniqueFd report;
    UniqueFd reportEnd;
    if (!openReportPipe(report, reportEnd))
        return Error::system(errno);
    pid_t pid = -1;
    int error = 0;
    if (life == Life::endsWithUs) {
        prepared.boundTo = ::getpid();
        pid = Forker::shared().fork(prepared, reportEnd.get(), error);
    } else {
        pid = ::fork();
        if (pid == 0)
            execute(prepared, reportEnd.get());
        error = errno;
    }
    if (pid < 0)
        return Error::system(error);
    reportEnd.reset();
    if (const int failed = startError(report)) {
        int status = 0;
        waitFor(pid, &status);
        return Error::system(failed);
    }
    return pid;
}

} // namespace

Expected<pid_t> start(const QString& program, const QStringList& arguments, const Setup& setup)
{
    Prepared prepared;
    prepare(prepared, program, arguments, setup.workingFolder);
    prepared.streams[0] = setup.input;
    prepared.streams[1] = setup.output;
    prepared.streams[2] = setup.error;
    prepared.environment = setup.environment;
    for (QByteArray& entry : prepared.environment)
        prepared.envp.push_back(entry.data());
    if (!prepared.envp.empty())
        prepared.envp.push_back(nullptr);
    return startChild(prepared, Life::endsWithUs);
}

Expected<Outcome> run(const QString& program, const QStringList& arguments, const QString& workingFolder,
                      Output output)
{
    const int stream = output == Output::discard ? kNullDevice : kInherited;
    const Expected<pid_t> pid = start(program, arguments, {workingFolder, stream, stream, stream, {}});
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
    Prepared prepared;
    prepare(prepared, program, arguments, workingFolder);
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
    Prepared prepared;
    prepare(prepared, program, arguments, {});
    prepared.streams[0] = kNullDevice;
    const Expected<pid_t> pid = startChild(prepared, Life::outlivesUs);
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
