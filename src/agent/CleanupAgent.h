#pragma once

#include "agent/AgentSchedule.h"
#include "agent/AgentState.h"
#include "agent/AgentVerify.h"
#include "core/KeptFolders.h"
#include "platform/Expected.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Defaults;

// The cleanup agent. Its state (rules, duplicate folders, profiles, pendingProfile,
// intervalHours, autoDuplicates, proposals, chosen, history, running, status,
// newSinceViewed, lastRun) and the protection test are those of AgentState; here are
// the operations the agent window, the toolbar and the app start. Each long one is a
// run object the agent owns (ScanRun, FolderAnalysis, ExecutionRun, UndoRun), which
// applies its results to the state; what a run would hand back after the agent is
// gone is dropped. The file tests and passes the runs use are modules of their own:
// AgentFiles, ScriptReferences, RulePass, DuplicateFinder, RemovableFolders,
// ProjectDetection, UsageFacts, BuiltInRules, AgentVerify.
class CleanupAgent final : public AgentState {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CleanupAgent)

public:
    // The error that stops one of the agent's file operations: one German message.
    using AgentError = Error;

    // The process-wide agent, created on first use with the user's settings.
    static CleanupAgent& shared();
    // The ten example rules the rules sheet offers, made anew (new ids) at each call.
    static QList<CleanupRule> exampleRules();
    // An agent over the given settings (tests pass a fresh store): reads them back,
    // falls back to the defaults where nothing usable is stored, and brings the
    // built-in rules up to date.
    explicit CleanupAgent(Defaults& defaults, QObject* parent = nullptr);
    ~CleanupAgent() override;

    // --- Scan and schedule ---

    // One check of the user's folders (ScanRun). Returns at once, without any change,
    // while another run is in progress. The future finishes when the summary is shown.
    QFuture<void> scan(bool withDuplicates = true);
    // Starts the schedule; called once at launch.
    void start();
    // The interval in seconds that the live timer compares with; nothing without one.
    std::optional<double> scheduledIntervalSeconds() const { return m_schedule.intervalSeconds(); }
    // What the timer does when it fires: a scan with duplicates when one is due and
    // nothing is running, then the follow-up when there is one.
    QFuture<void> handleScheduleTimer();
    // Work that follows each scheduled scan (the receipt scanner installs its daily
    // scan here); the timer awaits it. Nothing follows without one.
    using FollowUp = std::function<QFuture<void>()>;
    void setScheduledFollowUp(FollowUp followUp) { m_scheduledFollowUp = std::move(followUp); }

    // --- One chosen folder ---

    // Analyses the folder (FolderAnalysis::start). The future finishes when the run ends.
    QFuture<void> analyze(const QString& folder);
    // Stores the confirmed profile in place of any with the same root, clears
    // pendingProfile and starts an analysis of the profile's root.
    void confirmPendingProfile(const FolderProfile& profile);
    // Hands the proposals for the folder (all of them without one) to an outside
    // assistant as a check report (CheckReport::handOver); the outcome is in status.
    void handOverToClaude(const std::optional<QString>& folder);

    // --- Execution and undo ---

    // The file services of execution and undo (tests stand in for a second volume or
    // a copy that comes out wrong).
    void setFileOperations(AgentVerify::FileOperations operations) { m_fileOperations = std::move(operations); }
    // Carries out the ticked proposals (ExecutionRun): they leave the list, and the
    // ticks go, before anything is touched. The future finishes when the summary is
    // shown.
    QFuture<void> executeChosen();
    // Drops the proposals from the list and their ticks; nothing on disk changes.
    void discard(const QSet<QUuid>& ids);
    // Takes an executed run back (UndoRun); returns at once while the agent is running,
    // and holds `running` itself. The future finishes when the outcome is shown.
    QFuture<void> undo(const JournalRun& run);
    // Finishes when the records that runs of an earlier process left behind (it ended
    // while they ran) are settled into the history; the agent starts this itself.
    QFuture<void> leftoversSettled() const { return m_settled; }

private:
    void schedule() override;
    // Settles what runs of an earlier process left on record, on the pool: each
    // execution's steps join the history, each undo's marks its run. A record that
    // cannot be read is set aside, and the status names it.
    void settleLeftovers();

    AgentSchedule m_schedule;
    FollowUp m_scheduledFollowUp;
    AgentVerify::FileOperations m_fileOperations = AgentVerify::FileOperations::standard();
    // The folder of the check reports is the agent's own: no cleanup takes it away.
    KeptFolders::Registration m_keptReports;
    QFuture<void> m_settled;
};
