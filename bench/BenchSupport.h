#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QByteArrayView>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

// Small helpers shared by the benchmarks.
class BrowserModel;

namespace Bench {

// A folder of this run's own, made with a unique name ("orvalis-bench-" and six
// characters) below base and removed with everything in it when the program ends, so
// that runs side by side never touch each other's files.
//
// What a run starts ends with it, however it ends (main returns, a library calls
// exit(), SIGINT, SIGTERM or SIGHUP): from its first folder, program or X server on,
// the run is the subreaper of every process it starts, and at its end it ends those
// still running (a virtual X server, a session bus and the desktop's services the bus
// started), unmounts what they mounted below its folders (gvfs's FUSE folder in its
// home), then removes its folders. A signal ends the run with 128 + its number.
QString uniqueFolder(const QString& base);

// Points HOME and the XDG folders for settings, data and caches into this run's own
// folder, so that the settings and records the program writes stay out of the user's
// home; a display's authority stays where it was. Called before the application object.
void useOwnHome();

// For the benchmarks that show the window: names the application as the window
// benchmarks do and makes German the default locale, as on the user's desktop.
void prepareWindowApplication();

// How many entries a window benchmark lists: its first argument, 100,000 without one.
int entryCount(int argc, char* argv[]);
// This run's folder of count generated files ("listing-N"), made here.
QString listingFolder(int count);

// A scratch folder called name in this run's own folder on disk (uniqueFolder() below
// ORVALIS_BENCH_TMP, or the system temporary folder when that is not set).
QString scratchFolder(const QString& name);

// Fills a folder with count files "Datei <n>.<ext>" of 0 to 6 bytes, every tenth
// tagged "Rot"; a folder that already holds that many entries is left as it is.
void generateFolder(const QString& folder, int count);

// Best wall time in milliseconds of several runs of work.
double bestOf(int runs, const std::function<void()>& work);

// The exit statuses of a tool that mean its run did the work.
enum class Exit {
    zero,      // 0 only
    zeroOrOne, // 1 too: "not everything matched" (getfattr on files without the attribute)
    any,       // any status: refusing a damaged file is an answer too; only a crash fails
};

// Runs a standard tool with its output discarded; false when it fails to start, crashes
// or exits with a status accepted does not take. A failed run is printed and counted
// (failed()).
bool runTool(const QString& program, const QStringList& arguments, Exit accepted = Exit::zero);

// Prints that a run failed and counts it: the next report() gives no ratio, and
// exitStatus() is 1.
void failed(const QString& what);

// 0 when every run worked, else 1: what main returns.
int exitStatus();

// Fills root once with a tree of `files` files, 100 per leaf folder, three folder levels
// deep ("Ordner 0/Unterordner 0/Teil 0/Datei 0"); makeFile(path, n) writes the n-th
// file. A marker file keeps later runs from generating it again.
void generateTree(const QString& root, int files, const std::function<void(const QByteArray& path, int n)>& makeFile);

// size bytes that are a pure function of seed, so a copy of a file is written from the
// same seed and files of other seeds differ from their first bytes on.
QByteArray seededContent(quint64 seed, qint64 size);

// Creates or empties the file at the encoded path and writes data to it; a failure
// counts as a failed run (failed()).
void writeFile(const QByteArray& encodedPath, QByteArrayView data = {});

// Fills the Maildir folder inbox once with count mails received over the last 80 days,
// newest first; mail(n, received) writes the n-th. A marker file next to the Maildir's
// parent keeps later runs from writing them again.
void generateMaildir(const QString& inbox, int count,
                     const std::function<QByteArray(int n, const QDateTime& received)>& mail);

// Prints what the timed work found ("entries read: 100000"). When it is not what the
// generated data holds (expected), or without an expected count nothing at all, the
// time measures no work: it says so and counts a failed run, so the next report() gives
// no ratio.
void checkFound(const QString& what, qint64 found, std::optional<qint64> expected = std::nullopt);

// Prints one comparison line and the ratio (ours / theirs); when a run failed since the
// last report, or either time is no time (not finite, or not above 0), it says the
// measure failed instead and gives no ratio.
void report(const QString& what, double oursMs, const QString& tool, double theirsMs);

// Answers events on the calling thread until the future has finished.
void await(const QFuture<void>& future);

// Processor time in milliseconds of the calling thread, and of the whole process.
double threadCpuMs();
double processCpuMs();

// A 5 ms timer on the main thread: the largest gap between its ticks, and the most
// processor time the main thread itself used within one gap (a loaded machine
// stretches the first, only our own work the second). Beside them, the most time
// within one gap that the main thread waited neither on its own work nor for a
// processor (the kernel's count of its time waiting to run): waiting on a lock, a
// semaphore or another thread, or for the timer itself (its 5 ms).
class StallMeter {
public:
    StallMeter();
    // Starts measuring anew.
    void start();
    // Counts the gap up to now (a call that blocks the main thread, measured right after it).
    void tick();
    // Counts the gap up to now and stops.
    void stop();

    qint64 longestGap = 0;
    double longestWork = 0;
    double longestWait = 0;

private:
    QElapsedTimer m_sinceTick;
    double m_cpuAtTick = 0;
    double m_queuedAtTick = 0;
    QTimer m_ticker;
};

// Keeps count processors busy while it lives, as other work on the machine would:
// that many processes of its own that only spin, ended when it goes.
class BusyCores {
public:
    explicit BusyCores(int count);
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    QList<int> m_pids;
};

// The machine's load average over the last minute.
double loadAverage();
// The X display for a benchmark that needs a real one: the display set, or where none is
// set a virtual X server of this run's own (Xvfb, 1600×1000, local socket only) on the
// first free display number from 90, which DISPLAY then names; Qt is told to use X.
// Returns the server, stopped when the returned process goes (null for the display set);
// ends the program, saying so, when there is neither.
std::unique_ptr<QProcess> useXDisplay();

// A program with windows, ours or a peer, run in a process group of its own, so that
// stopping it also stops the helpers it started. It starts in the home folder; its output
// is discarded.
class WindowProgram {
public:
    WindowProgram();
    ~WindowProgram(); // stops it
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Starts program with arguments; withOwnBus runs it under a session bus of its own
    // (dbus-run-session), for programs that quit without one.
    bool start(const QString& program, const QStringList& arguments, bool withOwnBus = false);
    // True once the program has ended; waits up to ms for it.
    bool hasEnded(int ms = 0);
    // Asks the whole process group to end, then ends it.
    void stop();

private:
    std::unique_ptr<QProcess> m_process;
};

// A session bus for the programs this run starts (DBUS_SESSION_BUS_ADDRESS is set to
// it), so that every program finds the same one and no program's start pays for its
// own; ended when the returned program goes. Null when dbus-daemon cannot run.
std::unique_ptr<WindowProgram> startSessionBus();

// Runs the event loop until the pane has taken over its folder's listing.
void waitLoaded(BrowserModel& pane);
// Lets the event loop finish what is queued, paints included.
void settle();

} // namespace Bench
