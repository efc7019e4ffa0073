// A batch rename in a process of its own, for the tests that kill it half-way:
//   batch-rename-child STOP FOLDER/OLD NEW [FOLDER/OLD NEW …]
// renames the items as the sheet does and, once STOP moves are done (0: once the
// journals are written; -1: while the first journal is being written), writes
// "angehalten" to its standard output and waits for the test's SIGKILL.
#include "features/BatchRename.h"
#include "features/BatchRenameJournal.h"

#include <QCoreApplication>
#include <QStringList>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const int stopAfter = arguments.value(0).toInt();
    QList<BatchRename::Planned> plan;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2)
        plan.append({arguments.at(i), arguments.at(i + 1)});
    const auto stop = [] {
        const char line[] = "angehalten\n";
        if (::write(STDOUT_FILENO, line, sizeof line - 1) < 0)
            ::_exit(2);
        for (;;)
            ::pause();
    };
    BatchRename::setMoveObserver([stopAfter, stop](int moves) {
        if (moves == stopAfter)
            stop();
    });
    if (stopAfter < 0)
        BatchRenameJournal::setWritingObserver(stop);
    return BatchRename::rename(plan) ? 0 : 1;
}
