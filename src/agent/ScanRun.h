#pragma once

#include "agent/AgentProposal.h"
#include "agent/AgentRun.h"
#include "agent/AgentVerify.h"
#include "agent/CleanupRule.h"
#include "agent/DuplicateFinder.h"
#include "agent/JournalRun.h"
#include "agent/RulePass.h"
#include "core/KeptFolders.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

// One check of the user's folders: the duplicate search and the rule pass on pool
// threads, the filters between them, the model's choice of subfolders one candidate
// after the other, the automatic proposals carried out at once (an ExecutionRun) and
// the others appended to the agent's list, with a summary in its status. An automatic
// proposal is listed instead while automatic steps wait for the first-run sheet, and
// for an item whose automatic step the user undid. Listed proposals for items the
// automatic steps moved away leave the list.
class ScanRun final : public AgentRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanRun)

public:
    // Starts a scan with the agent's enabled rules and, when asked, its duplicate
    // folders. Nothing, and no change, while another run is in progress.
    static ScanRun* start(AgentState& agent, bool withDuplicates, AgentVerify::FileOperations operations);

private:
    using Candidate = RulePass::Candidate;

    ScanRun(AgentState& agent, AgentVerify::FileOperations operations);

    void duplicatesFound(const QList<DuplicatePair>& pairs);
    void rulesPassed(const RulePass::Result& result);
    void askModel(qsizetype position);
    void propose();
    // Splits the run's proposals: automatic ones are carried out unless they are held
    // (their items' automatic steps were undone, or automatic steps are not allowed
    // yet); held ones are listed instead.
    void sortAutomatic(const QSet<QString>& held, bool holdAll);
    void executeAutomatic();
    void finish();

    QList<CleanupRule> m_rules;
    // Empty when duplicates are not searched.
    QStringList m_duplicateFolders;
    // Duplicate folders that held more candidates than the finder compares.
    QStringList m_cutFolders;
    bool m_autoDuplicates = false;
    QDateTime m_startedAt;
    // What the desktop and the program need, with the mail stores, as it was when the
    // run began: the walks never enter a mail store.
    KeptFolders m_kept;
    AgentVerify::FileOperations m_operations;
    QList<DuplicatePair> m_pairs;
    QSet<QString> m_duplicates;
    QSet<QString> m_keptFiles;
    QList<Candidate> m_candidates;
    QList<qsizetype> m_waitingForModel;
    qint64 m_checked = 0;
    QStringList m_refusals;
    QList<AgentProposal> m_proposals;
    QList<AgentProposal> m_automatic;
    QList<AgentProposal> m_manual;
    // What the automatic execution did, and how many of its proposals failed.
    QList<JournalStep> m_automaticSteps;
    qsizetype m_automaticFailures = 0;
};
