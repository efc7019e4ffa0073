// Opens a pane on a folder of 100,000 files and puts them into display order (German
// collation, numbers by value, folders first), timed against `ls -l` on the same
// folder, which lists and sorts as well. A second line times re-sorting the shown
// entries by name descending, which must not read the disk again.
#include "BenchSupport.h"

#include "core/BrowserModel.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalis-bench"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString folder = Bench::scratchFolder(QStringLiteral("listing-%1").arg(count));
    Bench::generateFolder(folder, count);

    qsizetype shown = 0;
    auto openPane = [&] {
        BrowserModel pane(folder);
        shown = pane.displayedItems().size();
    };
    const QStringList lsArguments{QStringLiteral("-l"), folder};
    // Warm the caches for both sides first, then take the best of a few runs each.
    openPane();
    Bench::runTool(QStringLiteral("ls"), lsArguments);
    const double ours = Bench::bestOf(5, openPane);
    const double ls = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("ls"), lsArguments); });
    std::printf("entries shown: %lld\n", static_cast<long long>(shown));
    Bench::report(QStringLiteral("pane on %1 entries (list and sort)").arg(count), ours, QStringLiteral("ls -l"), ls);

    BrowserModel pane(folder);
    pane.displayedItems();
    bool descending = true;
    const double resort = Bench::bestOf(5, [&] {
        pane.setSortOrder({SortComparator{SortComparator::Key::name, descending ? Qt::DescendingOrder : Qt::AscendingOrder}});
        descending = !descending;
        shown = pane.displayedItems().size();
    });
    Bench::report(QStringLiteral("re-sorting %1 shown entries").arg(count), resort, QStringLiteral("ls -l"), ls);
    return 0;
}
