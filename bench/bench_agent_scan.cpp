// The cleanup agent's scan of a generated home of 20,000 files (Downloads, the desktop
// and the pictures, about a third of them copies; most downloads old enough for the
// built-in rules to propose a move), with the built-in rules and the default duplicate
// folders, from scan() to the summary line, against `jdupes -r` over the same folders.
// Goal: within 1.5 times jdupes' time. The timed scans list every proposal; the
// automatic rules' moves (the desktop's screenshots) run in the scans that watch the
// main thread, and are put back after each; a file that is gone from both places
// afterwards is reported.
//
// Then the main thread: the longest time it did not answer (a 5 ms timer on it, the
// largest gap between its ticks) during the scan, during a scan while the proposal
// list is shown and fills, and while the list opens over the proposals of a scan
// (offscreen unless a display is given). Goal: no gap over 50 ms.
#include "BenchSupport.h"

#include "agent/AgentSettings.h"
#include "agent/CleanupAgent.h"
#include "agentui/ProposalsArea.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using Bench::StallMeter;

constexpr int kFiles = 20000;
constexpr int kDownloads = 5000;
constexpr int kDesktop = 3000;

// Sizes mixed as in bench_duplicates: mostly small documents and pictures, some of a
// few hundred kilobytes, one in a hundred a few megabytes.
qint64 sizeOf(quint64 seed)
{
    const quint64 mixed = seed * 0x9E3779B97F4A7C15ull >> 20;
    const int kind = int(mixed % 100);
    if (kind < 55)
        return 1 + qint64(mixed / 100 % 16384);
    if (kind < 99)
        return 16385 + qint64(mixed / 100 % (112 * 1024));
    return 1024 * 1024 + qint64(mixed / 100 % (3 * 1024 * 1024));
}

void write(const QString& path, quint64 seed, qint64 size, int daysOld)
{
    const QByteArray encoded = Paths::encode(path);
    // Copies are written from the same seed.
    Bench::writeFile(encoded, Bench::seededContent(seed, size));
    const std::time_t when = std::time(nullptr) - std::time_t(daysOld) * 86400;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, encoded.constData(), times, 0);
}

// n-th file of the home: its folder and name, and the seed of its content (every third
// file a copy of one written before it).
void generate(const QString& downloads, const QString& desktop, const QString& pictures)
{
    // The home is written once; one that lost a file is written anew, as a file
    // written again would be younger than its copies and change which copy stays.
    const QString done = Paths::parent(downloads) + QStringLiteral("/.fertig");
    if (QFile::exists(done) && QDir(desktop).entryList(QDir::Files).size() == kDesktop)
        return;
    for (const QString& folder : {downloads, desktop, pictures})
        QDir(folder).removeRecursively();
    std::printf("generating %d files …\n", kFiles);
    std::fflush(stdout);
    static const QStringList downloadNames = {
        QStringLiteral("Rechnung %1.pdf"), QStringLiteral("Foto %1.jpg"),   QStringLiteral("Video %1.mp4"),
        QStringLiteral("Archiv %1.zip"),   QStringLiteral("Paket %1.deb"),  QStringLiteral("Brief %1.docx"),
        QStringLiteral("Notiz %1.txt"),    QStringLiteral("Kontoauszug %1.pdf"), QStringLiteral("Tabelle %1.xlsx"),
        QStringLiteral("Lied %1.mp3")};
    static const QStringList desktopNames = {QStringLiteral("Bildschirmfoto %1.png"), QStringLiteral("Entwurf %1.odt"),
                                             QStringLiteral("Bildschirmaufnahme %1.mp4"), QStringLiteral("Notiz %1.txt")};
    for (const QString& folder : {downloads, desktop, pictures})
        QDir().mkpath(folder);
    for (int n = 0; n < kFiles; ++n) {
        const quint64 seed = n % 3 == 2 ? quint64(n / 2) : quint64(n);
        const qint64 size = sizeOf(seed);
        QString path;
        int daysOld = 0;
        if (n < kDownloads) {
            path = downloads + u'/' + downloadNames.at(n % downloadNames.size()).arg(n);
            daysOld = 1 + n % 400;
        } else if (n < kDownloads + kDesktop) {
            path = desktop + u'/' + desktopNames.at(n % desktopNames.size()).arg(n);
            daysOld = n % 60;
        } else {
            const int k = n - kDownloads - kDesktop;
            path = pictures + QStringLiteral("/Reise %1/Tag %2/IMG_%3.jpg").arg(k / 600).arg(k / 100 % 6).arg(n);
            QDir().mkpath(Paths::parent(path));
            daysOld = 30 + k % 700;
        }
        write(path, seed, size, daysOld);
    }
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
}

struct Run {
    double ms = 0;
    qint64 stall = 0;
    double work = 0;
    qsizetype proposals = 0;
    QString status;
};

std::unique_ptr<Defaults> freshSettings(const QString& folder)
{
    QFile::remove(folder + QStringLiteral("/agent.json"));
    auto defaults = std::make_unique<Defaults>(folder + QStringLiteral("/agent.json"));
    defaults->setValue(AgentSettings::intervalKey, 0);
    return defaults;
}

// Waits, answering events, for the time given.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Puts back what the scan's automatic steps moved (the desktop's screenshots and
// screen recordings, into the pictures and videos), so that every run meets the same
// home.
int lostFiles = 0;

enum class Loss { reported, ignored };

void putBack(Loss loss = Loss::reported)
{
    const QString desktop = KnownFolders::desktop();
    const QStringList targets{KnownFolders::pictures() + QStringLiteral("/Bildschirmfotos"),
                              KnownFolders::movies() + QStringLiteral("/Bildschirmaufnahmen")};
    for (const QString& target : targets) {
        // Listed first: a folder changed while it is read may skip entries.
        QStringList moved;
        for (QDirIterator found(target, QDir::Files, QDirIterator::Subdirectories); found.hasNext();)
            moved.append(found.next());
        for (const QString& path : std::as_const(moved)) {
            const QByteArray back = Paths::encode(desktop + u'/' + Paths::fileName(path));
            // Never over a file: what is there stays, and the difference is reported.
            if (::renameat2(AT_FDCWD, Paths::encode(path).constData(), AT_FDCWD, back.constData(), RENAME_NOREPLACE) != 0)
                std::printf("could not put back %s\n", qPrintable(path));
        }
        // Only the folders the moves made go, and only when empty: a file that arrived
        // after the listing stays, and shows as missing from the desktop.
        QStringList folders;
        for (QDirIterator found(target, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); found.hasNext();)
            folders.prepend(found.next());
        for (const QString& folder : std::as_const(folders))
            QDir().rmdir(folder);
        QDir().rmdir(target);
    }
    // Every run must meet the home as it was generated.
    const int missing = kDesktop - int(QDir(desktop).entryList(QDir::Files).size());
    if (loss == Loss::reported && missing > lostFiles) {
        std::printf("%d files of the desktop are gone after a scan with automatic moves\n", missing - lostFiles);
        lostFiles = missing;
    }
}

// Waits until the agent has nothing running: besides the scan asked for, the agent
// starts an overdue scan of its own, whose automatic moves must be over before they
// are put back.
void untilIdle(const CleanupAgent& agent)
{
    while (agent.running())
        settle(5);
}

enum class Steps { listedOnly, automaticToo };

// One scan by a fresh agent, optionally with the proposal list shown while it fills.
// Timed against jdupes, the scan only lists: the automatic rules' moves are the
// execution's work, not the search's; the main thread is watched with them.
Run scanOnce(const QString& settingsFolder, bool withList, Steps steps)
{
    const std::unique_ptr<Defaults> settings = freshSettings(settingsFolder);
    CleanupAgent agent(*settings);
    if (steps == Steps::listedOnly)
        agent.editRules([](QList<CleanupRule>& rules) {
            for (CleanupRule& rule : rules)
                rule.automatic = false;
        });
    BrowserModel pane;
    std::unique_ptr<ProposalsArea> list;
    if (withList) {
        list = std::make_unique<ProposalsArea>(pane, agent);
        list->resize(1100, 760);
        list->show();
        settle(200);
    }
    StallMeter meter;
    QElapsedTimer clock;
    untilIdle(agent);
    meter.start();
    clock.start();
    Bench::await(agent.scan(true));
    Run run;
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    // What the list still has to do once the scan is over counts as well.
    settle(100);
    meter.stop();
    run.stall = meter.longestGap;
    run.work = meter.longestWork;
    run.proposals = agent.proposals().size();
    run.status = agent.status();
    untilIdle(agent);
    putBack();
    return run;
}

// The proposal list opened over the proposals of a scan.
Run openList(const QString& settingsFolder)
{
    const std::unique_ptr<Defaults> settings = freshSettings(settingsFolder);
    CleanupAgent agent(*settings);
    untilIdle(agent);
    Bench::await(agent.scan(true));
    untilIdle(agent);
    putBack();
    BrowserModel pane;
    StallMeter meter;
    meter.start();
    auto list = std::make_unique<ProposalsArea>(pane, agent);
    list->resize(1100, 760);
    list->show();
    meter.tick();
    settle(300);
    meter.stop();
    Run run;
    run.stall = meter.longestGap;
    run.work = meter.longestWork;
    run.proposals = agent.proposals().size();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = Bench::scratchFolder(QStringLiteral("agent-scan-%1/home").arg(kFiles));
    // The agent's standard folders and its judgement of the home follow HOME.
    qputenv("HOME", Paths::encode(home));
    qputenv("XDG_CONFIG_HOME", Paths::encode(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", Paths::encode(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", Paths::encode(home + QStringLiteral("/.cache")));
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString downloads = KnownFolders::downloads();
    const QString desktop = KnownFolders::desktop();
    const QString pictures = KnownFolders::pictures();
    // What a run cut short left moved goes back first.
    putBack(Loss::ignored);
    generate(downloads, desktop, pictures);
    const QString settingsFolder = Bench::scratchFolder(QStringLiteral("agent-scan-%1/settings").arg(kFiles));

    const QStringList jdupesArguments = {QStringLiteral("-r"), QStringLiteral("-q"), downloads, desktop, pictures};
    // The first run of each reads the tree into the page cache.
    Bench::runTool(QStringLiteral("jdupes"), jdupesArguments);
    const Run first = scanOnce(settingsFolder, false, Steps::listedOnly);
    std::printf("%s\n", qPrintable(first.status));
    if (first.proposals == 0) {
        std::printf("bench_agent_scan: the scan proposed nothing\n");
        return 1;
    }
    Run best = first;
    const Run automatic = scanOnce(settingsFolder, false, Steps::automaticToo);
    std::printf("%s\n", qPrintable(automatic.status));
    qint64 scanStall = first.stall;
    double scanWork = first.work;
    for (int i = 0; i < 3; ++i) {
        const Run again = scanOnce(settingsFolder, false, Steps::listedOnly);
        scanStall = std::max(scanStall, again.stall);
        scanWork = std::max(scanWork, again.work);
        if (again.ms < best.ms)
            best = again;
    }
    const double jdupesMs =
        Bench::bestOf(3, [&] { Bench::runTool(QStringLiteral("jdupes"), jdupesArguments); });
    Bench::report(QStringLiteral("agent scan of %1 files (%2 proposals)").arg(kFiles).arg(best.proposals), best.ms,
                  QStringLiteral("jdupes -r"), jdupesMs);
    std::printf("  goal: within 1.5x of jdupes: %s\n", best.ms <= 1.5 * jdupesMs ? "met" : "NOT met");

    qint64 listStall = 0;
    double listWork = 0;
    qint64 openStall = 0;
    double openWork = 0;
    for (int i = 0; i < 2; ++i) {
        const Run shown = scanOnce(settingsFolder, true, Steps::automaticToo);
        listStall = std::max(listStall, shown.stall);
        listWork = std::max(listWork, shown.work);
        const Run opened = openList(settingsFolder);
        openStall = std::max(openStall, opened.stall);
        openWork = std::max(openWork, opened.work);
    }
    const qint64 worstStall = std::max({scanStall, automatic.stall, listStall, openStall});
    const double worstWork = std::max({scanWork, automatic.work, listWork, openWork});
    std::printf("longest main-thread stall (wall, of which the main thread's own work): scan %lld ms (%.0f ms), "
                "scan with automatic moves %lld ms (%.0f ms), the same with the list shown %lld ms (%.0f ms), "
                "list opening %lld ms (%.0f ms); goal 50 ms: %s\n",
                static_cast<long long>(scanStall), scanWork, static_cast<long long>(automatic.stall), automatic.work,
                static_cast<long long>(listStall), listWork, static_cast<long long>(openStall), openWork,
                worstStall <= 50 ? "met"
                                 : (worstWork <= 50 ? "met by the main thread's own work, not in wall time" : "NOT met"));
    return Bench::exitStatus();
}
