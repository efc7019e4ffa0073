// Selecting in a folder of 100,000 files, in the window's details view and in its
// icons view (the window's content as the program shows it: sidebar, folder tree,
// pane, preview; 1400×860, offscreen unless a display is given, with the menu's
// commands watching the pane as in a browser window):
// - "Alles auswählen" through the menu's item;
// - inverting the selection: every entry but the thousandth ones, worked out from the
//   selected rows and handed to the pane as rows, as a command that inverts would;
// - the same selection handed to the pane as 99,900 paths, as a caller that knows
//   only paths does (the paths put together beforehand, untimed), which the pane
//   looks up among its entries;
// - a Shift+click on the last entry after a click on the first;
// - Shift+Ende after a click on the first entry;
// - Ctrl+click on the first entry after "Alles auswählen", which takes it out;
// - Ctrl+Leertaste after "Alles auswählen", which takes the current entry out.
// Each action is timed from the event to its return, then the paint and whatever else
// it left for the event loop (status line, preview, menu items). Prints, per view and
// action, the median and the slowest of several runs against the 50 ms within which
// the window answers; there is no standard tool that does the same to compare with.
#include "BenchSupport.h"

#include "app/ContentView.h"
#include "app/OrvalisCommands.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/IconsView.h"
#include "app/pane/PaneView.h"
#include "core/BrowserModel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Bench::settle;
using Bench::waitLoaded;

constexpr double kGoalMs = 50;
constexpr int kRuns = 5;

struct Times {
    std::vector<double> action;
    std::vector<double> paint;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double slowest(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

void click(QWidget* viewport, const QPoint& at, Qt::KeyboardModifiers modifiers)
{
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(viewport, &press);
    QCoreApplication::sendEvent(viewport, &release);
}

void pressKey(QWidget* view, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
}

// One action of a view: how it is prepared (untimed), done (timed up to its return),
// and what the pane's selection holds afterwards.
struct Action {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> act;
    qsizetype expected;
    // False for a row shown for comparison only: no user action hands the pane its paths.
    bool userAction = true;
};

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

    ContentView view(folder);
    BrowserModel& model = view.model();
    model.setShowPreview(true);
    view.resize(1400, 860);
    view.show();
    waitLoaded(model);
    settle();
    // The menu's items follow the pane's selection, as in a browser window.
    OrvalisCommands commands({[&view] { return &view.activeModel(); }, {}, {}, {}, {}});
    QMenuBar bar;
    commands.populate(&bar);
    QAction* selectAll = commands.action(QStringLiteral("Alles auswählen"));
    FileArea* area = view.firstPane()->findChild<FileArea*>();
    DetailsView* details = area->detailsView();
    IconsView* icons = area->iconsView();
    const qsizetype shown = model.displayedItems().size();
    if (shown != count || !selectAll) {
        std::fprintf(stderr, "bench_selection: %lld of %d entries shown\n", static_cast<long long>(shown), count);
        return 1;
    }

    // Every thousandth entry, and its inversion, all the others, as paths.
    QSet<QString> scattered;
    QSet<QString> invertedPaths;
    const std::shared_ptr<const DisplayRows> order = model.displayRows();
    for (int i = 0; i < order->count(); ++i)
        (i % 1000 == 0 ? scattered : invertedPaths).insert(order->at(i).url());

    bool missed = false;
    for (const ViewMode mode : {ViewMode::details, ViewMode::icons}) {
        model.setViewMode(mode);
        settle();
        const bool inDetails = mode == ViewMode::details;
        QWidget* shownView = inDetails ? static_cast<QWidget*>(details) : static_cast<QWidget*>(icons);
        QWidget* viewport = inDetails ? details->viewport() : icons->viewport();
        QScrollBar* scroll = inDetails ? details->verticalScrollBar() : icons->verticalScrollBar();
        shownView->setFocus();
        const auto firstPoint = [&] {
            return inDetails ? details->visualRect(details->tableModel()->index(0, FileTableModel::NameColumn)).center()
                             : icons->tileRect(0).center();
        };
        const auto lastPoint = [&] {
            const int last = int(shown) - 1;
            return inDetails ? details->visualRect(details->tableModel()->index(last, FileTableModel::NameColumn)).center()
                             : icons->tileRect(last).center();
        };
        const auto clickFirst = [&] {
            model.setSelection({});
            scroll->setValue(0);
            settle();
            click(viewport, firstPoint(), Qt::NoModifier);
            settle();
        };
        const auto selectEverything = [&] {
            model.setSelection({});
            scroll->setValue(0);
            settle();
            selectAll->trigger();
            settle();
        };
        const std::vector<Action> actions{
            {"Alles auswählen", [&] { model.setSelection({}); settle(); }, [&] { selectAll->trigger(); }, shown},
            // As a command that inverts would: the rows not selected, as runs of rows, through
            // the route by which the views and "Alles auswählen" hand over rows.
            {"Auswahl umkehren", [&] { model.setSelection(scattered); settle(); },
             [&] {
                 const std::shared_ptr<const DisplayRows> rows = model.displayRows();
                 std::vector<std::pair<int, int>> runs;
                 int start = -1;
                 for (int row = 0; row < rows->count(); ++row) {
                     if (!model.isSelected(*rows, row)) {
                         if (start < 0)
                             start = row;
                     } else if (start >= 0) {
                         runs.emplace_back(start, row - 1);
                         start = -1;
                     }
                 }
                 if (start >= 0)
                     runs.emplace_back(start, rows->count() - 1);
                 model.selectRows(*rows, runs);
             },
             shown - scattered.size()},
            // The same selection handed over as paths: the pane looks each one up.
            {"Pfade übergeben", [&] { model.setSelection(scattered); settle(); },
             [&] { model.setSelection(invertedPaths); }, shown - scattered.size(), false},
            // In the icons view a Shift+click selects the tile alone.
            {"Umschalt+Klick", [&] {
                 clickFirst();
                 scroll->setValue(scroll->maximum());
                 settle();
             },
             [&] { click(viewport, lastPoint(), Qt::ShiftModifier); }, inDetails ? shown : 1},
            {"Umschalt+Ende", clickFirst, [&] { pressKey(shownView, Qt::Key_End, Qt::ShiftModifier); }, shown},
            // The first change of a selection of everything: one entry taken out.
            {"Strg+Klick", selectEverything, [&] { click(viewport, firstPoint(), Qt::ControlModifier); }, shown - 1},
            // With the blank the key types, as a keyboard gives it: the table's search
            // for typed names then finds nothing to move to.
            {"Strg+Leertaste", selectEverything,
             [&] { pressKey(shownView, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" ")); }, shown - 1},
        };
        for (const Action& action : actions) {
            Times times;
            for (int run = 0; run < kRuns; ++run) {
                action.prepare();
                QElapsedTimer timer;
                timer.start();
                action.act();
                times.action.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                settle();
                times.paint.push_back(timer.nsecsElapsed() / 1e6);
                if (model.selectionCount() != action.expected) {
                    Bench::failed(QStringLiteral("%1 (%2): %3 selected, %4 expected")
                                      .arg(QString::fromUtf8(action.name), inDetails ? u"Details" : u"Symbole")
                                      .arg(model.selectionCount())
                                      .arg(action.expected));
                    break;
                }
            }
            if (times.action.size() < size_t(kRuns))
                continue;
            const bool met = slowest(times.action) <= kGoalMs && slowest(times.paint) <= kGoalMs;
            missed = missed || (action.userAction && !met);
            std::printf("%-17s %-8s over %d entries: %7.1f ms (slowest %7.1f), then the paint %6.1f ms "
                        "(slowest %6.1f); goal <= %.0f ms each: %s\n",
                        action.name, inDetails ? "Details" : "Symbole", count, median(times.action),
                        slowest(times.action), median(times.paint), slowest(times.paint), kGoalMs,
                        met ? "met" : action.userAction ? "missed" : "missed (no user action, not counted)");
            std::fflush(stdout);
        }
    }
    std::printf("every action and its paint within %.0f ms in both views: %s\n", kGoalMs, missed ? "no" : "yes");
    return Bench::exitStatus();
}
