#include "BenchSupport.h"

#include "core/BrowserModel.h"
#include "platform/FileTree.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QProcess>

#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

namespace Bench {

void await(const QFuture<void>& future)
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!watcher.isFinished())
        loop.exec();
}

namespace {

// Writes the files a generator just made back to the disk, before anything is timed:
// the kernel's write-back ran beside the first runs and slowed whichever side went first.
void writeBack()
{
    ::sync();
}

// The folders uniqueFolder() made, removed when the program ends.
struct OwnFolders {
    QMutex lock;
    QStringList paths;
};

// Kept to the very end: the run's end at exit needs it after static objects are gone.
OwnFolders& ownFolders()
{
    static OwnFolders* folders = new OwnFolders;
    return *folders;
}

// ---- What a run starts ends with it ----------------------------------------------------
//
// A benchmark starts programs, and they start others in turn: a virtual X server, a
// session bus and the desktop's services it starts on request, among them gvfs's FUSE
// daemon, which mounts a folder in the run's home. Whichever way the run ends (main
// returns, a library calls exit(), a signal asks it to stop), what it started is ended,
// what was mounted below its folders is unmounted, and then its folders are removed.
// The run is the subreaper of everything it starts, so no process escapes by leaving its
// parent.

// The parent of each process of the machine that still runs (zombies left out).
QHash<pid_t, pid_t> runningParents()
{
    QHash<pid_t, pid_t> parents;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return parents;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[512];
        const ssize_t length = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (length <= 0)
            continue;
        text[length] = '\0';
        // "pid (name) state ppid …"; the name may hold blanks and parentheses.
        const char* afterName = std::strrchr(text, ')');
        char state = 0;
        long parent = 0;
        if (afterName && std::sscanf(afterName + 1, " %c %ld", &state, &parent) == 2 && state != 'Z')
            parents.insert(pid_t(pid), pid_t(parent));
    }
    ::closedir(proc);
    return parents;
}

// The processes below this one that still run.
QList<pid_t> runningDescendants()
{
    const QHash<pid_t, pid_t> parents = runningParents();
    QSet<pid_t> below{::getpid()};
    QList<pid_t> found;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (!below.contains(it.key()) && below.contains(it.value())) {
                below.insert(it.key());
                found.append(it.key());
                grew = true;
            }
        }
    }
    return found;
}

// Sends the signal to the processes, then waits up to rounds × 50 ms for them to end,
// reaping the children among them; returns those still running.
QList<pid_t> signalAndWait(const QList<pid_t>& processes, int signal, int rounds)
{
    for (const pid_t pid : processes)
        ::kill(pid, signal);
    QList<pid_t> left = processes;
    for (int wait = 0; wait < rounds && !left.isEmpty(); ++wait) {
        ::usleep(50'000);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        left = runningDescendants();
    }
    return left;
}

// Asks every process below this one to end, gives them five seconds (a FUSE daemon
// unmounts its folder on the way out), then ends the rest. Returns how many there were.
qsizetype endDescendants()
{
    const QList<pid_t> running = runningDescendants();
    signalAndWait(signalAndWait(running, SIGTERM, 100), SIGKILL, 40);
    return running.size();
}

// Detaches every file system mounted below the folders, the deepest first; as another
// user than root through fusermount, which unmounts the user's own FUSE mounts.
qsizetype unmountBelow(const QStringList& folders)
{
    QStringList points;
    for (const MountTable::Mount& mount : MountTable::read()) {
        for (const QString& folder : folders) {
            if (Paths::isInside(mount.path, folder, /*orSame=*/true) && !points.contains(mount.path))
                points.append(mount.path);
        }
    }
    std::sort(points.begin(), points.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& point : std::as_const(points)) {
        const QByteArray encoded = Paths::encode(point);
        if (::umount2(encoded.constData(), MNT_DETACH) == 0)
            continue;
        for (const char* tool : {"fusermount3", "fusermount"}) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::execlp(tool, tool, "-u", "-z", encoded.constData(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                break;
        }
    }
    return points.size();
}

void endRun()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const qsizetype ended = endDescendants();
        OwnFolders& folders = ownFolders();
        QMutexLocker locker(&folders.lock);
        const qsizetype unmounted = unmountBelow(folders.paths);
        for (const QString& path : std::as_const(folders.paths))
            (void)FileTree::remove(path, FileTree::Removal::makeWritable);
        if (ended > 0 || unmounted > 0)
            std::fprintf(stderr, "ended %lld processes this run had left running, unmounted %lld file systems below its folders\n",
                         static_cast<long long>(ended), static_cast<long long>(unmounted));
        folders.paths.clear();
    });
}

int stopSignals[2] = {-1, -1};

void onStopSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(stopSignals[1], &number, 1);
}

// From the first folder, program or server on: becomes the subreaper of what it starts,
// and ends it all at exit or when SIGINT, SIGTERM or SIGHUP asks it to stop (a thread of
// its own does the work, outside the signal handler), then exits with 128 + the signal.
void guardRun()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::atexit(endRun);
        if (::pipe2(stopSignals, O_CLOEXEC) != 0)
            return;
        std::thread([] {
            unsigned char number = 0;
            while (::read(stopSignals[0], &number, 1) != 1) {
            }
            std::fprintf(stderr, "stopped by signal %d: the run ends early, without results\n", int(number));
            std::fflush(stdout);
            endRun();
            ::_exit(128 + number);
        }).detach();
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    });
}

std::atomic<int> failures{0};
std::atomic<int> failuresReported{0};

} // namespace

QString uniqueFolder(const QString& base)
{
    QDir().mkpath(base);
    QByteArray pattern = Paths::encode(base + QStringLiteral("/orvalis-bench-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a folder below %s: %s\n", qPrintable(base), std::strerror(errno));
        std::exit(1);
    }
    const QString path = Paths::decode(pattern);
    guardRun();
    OwnFolders& folders = ownFolders();
    QMutexLocker locker(&folders.lock);
    folders.paths.append(path);
    return path;
}

QString scratchFolder(const QString& name)
{
    static const QString own = [] {
        QString base = qEnvironmentVariable("ORVALIS_BENCH_TMP");
        if (base.isEmpty())
            base = QDir::tempPath();
        return uniqueFolder(base);
    }();
    const QString path = own + u'/' + name;
    QDir().mkpath(path);
    return path;
}

void useOwnHome()
{
    if (qEnvironmentVariableIsEmpty("XAUTHORITY") && !qEnvironmentVariableIsEmpty("HOME"))
        qputenv("XAUTHORITY", qgetenv("HOME") + "/.Xauthority");
    const QString home = scratchFolder(QStringLiteral("home"));
    qputenv("HOME", Paths::encode(home));
    qputenv("XDG_CONFIG_HOME", Paths::encode(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", Paths::encode(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", Paths::encode(home + QStringLiteral("/.cache")));
}

void failed(const QString& what)
{
    failures.fetch_add(1);
    std::printf("FAILED: %s\n", qPrintable(what));
    std::fflush(stdout);
}

int exitStatus()
{
    return failures.load() > 0 ? 1 : 0;
}

void generateFolder(const QString& folder, int count)
{
    static const QStringList extensions = {QStringLiteral("txt"), QStringLiteral("pdf"), QStringLiteral("jpg"),
                                           QStringLiteral("png"), QStringLiteral("mp3"), QStringLiteral("zip"),
                                           QStringLiteral("docx"), QStringLiteral("cpp"), QStringLiteral("tar.gz")};
    QDir().mkpath(folder);
    if (QDir(folder).count() >= uint(count))
        return;
    std::printf("generating %d files in %s …\n", count, qPrintable(folder));
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/Datei %2.%3").arg(folder).arg(i).arg(extensions.at(i % extensions.size()));
        writeFile(Paths::encode(path), QByteArrayView("xxxxxx", i % 7));
        if (i % 10 == 0)
            (void)TagAttribute::write(path, {QStringLiteral("Rot")});
    }
    writeBack();
}

double bestOf(int runs, const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

bool runTool(const QString& program, const QStringList& arguments, Exit accepted)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1)) {
        failed(program + QStringLiteral(" did not run: ") + process.errorString());
        return false;
    }
    const int code = process.exitCode();
    const bool worked = process.exitStatus() == QProcess::NormalExit
        && (code == 0 || (accepted == Exit::zeroOrOne && code == 1) || accepted == Exit::any);
    if (!worked) {
        failed(process.exitStatus() == QProcess::NormalExit ? program + QStringLiteral(" exited with %1").arg(code)
                                                             : program + QStringLiteral(" crashed"));
    }
    return worked;
}

void generateTree(const QString& root, int files, const std::function<void(const QByteArray& path, int n)>& makeFile)
{
    const QString done = root + QStringLiteral("/.fertig");
    if (QFile::exists(done))
        return;
    std::printf("generating %d files in %s …\n", files, qPrintable(root));
    std::fflush(stdout);
    constexpr int perLeaf = 100;
    for (int leaf = 0; leaf * perLeaf < files; ++leaf) {
        const QString folder = QStringLiteral("%1/Ordner %2/Unterordner %3/Teil %4")
                                   .arg(root)
                                   .arg(leaf / 100)
                                   .arg(leaf / 10 % 10)
                                   .arg(leaf % 10);
        QDir().mkpath(folder);
        for (int i = 0; i < perLeaf && leaf * perLeaf + i < files; ++i)
            makeFile(Paths::encode(QStringLiteral("%1/Datei %2").arg(folder).arg(i)), leaf * perLeaf + i);
    }
    QFile(done).open(QIODevice::WriteOnly);
    writeBack();
}

QByteArray seededContent(quint64 seed, qint64 size)
{
    // xorshift64, eight bytes a step.
    QByteArray data(size, Qt::Uninitialized);
    quint64 state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    for (qint64 i = 0; i < size; ++i) {
        if ((i & 7) == 0) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
        }
        bytes[i] = static_cast<unsigned char>(state >> ((i & 7) * 8));
    }
    return data;
}

void writeFile(const QByteArray& encodedPath, QByteArrayView data)
{
    const int fd = ::open(encodedPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, data.data(), size_t(data.size())) != data.size())
        failed(QStringLiteral("writing %1: %2").arg(Paths::decode(encodedPath), QString::fromLocal8Bit(std::strerror(errno))));
    if (fd >= 0)
        ::close(fd);
}

void report(const QString& what, double oursMs, const QString& tool, double theirsMs)
{
    const int failedRuns = failures.load() - failuresReported.load();
    // A measure whose runs all failed keeps the start value of its best time.
    const auto isTime = [](double ms) { return std::isfinite(ms) && ms > 0 && ms < 1e299; };
    if (failedRuns > 0 || !isTime(oursMs) || !isTime(theirsMs)) {
        if (failedRuns == 0)
            failures.fetch_add(1); // no time is a failure too
        failuresReported.store(failures.load());
        std::printf("%s: FAILED against %s (%d failed runs), no ratio\n", qPrintable(what), qPrintable(tool),
                    std::max(failedRuns, 1));
        std::fflush(stdout);
        return;
    }
    std::printf("%s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", qPrintable(what), oursMs, qPrintable(tool), theirsMs,
                theirsMs > 0 ? oursMs / theirsMs : 0.0);
    std::fflush(stdout);
}

void checkFound(const QString& what, qint64 found, std::optional<qint64> expected)
{
    const bool right = expected ? found == *expected : found > 0;
    if (right) {
        std::printf("%s: %lld\n", qPrintable(what), static_cast<long long>(found));
        std::fflush(stdout);
        return;
    }
    failed(expected ? QStringLiteral("%1: %2 instead of %3, so the time measures nothing").arg(what).arg(found).arg(*expected)
                    : QStringLiteral("%1: none, so the time measures nothing").arg(what));
}

void generateMaildir(const QString& inbox, int count,
                     const std::function<QByteArray(int n, const QDateTime& received)>& mail)
{
    const QString done = inbox + QStringLiteral("/../../../.fertig");
    if (QFile::exists(done))
        return;
    std::printf("generating %d mails in %s …\n", count, qPrintable(inbox));
    std::fflush(stdout);
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(inbox + u'/' + QLatin1StringView(sub));
    const QDateTime now = QDateTime::currentDateTime();
    for (int n = 0; n < count; ++n) {
        const QDateTime received = now.addSecs(-qint64(n) * 80 * 86400 / count - 60);
        const QString name = QStringLiteral("%1/cur/%2.M%3P4242.bench,U=%3:2,S")
                                 .arg(inbox)
                                 .arg(received.toSecsSinceEpoch())
                                 .arg(n);
        writeFile(Paths::encode(name), mail(n, received));
    }
    QFile(done).open(QIODevice::WriteOnly);
    writeBack();
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

namespace {

// The time the calling thread has waited for a processor while ready to run, in
// milliseconds, as the scheduler counts it (the second field of its schedstat).
double threadQueuedMs()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().split(' ').value(1).toDouble() / 1e6;
}

} // namespace

StallMeter::StallMeter()
{
    m_ticker.setInterval(5);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
}

void StallMeter::start()
{
    longestGap = 0;
    longestWork = 0;
    longestWait = 0;
    m_sinceTick.start();
    m_cpuAtTick = threadCpuMs();
    m_queuedAtTick = threadQueuedMs();
    m_ticker.start();
}

void StallMeter::tick()
{
    const qint64 gap = m_sinceTick.restart();
    longestGap = std::max(longestGap, gap);
    const double cpu = threadCpuMs();
    const double queued = threadQueuedMs();
    longestWork = std::max(longestWork, cpu - m_cpuAtTick);
    longestWait = std::max(longestWait, double(gap) - (cpu - m_cpuAtTick) - (queued - m_queuedAtTick));
    m_cpuAtTick = cpu;
    m_queuedAtTick = queued;
}

void StallMeter::stop()
{
    tick();
    m_ticker.stop();
}

BusyCores::BusyCores(int count)
{
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only spinning here: nothing of the parent's libraries runs in the child,
            // which ends with the benchmark however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() == 1)
                ::_exit(0);
            volatile unsigned long n = 0;
            for (;;)
                n = n + 1;
        }
        if (pid > 0)
            m_pids.append(pid);
    }
}

BusyCores::~BusyCores()
{
    for (const int pid : std::as_const(m_pids)) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

double loadAverage()
{
    double loads[1] = {0};
    return ::getloadavg(loads, 1) == 1 ? loads[0] : 0;
}

namespace {

std::unique_ptr<QProcess> startVirtualDisplay()
{
    for (int number = 90; number < 120; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        guardRun();
        auto server = std::make_unique<QProcess>();
        server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->setStandardOutputFile(QProcess::nullDevice());
        server->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server->waitForStarted(5000))
            return nullptr;
        // The server is up once its socket exists; it gives up by itself when it cannot start.
        for (int wait = 0; wait < 100 && !QFile::exists(socket); ++wait) {
            if (server->waitForFinished(100))
                break;
        }
        if (!QFile::exists(socket))
            continue;
        qputenv("DISPLAY", QStringLiteral(":%1").arg(number).toUtf8());
        return server;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<QProcess> useXDisplay()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    std::unique_ptr<QProcess> server = startVirtualDisplay();
    if (!server) {
        std::fprintf(stderr, "no display, and no virtual X server (Xvfb) could be started\n");
        std::exit(1);
    }
    return server;
}

WindowProgram::WindowProgram() = default;

WindowProgram::~WindowProgram()
{
    stop();
}

bool WindowProgram::start(const QString& program, const QStringList& arguments, bool withOwnBus)
{
    stop();
    guardRun();
    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // Should this run die without ending it, it ends too, and the helpers of a bus
    // with it.
    m_process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_process->setWorkingDirectory(QDir::homePath());
    const QString bus = withOwnBus ? QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")) : QString();
    if (bus.isEmpty())
        m_process->start(program, arguments);
    else
        m_process->start(bus, QStringList{QStringLiteral("--"), program} + arguments);
    return m_process->waitForStarted(10000);
}

bool WindowProgram::hasEnded(int ms)
{
    return !m_process || m_process->state() == QProcess::NotRunning || m_process->waitForFinished(ms);
}

void WindowProgram::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning && m_process->processId() > 0) {
        const pid_t group = pid_t(m_process->processId());
        ::kill(-group, SIGTERM);
        if (!m_process->waitForFinished(5000))
            ::kill(-group, SIGKILL);
        m_process->waitForFinished(5000);
        // Helpers of the group that outlive their parent go too.
        ::kill(-group, SIGKILL);
    }
    m_process.reset();
}

std::unique_ptr<WindowProgram> startSessionBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return nullptr;
    const QString socket = scratchFolder(QStringLiteral("bus")) + QStringLiteral("/socket");
    auto bus = std::make_unique<WindowProgram>();
    if (!bus->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--address=unix:path=") + socket}))
        return nullptr;
    for (int wait = 0; wait < 100 && !QFile::exists(socket); ++wait) {
        if (bus->hasEnded(50))
            return nullptr;
    }
    if (!QFile::exists(socket))
        return nullptr;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Paths::encode(socket));
    return bus;
}

void prepareWindowApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("orvalis-bench"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

int entryCount(int argc, char* argv[])
{
    return argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
}

QString listingFolder(int count)
{
    const QString folder = scratchFolder(QStringLiteral("listing-%1").arg(count));
    generateFolder(folder, count);
    return folder;
}

void waitLoaded(BrowserModel& pane)
{
    if (!pane.loading())
        return;
    QEventLoop loop;
    QObject::connect(&pane, &BrowserModel::folderLoaded, &loop, &QEventLoop::quit);
    loop.exec();
}

void settle()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace Bench
