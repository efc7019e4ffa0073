// Wheel scrolling through a folder of 100,000 files in the window's details view, on a
// real X server: the window as the program shows it (sidebar, folder tree, pane,
// preview; 1400×860), the pointer over the list, and bursts of 200 wheel notches sent
// through the X server's XTest extension, as a wheel's reach the window: all at once
// (a hard flick) and one every 5 ms (a wheel spun by hand). While they arrive, the
// window is asked every 2 ms for the X liveness ping, which it answers from its event
// loop; the longest wait for an answer is the stall a user sees. Prints it per burst,
// with the most main-thread work within one gap of a 5 ms timer, and the same stall of
// pcmanfm-qt's details view on the same folder where that program is installed.
//
// Without a display it starts its own virtual X server (Xvfb, local socket only) for
// the run: the point is what a notch costs against a real display connection, which
// the offscreen platform does not have.
#include "BenchSupport.h"
#include "XWheelProbe.h"

#include "app/ContentView.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "core/BrowserModel.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QStandardPaths>


#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bench::settle;
using Bench::StallMeter;
using Bench::waitLoaded;

constexpr int kNotches = 200;
constexpr int kBursts = 3;
// The longest stall a burst may cause.
constexpr double kGoalMs = 20;

struct Mode {
    const char* name;
    double paceMs;
};
constexpr Mode kModes[] = {{"200 notches at once", 0}, {"200 notches 5 ms apart", 5}};

// pcmanfm-qt on the same folder in its details view (1400×860), driven and measured as
// our window is: the worst stall of each mode's bursts, or nothing where the program is
// not installed or its window never settles.
std::vector<double> peerStalls(const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pcmanfm-qt"));
    if (program.isEmpty()) {
        std::printf("pcmanfm-qt is not installed: no comparison\n");
        return {};
    }
    // Its settings live in this run's own home: details view, the window's size.
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.config/pcmanfm-qt/default"));
    QFile settings(QDir::homePath() + QStringLiteral("/.config/pcmanfm-qt/default/settings.conf"));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write("[FolderView]\nMode=detailed\nShowHidden=false\n\n[Window]\nRememberWindowSize=true\n"
                       "LastWindowWidth=1400\nLastWindowHeight=860\n\n[Thumbnail]\nShowThumbnails=false\n");
    settings.close();
    // It quits at once without a session bus of its own.
    Bench::WindowProgram peer;
    peer.start(program, {folder}, true);
    XWheelProbe probe;
    std::vector<double> stalls;
    unsigned long window = 0;
    QElapsedTimer waited;
    waited.start();
    while (probe.isReady() && !window && waited.elapsed() < 60000 && !peer.hasEnded(50))
        window = probe.findWindow(QStringLiteral("pcmanfm-qt"));
    // Listed once it answers at once for a while.
    if (window && probe.waitIdle(window, 25, 10, 180000)) {
        const QPoint overList = probe.pointIn(window, 2.0 / 3, 0.5);
        probe.movePointer(overList.x(), overList.y()); // over its list, right of its side pane
        probe.waitIdle(window, 10, 10, 10000);
        for (const Mode& mode : kModes) {
            double worst = 0;
            for (int burst = 0; burst < kBursts; ++burst) {
                // Back to the top, as our window is put back before each burst.
                probe.wheelBurst(window, -kNotches, 0);
                const XWheelProbe::Burst result = probe.wheelBurst(window, kNotches, mode.paceMs);
                std::printf("pcmanfm-qt, %s, burst %d: longest stall %.0f ms, answering at once again after %.0f ms\n",
                            mode.name, burst + 1, result.longestWaitMs, result.settledMs);
                if (!result.answered) {
                    worst = std::nan("");
                    break;
                }
                worst = std::max(worst, result.longestWaitMs);
            }
            stalls.push_back(worst);
        }
    } else {
        std::printf("pcmanfm-qt's window did not appear or settle: no comparison\n");
    }
    peer.stop();
    return stalls;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::unique_ptr<QProcess> display = Bench::useXDisplay();
    Bench::useOwnHome(); // the window keeps its folders' view settings
    QApplication app(argc, argv);
    Bench::prepareWindowApplication();
    const int count = Bench::entryCount(argc, argv);
    const QString folder = Bench::listingFolder(count);

    int failed = 0;
    std::vector<double> ours;
    ContentView::setOnboardingDone(true); // no first-run sheet over the window, as on a user's every later start
    {
        ContentView view(folder);
        BrowserModel& model = view.model();
        model.setShowPreview(true);
        view.resize(1400, 860);
        view.show();
        waitLoaded(model);
        settle();

        DetailsView* details = view.firstPane()->findChild<FileArea*>()->detailsView();
        QWidget* viewport = details->viewport();
        QWindow* window = view.windowHandle();
        if (!details->isVisible() || !window) {
            std::fprintf(stderr, "bench_wheel: the details view is not shown\n");
            return 1;
        }
        const QPoint global = viewport->mapToGlobal(viewport->rect().center());
        QScrollBar* bar = details->verticalScrollBar();
        XWheelProbe probe;
        if (!probe.isReady()) {
            std::fprintf(stderr, "bench_wheel: %s\n", qPrintable(probe.reason()));
            return 1;
        }
        probe.movePointer(global.x(), global.y()); // over the list, as under a user's hand
        settle();
        const unsigned long windowId = view.winId();
        for (const Mode& mode : kModes) {
            double worst = 0;
            for (int burst = 0; burst < kBursts; ++burst) {
                bar->setValue(0);
                settle();
                StallMeter meter;
                meter.start();
                // The notches and the pings come from a thread of their own, through the X
                // server, while this thread is the window's and answers them.
                std::atomic<bool> done = false;
                XWheelProbe::Burst result;
                std::thread sender([&] {
                    result = probe.wheelBurst(windowId, kNotches, mode.paceMs);
                    done = true;
                    QMetaObject::invokeMethod(&app, [] {}, Qt::QueuedConnection); // wakes the loop below
                });
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                sender.join();
                settle(); // the paint the burst leaves
                meter.stop();
                std::printf("%s, burst %d: scrolled to %d of %d; longest stall %.0f ms as the X server saw it "
                            "(own work %.1f ms), answering at once again after %.0f ms\n",
                            mode.name, burst + 1, bar->value(), bar->maximum(), result.longestWaitMs,
                            meter.longestWork, result.settledMs);
                if (!result.answered || bar->value() == 0) {
                    Bench::failed(QStringLiteral("%1: the notches did not scroll the list").arg(QLatin1String(mode.name)));
                    failed = 1;
                }
                worst = std::max(worst, result.longestWaitMs);
            }
            ours.push_back(worst);
        }
    }
    // The same notches in pcmanfm-qt's details view of the same folder, where it is installed.
    const std::vector<double> theirs = peerStalls(folder);
    for (size_t i = 0; i < std::size(kModes); ++i) {
        std::printf("wheel scrolling, %s: longest stall %.0f ms (goal <= %.0f ms): %s\n", kModes[i].name, ours[i],
                    kGoalMs, ours[i] <= kGoalMs ? "met" : "missed");
        if (i < theirs.size())
            Bench::report(QStringLiteral("longest stall, %1").arg(QLatin1String(kModes[i].name)), ours[i],
                          QStringLiteral("pcmanfm-qt"), theirs[i]);
    }
    if (display) {
        display->terminate();
        display->waitForFinished(5000);
    }
    return failed ? failed : Bench::exitStatus();
}
