#pragma once

#include "agent/AgentProposal.h"
#include "agent/AgentRun.h"
#include "agent/AgentVerify.h"
#include "agent/JournalRun.h"
#include "platform/Expected.h"

#include <QList>
#include <QStringList>

// One execution of proposals, one after the other, each on a pool thread: moves
// within a volume are renames that never replace, everything else is a checked copy,
// and a moved original goes to the Trash, never away for good. A run that did
// something is journalled at the front of the agent's history; the summary names
// what failed.
class ExecutionRun final : public AgentRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExecutionRun)

public:
    static inline const QString noTargetMessage = QStringLiteral("Kein Ziel");

    // Carries out one proposal on the calling (worker) thread: the journal step of what
    // was done, or the error that stopped it. Nothing is deleted.
    static Expected<JournalStep> perform(const AgentProposal& proposal,
                                         const AgentVerify::FileOperations& operations =
                                             AgentVerify::FileOperations::standard());

    // Starts a run over the proposals that may still be touched: those that exist, lie
    // in no system location and are protected by no profile. Nothing when none is left.
    static ExecutionRun* start(AgentState& agent, const QList<AgentProposal>& proposals,
                               AgentVerify::FileOperations operations);

private:
    ExecutionRun(AgentState& agent, QList<AgentProposal> proposals, AgentVerify::FileOperations operations);

    void step(qsizetype index);
    void finish();

    QList<AgentProposal> m_proposals;
    AgentVerify::FileOperations m_operations;
    JournalRun m_journal;
    QStringList m_failures;
};
