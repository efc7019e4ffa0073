#pragma once

#include "agent/JournalRun.h"
#include "agent/RunFolders.h"
#include "agent/RunRecord.h"
#include "agent/UndoneItem.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// What the lines of a run's record (RunRecord) say, and what a record that a process
// left behind comes to. Execution notes each step before it is carried out (the item,
// its target and how it goes there), a move's copy once it stands checked while its
// original waits, each step done, each step that failed and each move taken back
// (neither did anything); undo notes each item
// before it moves back and each step it has taken back. Where the line of what was
// done is missing, what is on the disk tells: an item that stands at its target and
// has left its place is there, one still at its place is not, and a move whose copy
// stands beside its original did not happen: its copy goes again, as the run's own
// end would have taken it back.
namespace RunSettlement {

// How an execution step is carried out.
enum class Way {
    trash,  // into the Trash
    rename, // renamed within its volume
    copy,   // a checked copy, and for a move its original into the Trash afterwards
};

// The lines of an execution, for the step at this place among the run's proposals.
QJsonObject intended(qsizetype step, Way way, const JournalStep& meant);
QJsonObject copied(qsizetype step, const JournalStep& copy);
QJsonObject done(qsizetype step, const JournalStep& done);
QJsonObject withdrawn(qsizetype step);
QJsonObject failed(qsizetype step);

// The lines of an undo, for the step at this place in its run: the item moves to
// target (none: it goes to the Trash); and once taken back (or not), where the item is.
QJsonObject undoing(qsizetype step, const JournalStep& journalled, const QString& item,
                    const std::optional<QString>& target);
QJsonObject undone(qsizetype step, const JournalStep& marked, const std::optional<QString>& at);

// What a record comes to.
struct Outcome {
    RunRecord::Kind kind = RunRecord::Kind::execution;
    QUuid run;
    QDateTime date;
    // An execution: the steps done, in the run's order.
    QList<JournalStep> steps;
    // An undo: the steps whose marks it changed, by their place in the run.
    QMap<qsizetype, JournalStep> marked;
    // The items of automatic steps taken back.
    QList<UndoneItem> remembered;
};

// Settles a record on the calling (worker) thread: reads what the lines leave open
// from the disk and finishes what the run's end would have done. A step whose places
// StepGuard refuses against the kept folders is neither compared nor put away: an
// execution's does not join the history, an undo's stays open with the reason. One it
// lets pass is compared and put away at its places as the guard found them, and of the
// folders made for it only those the guard lets go are removed.
Outcome settle(const RunRecord::Leftover& leftover, RunFolders& folders);

// Puts an outcome into the history (on the main thread): an execution's run with its
// steps (a run already listed keeps its steps, the missing ones join it; a run that
// did nothing is not listed), an undo's marks on its run.
void apply(QList<JournalRun>& history, const Outcome& outcome);

} // namespace RunSettlement
