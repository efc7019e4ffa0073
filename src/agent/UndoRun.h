#pragma once

#include "agent/AgentRun.h"
#include "agent/AgentVerify.h"
#include "agent/JournalRun.h"

#include <QUuid>

// The undo of one executed run, on a pool thread, from its last step to its first:
// moved and trashed items go back where they came from (under a collision-free name
// when that is taken), copies go to the Trash. The run is then marked undone in the
// agent's history, and the status says how many steps could not be taken back.
class UndoRun final : public AgentRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UndoRun)

public:
    // Starts the undo; a run that is undone, or being undone, is not undone again, and
    // nothing starts while the agent is running. The undo holds `running` until its
    // outcome is shown, as an execution does. The future finishes then.
    static QFuture<void> start(AgentState& agent, const JournalRun& journal, AgentVerify::FileOperations operations);

private:
    UndoRun(AgentState& agent, QUuid id);

    void finish(int failures);

    QUuid m_id;
    bool m_done = false;
};
