// Wheel scrolling through a folder of 100,000 files in the window's details view, on a
// real X server: the window as the program shows it (sidebar, folder tree, pane,
// preview; 1400×860), the pointer over the list, and bursts of 200 wheel notches
// handed to the window the way the X server's events reach it, so each notch takes the
// whole way through the window to the view and its scroll bar. Prints, per burst, the
// longest time the main thread did not answer (a 5 ms timer's largest gap), the most
// main-thread work within one gap, and the work per notch.
//
// Without a display it starts its own virtual X server (Xvfb, local socket only) for
// the run: the point is what a notch costs against a real display connection, which
// the offscreen platform does not have.
#include "BenchSupport.h"

#include "app/ContentView.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "core/BrowserModel.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

using Bench::settle;
using Bench::StallMeter;
using Bench::waitLoaded;

constexpr int kNotches = 200;
constexpr int kBursts = 3;
// pcmanfm-qt's longest stall for the same 200 notches on the development machine.
constexpr double kGoalMs = 20;

// A virtual X server of the benchmark's own, on the first free display number from 90,
// listening on its local socket only; stopped when the benchmark ends.
std::unique_ptr<QProcess> startVirtualDisplay()
{
    for (int number = 90; number < 120; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        auto server = std::make_unique<QProcess>();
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

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> display;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        display = startVirtualDisplay();
        if (!display) {
            std::fprintf(stderr, "bench_wheel: no display, and no virtual X server (Xvfb) could be started\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    Bench::useOwnHome(); // the window keeps its folders' view settings
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalis-bench"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString folder = Bench::scratchFolder(QStringLiteral("listing-%1").arg(count));
    Bench::generateFolder(folder, count);

    int failed = 0;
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
        const QPoint inViewport = viewport->rect().center();
        const QPointF inWindow = viewport->mapTo(&view, inViewport);
        const QPointF global = viewport->mapToGlobal(inViewport);
        QCursor::setPos(global.toPoint()); // the pointer rests over the list, as under a user's hand
        settle();

        QScrollBar* bar = details->verticalScrollBar();
        double worstGap = 0;
        for (int burst = 0; burst < kBursts; ++burst) {
            bar->setValue(0);
            settle();
            StallMeter meter;
            meter.start();
            QElapsedTimer timer;
            timer.start();
            for (int notch = 0; notch < kNotches; ++notch) {
                QCoreApplication::postEvent(window, new QWheelEvent(inWindow, global, QPoint(), QPoint(0, -120),
                                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                                                    false));
            }
            // Posted after the notches, so it runs once each of them has been handled.
            bool delivered = false;
            QMetaObject::invokeMethod(&app, [&delivered] { delivered = true; }, Qt::QueuedConnection);
            while (!delivered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double perNotch = timer.nsecsElapsed() / 1e6 / kNotches;
            settle(); // the paint the burst leaves
            meter.stop();
            worstGap = std::max(worstGap, double(meter.longestGap));
            std::printf("burst %d: %d notches, scrolled to %d of %d; longest stall %lld ms (own work %.1f ms), "
                        "%.3f ms per notch\n",
                        burst + 1, kNotches, bar->value(), bar->maximum(), static_cast<long long>(meter.longestGap),
                        meter.longestWork, perNotch);
            if (bar->value() == 0) {
                std::fprintf(stderr, "bench_wheel: the notches did not scroll the list\n");
                failed = 1;
            }
        }
        std::printf("wheel scrolling, %d notches at once: longest stall %.0f ms (goal <= %.0f ms): %s\n", kNotches,
                    worstGap, kGoalMs, worstGap <= kGoalMs ? "met" : "missed");
    }
    if (display) {
        display->terminate();
        display->waitForFinished(5000);
    }
    return failed ? failed : Bench::exitStatus();
}
