// Starting the program, and opening a 100,000-entry folder, on a real X server, beside
// Dolphin and pcmanfm-qt where they are installed. Every program runs in the same
// temporary home (the same folders and files, each program's settings past its
// first-run questions), on the same session bus and display, and is measured from
// outside in the same way:
//
// - warm start: from starting the program to its first painted window, that is, its
//   window mapped and at least half of what it covers on the screen drawn over (a Qt
//   window leaves the screen as it was until its first paint); one start of each first,
//   not counted, then five rounds, each program once a round; the median;
// - the stall just after: over the first second after that paint, the longest wait for
//   the window's answer to the X liveness ping (_NET_WM_PING), which a program answers
//   from its event loop;
// - Return on a 100,000-entry folder: each program shows the folder that holds it, with
//   the pointer over its list and the keyboard given to its window; typing "v" selects
//   the folder, Return opens it; timed from Return until
//   rows stand in the middle of the list (three or more lines of the screen there carry
//   text or icons), with the longest ping wait from Return until the window answers
//   every ping within 10 ms for 2 s.
//
// Without a display it starts its own virtual X server (Xvfb) for the run.
#include "BenchSupport.h"
#include "XWheelProbe.h"

#include "core/Edition.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kOpenRounds = 3;
constexpr int kEntries = 100000;
// Ours against each peer: the lines.
constexpr double kStartLineDolphin = 0.4;
constexpr double kStartLinePcmanfm = 0.7;
constexpr double kStallLinePcmanfm = 1.0;
constexpr double kOpenLineDolphin = 0.1;
constexpr double kOpenStallLineMs = 16;

struct Program {
    QString name;        // as printed
    QString path;        // the executable
    QString windowClass; // its windows' WM_CLASS
    bool ours = false;
    double listFrom = 0.22; // where its list begins, past its side pane, as a share of its window's width
};

using Clock = QElapsedTimer;

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString homeFolder()
{
    return QDir::homePath();
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        Bench::failed(QStringLiteral("cannot write %1").arg(path));
}

// The same home for every program: standard folders with a few files each, and each
// program's settings past its first-run questions (and pcmanfm-qt's window at the size of
// ours, in its details view, as in the wheel benchmark; Dolphin keeps its own size).
void prepareHome()
{
    const QString home = homeFolder();
    const char* folders[] = {"Schreibtisch", "Dokumente", "Downloads", "Bilder", "Musik", "Videos", "Vorlagen",
                             "Öffentlich"};
    for (const char* folder : folders) {
        for (int i = 0; i < 12; ++i)
            writeText(QStringLiteral("%1/%2/Notiz %3.txt").arg(home, QString::fromUtf8(folder)).arg(i), "Notiz\n");
    }
    for (int i = 0; i < 10; ++i)
        writeText(QStringLiteral("%1/Liste %2.txt").arg(home).arg(i), "Liste\n");
    writeText(QStringLiteral("%1/.config/%2/settings.json").arg(home, Edition::appName()), "{\"onboardingDone\": true}\n");
    writeText(home + QStringLiteral("/.config/pcmanfm-qt/default/settings.conf"),
              "[FolderView]\nMode=detailed\nShowHidden=false\n\n[Window]\nRememberWindowSize=true\n"
              "LastWindowWidth=1400\nLastWindowHeight=860\n\n[Thumbnail]\nShowThumbnails=false\n");
}

// Our program opens the folder given as the window it restores at start.
void restoreOursIn(const QString& folder)
{
    QJsonObject tab;
    tab.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    tab.insert(QStringLiteral("path"), folder);
    writeText(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvalis/Fenster.json"),
              QJsonDocument(QJsonArray{QJsonArray{tab}}).toJson(QJsonDocument::Compact));
}

bool startIn(Bench::WindowProgram& process, const Program& program, const QString& folder)
{
    if (program.ours) {
        if (!folder.isEmpty())
            restoreOursIn(folder);
        return process.start(program.path, {});
    }
    return process.start(program.path, folder.isEmpty() ? QStringList{} : QStringList{folder});
}

// Waits until no window of the program is on the screen any more.
void waitGone(XWheelProbe& probe, const Program& program)
{
    for (int wait = 0; wait < 200 && probe.findWindow(program.windowClass); ++wait)
        QThread::msleep(10);
}

// Whether at least half of the sampled lines' pixels in the window's place differ from
// what the screen showed there before the program started.
bool painted(XWheelProbe& probe, const QRect& frame, const std::vector<quint32>& before, int screenWidth)
{
    constexpr int kLines = 8;
    qint64 differing = 0, sampled = 0;
    for (int line = 0; line < kLines; ++line) {
        const int y = frame.y() + int(frame.height() * (line + 0.5) / kLines);
        const std::vector<quint32> now = probe.screenPixels(QRect(frame.x(), y, frame.width(), 1));
        if (now.empty())
            return false;
        for (int x = 0; x < frame.width(); ++x) {
            const size_t at = size_t(y) * size_t(screenWidth) + size_t(frame.x() + x);
            differing += at < before.size() && before[at] != now[size_t(x)];
            ++sampled;
        }
    }
    return sampled > 0 && differing * 2 >= sampled;
}

struct Start {
    double paintedMs = std::nan("");
    double stallMs = std::nan("");
};

// One start of the program in the home folder: the time to its first painted window,
// then the longest ping wait over the first second after it.
Start measureStart(XWheelProbe& probe, const Program& program, const QSize& screen)
{
    Start result;
    waitGone(probe, program);
    const std::vector<quint32> before = probe.screenPixels(QRect(QPoint(0, 0), screen));
    Bench::WindowProgram process;
    Clock clock;
    clock.start();
    if (!startIn(process, program, {})) {
        Bench::failed(program.name + QStringLiteral(" did not start"));
        return result;
    }
    unsigned long window = 0;
    while (clock.elapsed() < 60000 && !process.hasEnded()) {
        if (!window)
            window = probe.findWindow(program.windowClass);
        const QRect frame = probe.frame(window);
        if (!frame.isEmpty() && painted(probe, frame, before, screen.width())) {
            result.paintedMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(1000);
    }
    if (std::isnan(result.paintedMs)) {
        Bench::failed(program.name + QStringLiteral(": no painted window within a minute"));
        return result;
    }
    const XWheelProbe::Stall stall = probe.pingUntil(window, [](double elapsedMs, double) { return elapsedMs >= 1000; });
    result.stallMs = stall.longestWaitMs;
    return result;
}

// Lines of the strip that show something: a few pixels or more off the line's commonest
// colour (a row's background, alternating or selected, is one colour across the line;
// a column's rule is a pixel or two). Returns the number of runs of such lines.
int inkedBands(const std::vector<quint32>& pixels, int width)
{
    if (width <= 0)
        return 0;
    int bands = 0;
    bool inBand = false;
    std::vector<quint32> line(static_cast<size_t>(width));
    for (size_t start = 0; start + size_t(width) <= pixels.size(); start += size_t(width)) {
        std::copy(pixels.begin() + qsizetype(start), pixels.begin() + qsizetype(start + size_t(width)), line.begin());
        std::sort(line.begin(), line.end());
        size_t commonest = 0;
        for (size_t i = 0; i < line.size();) {
            size_t j = i;
            while (j < line.size() && line[j] == line[i])
                ++j;
            commonest = std::max(commonest, j - i);
            i = j;
        }
        const bool inked = line.size() - commonest >= 4;
        if (inked && !inBand)
            ++bands;
        inBand = inked;
    }
    return bands;
}

struct Open {
    double firstRowsMs = std::nan("");
    double stallMs = std::nan("");
};

// The strip of the window where a folder's rows stand once it is open: the middle of
// the list, below the few rows the folder above it shows.
QRect listStrip(const QRect& frame, double from)
{
    return QRect(frame.x() + int(frame.width() * from), frame.y() + int(frame.height() * 0.4),
                 int(frame.width() * (0.95 - from)), int(frame.height() * 0.35));
}

// One Return on the big folder, in the program showing its parent.
Open measureOpen(XWheelProbe& probe, const Program& program, const QString& parent)
{
    Open result;
    waitGone(probe, program);
    Bench::WindowProgram process;
    if (!startIn(process, program, parent)) {
        Bench::failed(program.name + QStringLiteral(" did not start"));
        return result;
    }
    unsigned long window = 0;
    Clock waited;
    waited.start();
    while (!window && waited.elapsed() < 60000 && !process.hasEnded(20))
        window = probe.findWindow(program.windowClass);
    if (!window || !probe.waitIdle(window, 25, 10, 60000)) {
        Bench::failed(program.name + QStringLiteral(": its window did not appear or settle"));
        return result;
    }
    const QPoint overList = probe.pointIn(window, 0.5, 0.5);
    probe.movePointer(overList.x(), overList.y());
    probe.focus(window);
    probe.pressKey("v"); // finds "Viele Dateien" as one types
    probe.waitIdle(window, 25, 10, 10000);
    const QRect strip = listStrip(probe.frame(window), program.listFrom);
    const int before = inkedBands(probe.screenPixels(strip), strip.width());
    if (before >= 3) {
        Bench::failed(program.name + QStringLiteral(": its list shows rows before the folder is open"));
        return result;
    }
    probe.pressKey("Return");
    Clock sinceReturn;
    sinceReturn.start();
    Clock sinceLook;
    const XWheelProbe::Stall stall = probe.pingUntil(
        window,
        [&](double, double promptMs) {
            if (std::isnan(result.firstRowsMs) && (!sinceLook.isValid() || sinceLook.nsecsElapsed() >= 4000000)) {
                sinceLook.start();
                const double at = double(sinceReturn.nsecsElapsed()) / 1e6;
                if (inkedBands(probe.screenPixels(strip), strip.width()) >= 3)
                    result.firstRowsMs = at;
            }
            return !std::isnan(result.firstRowsMs) && promptMs >= 2000;
        },
        120000);
    if (!stall.ended) {
        Bench::failed(program.name + QStringLiteral(": the folder's rows did not appear, or the window did not settle"));
        result.firstRowsMs = std::nan("");
        return result;
    }
    result.stallMs = stall.longestWaitMs;
    return result;
}

void compare(const QString& what, double ours, const Program& peer, double theirs, double line)
{
    Bench::report(what, ours, peer.name, theirs);
    if (std::isfinite(ours) && std::isfinite(theirs) && theirs > 0)
        std::printf("  line <= %.2f: %s\n", line, ours / theirs <= line ? "met" : "missed");
}

} // namespace

int main(int argc, char* argv[])
{
    const std::unique_ptr<QProcess> display = Bench::useXDisplay();
    Bench::useOwnHome();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Edition::appName());
    prepareHome();
    const std::unique_ptr<Bench::WindowProgram> bus = Bench::startSessionBus();
    if (!bus)
        std::printf("no session bus could be started: the programs run without one\n");

    std::vector<Program> programs{{Edition::appName(), QStringLiteral(ORVALIS_PROGRAM), Edition::appName(), true}};
    for (const char* peer : {"dolphin", "pcmanfm-qt"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(peer));
        if (path.isEmpty())
            std::printf("%s is not installed: no comparison with it\n", peer);
        else
            // Dolphin's window opens at 760×550, its places 260 pixels wide.
            programs.push_back({QString::fromLatin1(peer), path, QString::fromLatin1(peer), false,
                                qstrcmp(peer, "dolphin") == 0 ? 0.4 : 0.22});
    }
    // Closed before the display goes.
    auto probeOwner = std::make_unique<XWheelProbe>();
    XWheelProbe& probe = *probeOwner;
    if (!probe.isReady()) {
        std::fprintf(stderr, "bench_start: %s\n", qPrintable(probe.reason()));
        return 1;
    }
    const QSize screen = probe.screenSize();
    const int keep = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 50) : kRounds;

    // Warm start: one start of each not counted, then the rounds, each program once a round.
    std::vector<std::vector<Start>> starts(programs.size());
    for (int round = 0; round <= keep; ++round) {
        for (size_t p = 0; p < programs.size(); ++p) {
            const Start start = measureStart(probe, programs[p], screen);
            std::printf("%s, start %s: first painted window after %.0f ms, longest stall in the second after %.0f ms\n",
                        qPrintable(programs[p].name), round == 0 ? "to warm up (not counted)" : qPrintable(QString::number(round)),
                        start.paintedMs, start.stallMs);
            std::fflush(stdout);
            if (round > 0)
                starts[p].push_back(start);
        }
    }
    std::vector<double> startMs, stallMs;
    for (size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> painted, stalls;
        for (const Start& start : starts[p]) {
            painted.push_back(start.paintedMs);
            stalls.push_back(start.stallMs);
        }
        startMs.push_back(median(painted));
        stallMs.push_back(median(stalls));
        std::printf("%s: warm start to the first painted window, median of %d: %.0f ms; stall just after it %.0f ms\n",
                    qPrintable(programs[p].name), keep, startMs.back(), stallMs.back());
    }
    for (size_t p = 1; p < programs.size(); ++p) {
        const bool dolphin = programs[p].name == QStringLiteral("dolphin");
        compare(QStringLiteral("warm start to the first painted window"), startMs[0], programs[p], startMs[p],
                dolphin ? kStartLineDolphin : kStartLinePcmanfm);
        if (!dolphin)
            compare(QStringLiteral("longest stall in the second after the first paint"), stallMs[0], programs[p], stallMs[p],
                    kStallLinePcmanfm);
    }

    // Return on a 100,000-entry folder: its parent holds nothing else.
    const QString parent = Bench::scratchFolder(QStringLiteral("offen"));
    const QString big = parent + QStringLiteral("/Viele Dateien");
    Bench::generateFolder(big, kEntries);
    Bench::runTool(QStringLiteral("ls"), {QStringLiteral("-l"), big}); // the same warm cache for all
    std::vector<std::vector<double>> rows(programs.size()), openStalls(programs.size());
    for (int round = 1; round <= std::min(keep, kOpenRounds); ++round) {
        for (size_t p = 0; p < programs.size(); ++p) {
            const Open open = measureOpen(probe, programs[p], parent);
            std::printf("%s, Return on %d entries, round %d: first rows after %.0f ms, longest stall while it loads %.0f ms\n",
                        qPrintable(programs[p].name), kEntries, round, open.firstRowsMs, open.stallMs);
            std::fflush(stdout);
            rows[p].push_back(open.firstRowsMs);
            openStalls[p].push_back(open.stallMs);
        }
    }
    const double oursRows = median(rows[0]);
    const double oursStall = *std::max_element(openStalls[0].begin(), openStalls[0].end());
    for (size_t p = 0; p < programs.size(); ++p) {
        std::printf("%s: Return to first rows, median %.0f ms; longest stall while loading, median %.0f ms\n",
                    qPrintable(programs[p].name), median(rows[p]), median(openStalls[p]));
    }
    for (size_t p = 1; p < programs.size(); ++p) {
        if (programs[p].name == QStringLiteral("dolphin"))
            compare(QStringLiteral("Return on %1 entries to the first rows").arg(kEntries), oursRows, programs[p],
                    median(rows[p]), kOpenLineDolphin);
        else
            Bench::report(QStringLiteral("Return on %1 entries to the first rows").arg(kEntries), oursRows, programs[p].name,
                          median(rows[p]));
    }
    std::printf("longest stall while the folder loads, ours, worst of %d: %.0f ms (line <= %.0f ms): %s\n",
                int(openStalls[0].size()), oursStall, kOpenStallLineMs, oursStall <= kOpenStallLineMs ? "met" : "missed");
    probeOwner.reset();
    if (display) {
        display->terminate();
        display->waitForFinished(5000);
    }
    return Bench::exitStatus();
}
