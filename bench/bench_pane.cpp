// Opens a pane on a folder of 100,000 files and puts them into display order (German
// collation, numbers by value, folders first), timed against `ls -l` on the same
// folder, which lists and sorts as well. A second line times re-sorting the shown
// entries by name descending, which must not read the disk again.
//
// Then the same folder in the window's content (sidebar, folder tree, pane with
// address bar, details view and status bar, preview shown; 1400×860, offscreen unless
// a display is given):
// - the longest time the main thread did not answer while the folder opens, measured
//   by a 5 ms timer on the main thread (the largest gap between its ticks);
// - the memory each listed entry costs: resident memory with the folder open minus
//   resident memory with an empty folder open, divided by the entries;
// - 200 moves of the current row by Bild↓ through the details view's key handling,
//   followed by what the burst leaves for the event loop (status line, preview, one
//   paint), per move; for comparison also with a paint after every move.
// With ORVALIS_BENCH_SHOT=<file.png>, a picture of the pane taken while the folder is
// read is saved there (the picture itself then counts in the longest stall).
// Each of the three prints its goal and whether it was met.
#include "BenchSupport.h"

#include "app/ContentView.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "core/BrowserModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

using Bench::settle;
using Bench::StallMeter;
using Bench::waitLoaded;

// Resident memory as the process holds it, with no freeing of the benchmark's own:
// what a user's window holds.
qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void printGoal(const char* what, double value, const char* unit, double goal)
{
    std::printf("%s: %.3f %s (goal <= %.3g %s): %s\n", what, value, unit, goal, unit, value <= goal ? "met" : "missed");
    std::fflush(stdout);
}

void pressPageDown(QWidget* view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::useOwnHome(); // the pane keeps its folders' view settings
    QApplication app(argc, argv);
    Bench::prepareWindowApplication();
    const int count = Bench::entryCount(argc, argv);
    const QString folder = Bench::listingFolder(count);
    const QString empty = Bench::scratchFolder(QStringLiteral("leer"));
    const QStringList lsArguments{QStringLiteral("-l"), folder};
    Bench::runTool(QStringLiteral("ls"), lsArguments); // the folder in the disk cache

    // ---- The pane as the window shows it (first, so no earlier run's memory counts) ----
    {
        ContentView view(empty);
        BrowserModel& model = view.model();
        model.setShowPreview(true);
        view.resize(1400, 860);
        view.show();
        settle();
        const qint64 before = residentBytes();

        // The same timer on an idle window first: what the machine's load alone makes.
        StallMeter meter;
        meter.start();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        meter.stop();
        std::printf("idle window for 2 s: longest gap %lld ms, most main-thread work in one gap %.1f ms\n",
                    static_cast<long long>(meter.longestGap), meter.longestWork);

        QElapsedTimer opening;
        opening.start();
        meter.start();
        model.navigate(folder);
        meter.tick(); // the call itself
        // What the pane shows while the folder is read, for anyone who wants to see it.
        if (const QString shot = qEnvironmentVariable("ORVALIS_BENCH_SHOT"); !shot.isEmpty()) {
            QCoreApplication::processEvents();
            view.grab().save(shot);
            std::printf("mid-load picture (loading: %s): %s\n", model.loading() ? "yes" : "no", qPrintable(shot));
        }
        waitLoaded(model);
        meter.tick();
        settle();
        meter.stop();
        const double openMs = opening.nsecsElapsed() / 1e6;
        std::printf("window on %d entries: shown after %.1f ms\n", count, openMs);
        std::printf("most main-thread work in one gap while opening: %.1f ms\n", meter.longestWork);
        printGoal("longest main-thread stall while opening", double(meter.longestGap), "ms", 50);

        const qint64 after = residentBytes();
        printGoal("memory per listed entry", double(after - before) / count, "bytes", 300);

        DetailsView* details = view.firstPane()->findChild<FileArea*>()->detailsView();
        details->setFocus();
        details->selectionModel()->setCurrentIndex(details->model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
        constexpr int moves = 200;
        auto burst = [&] {
            for (int move = 0; move < moves; ++move)
                pressPageDown(details);
            settle();
        };
        double perMove = 1e9;
        for (int run = 0; run < 5; ++run) {
            details->selectionModel()->setCurrentIndex(details->model()->index(0, 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            settle();
            QElapsedTimer timer;
            timer.start();
            burst();
            perMove = std::min(perMove, timer.nsecsElapsed() / 1e6 / moves);
        }
        std::printf("selected row after the moves: %d\n", details->currentIndex().row());
        printGoal("moving the current row by Bild↓, per move", perMove, "ms", 0.2);
        const double paintedMove = Bench::bestOf(3, [&] {
                                       for (int move = 0; move < moves; ++move) {
                                           pressPageDown(details);
                                           QCoreApplication::processEvents();
                                       }
                                   })
            / moves;
        std::printf("moving by Bild↓ with a paint after every move, per move: %.3f ms\n", paintedMove);
    }

    // ---- The pane model alone against ls ------------------------------------------------
    qsizetype shown = 0;
    auto openPane = [&] {
        BrowserModel pane(folder);
        waitLoaded(pane);
        shown = pane.displayedItems().size();
    };
    // Warm the caches for both sides first, then take the best of a few runs each.
    openPane();
    const double ours = Bench::bestOf(5, openPane);
    const double ls = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("ls"), lsArguments); });
    Bench::checkFound(QStringLiteral("entries shown"), shown, count);
    Bench::report(QStringLiteral("pane on %1 entries (list and sort)").arg(count), ours, QStringLiteral("ls -l"), ls);

    BrowserModel pane(folder);
    waitLoaded(pane);
    pane.displayedItems();
    bool descending = true;
    const double resort = Bench::bestOf(5, [&] {
        pane.setSortOrder({SortComparator{SortComparator::Key::name, descending ? Qt::DescendingOrder : Qt::AscendingOrder}});
        descending = !descending;
        shown = pane.displayedItems().size();
    });
    Bench::checkFound(QStringLiteral("entries re-sorted"), shown, count);
    Bench::report(QStringLiteral("re-sorting %1 shown entries").arg(count), resort, QStringLiteral("ls -l"), ls);
    return Bench::exitStatus();
}
