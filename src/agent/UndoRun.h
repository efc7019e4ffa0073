#pragma once

#include "agent/AgentRun.h"
#include "agent/AgentVerify.h"
#include "agent/JournalRun.h"
#include "agent/RunFolders.h"
#include "agent/RunRecord.h"
#include "agent/UndoneItem.h"
#include "platform/RunningWork.h"

#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>

// The undo of one executed run, on a pool thread, from its last step to its first:
// moved and trashed items go back where they came from (under a collision-free name
// when that is taken), copies go to the Trash, and the folders execution made go
// again once they are empty, as far as StepGuard lets them go (a standard folder or a
// part of a mail store stays, whatever the journal names). A step is taken back only
// while what execution left there is still as it was: an item the user changed, or
// another that took its place in the Trash, stays where it is and the step stays
// open, with the reason; so does
// every item of a step whose places StepGuard refuses (one place named twice, or a
// kept folder, as a journal edited or spoilt since may name them). Each step
// taken back is marked in the journal; the run counts as undone once all are, and
// until then an undo takes back what is left. An item whose automatic step is taken
// back is remembered, so that no scan acts on it by itself again. The status says how
// many steps could not be taken back, and why. Each item is on the run's record
// (RunRecord) before it moves back, and each step once it is taken back; while it
// runs, the undo is registered as the user's work under way (RunningWork). Stopped
// there, or when the program quits, it ends after the step in hand: the steps left
// stay open, and the status says so.
class UndoRun final : public AgentRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UndoRun)

public:
    static inline const QString noPlaceMessage = QStringLiteral("Kein Ort vermerkt");
    static inline const QString goneFromTrashMessage = QStringLiteral("Nicht mehr im Papierkorb");
    static inline const QString otherInTrashMessage =
        QStringLiteral("Im Papierkorb liegt an seiner Stelle inzwischen etwas anderes");
    static inline const QString goneMessage = QStringLiteral("Nicht mehr am Ziel");
    static inline const QString changedMessage = QStringLiteral("Seitdem verändert – bleibt, wo es ist");

    // Starts the undo; a run that is undone, or being undone, is not undone again, and
    // nothing starts while the agent is running. The undo holds `running` until its
    // outcome is shown, as an execution does. The future finishes then.
    static QFuture<void> start(AgentState& agent, const JournalRun& journal, AgentVerify::FileOperations operations);

    // What one pass did: the steps with their marks, a line per step that stayed, the
    // items of automatic steps taken back, as they are now, and whether it was stopped
    // before the end.
    struct Outcome {
        QList<JournalStep> steps;
        QStringList failures;
        QList<UndoneItem> remembered;
        bool stopped = false;
    };
    // Takes back the steps not yet taken back, last first, on the calling thread,
    // noting each on the record; once stop is set, no further step. A step that
    // StepGuard refuses against the kept folders stays, with the reason; one it lets
    // pass acts on its places as the guard found them.
    static Outcome undoSteps(QList<JournalStep> steps, RunFolders& folders,
                             const AgentVerify::FileOperations& operations, RunRecord& record,
                             const std::atomic_bool& stop);

    // Ends the undo after the step in hand, without waiting.
    void cancel();

private:
    UndoRun(AgentState& agent, QUuid id);

    void finish(const Outcome& outcome);
    void stopping() override;
    void abandoned() override;

    QUuid m_id;
    bool m_done = false;
    std::shared_ptr<RunRecord> m_record;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    RunningWork::Ticket m_ticket;
};
