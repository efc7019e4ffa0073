#pragma once

#include "agent/AgentProposal.h"
#include "agent/AgentRun.h"
#include "agent/AgentVerify.h"
#include "agent/ItemFacts.h"
#include "agent/JournalRun.h"
#include "agent/RunFolders.h"
#include "agent/RunRecord.h"
#include "platform/Durability.h"
#include "platform/Expected.h"
#include "platform/FileTree.h"
#include "platform/RunningWork.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <functional>

// One execution of proposals, one after the other, each on a pool thread: moves
// within a volume are renames that never replace, everything else is a checked copy,
// and a moved original goes to the Trash, never away for good, once its copy is on
// stable storage: the originals of copied moves wait in batches, each batch paying one
// flush per target file system before its originals go. An original that is no longer
// what was copied (something written into it, added or changed meanwhile) stays whole
// at its place and its copy goes again; so does a copy whose original the Trash
// refuses, or whose run is withdrawn, and the folders made for such copies go after
// all of them, innermost first. A copy goes again only as far as it is still what
// the run placed: one written to, or replaced by another file, meanwhile stays, and
// the failure line says so. Every step is on the run's record (RunRecord) before
// it is carried out and once it is done, so that wherever the process ends, nothing it
// did is unknown to the history: a run that did something goes to the front of the
// agent's history when it ends (stopped or cut short by quitting too), and a record
// that a process left behind is settled at the next start. The summary names what
// failed. While it runs, the run is registered as the user's work under way
// (RunningWork); stopped there, it ends after the step in flight, as when the program
// quits. Each proposal is checked again before it is carried out: its source is
// still the kind of item the scan saw, a duplicate still has the same bytes as the
// file that stays, and the target lies where the agent may put things. A folder that
// the desktop or the program needs (KeptFolders), or one that holds such a folder, is
// never put in the Trash, moved, renamed or copied, however old the proposal, and
// neither is anything of a mail store nor a folder that holds one; nor is a step whose
// source and target are one place or lie one in the other (StepGuard): it fails with a
// line that says so.
class ExecutionRun final : public AgentRun {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExecutionRun)

public:
    static inline const QString noTargetMessage = QStringLiteral("Kein Ziel");
    static inline const QString changedMessage = QStringLiteral("Hat sich seit der Prüfung geändert");
    // After the name of the file a duplicate is kept for, when it is gone or another.
    static inline const QString keptRemovedMessage = QStringLiteral(" wurde seit der Prüfung entfernt");
    static inline const QString keptChangedMessage = QStringLiteral(" hat sich seit der Prüfung geändert");

    // Added to the failure line of a move taken back whose copy was changed or
    // replaced after the run placed it: that copy stays.
    static QString copyStaysNote(const QString& copy);

    // What one proposal did: its journal step; for a move that became a copy, the
    // original is still there and waits for the flush of its copy (bytes is its size),
    // original is what was seen of it before it was copied, and copy what was seen of
    // the copy once it stood at its place.
    struct Performed {
        JournalStep step;
        bool originalWaits = false;
        qint64 bytes = 0;
        FileTree::Seen original{};
        FileTree::Seen copy{};
    };

    // Where an earlier step of the run (a move or a rename) placed the file a duplicate
    // is kept for, and what the step saw of it there: the duplicate is compared with
    // that file while it is still the one the step placed.
    struct Followed {
        QString path;
        ItemFacts placed;
    };

    // Where a step is noted: the run's record, the proposal's place in the run, and
    // whether it is an automatic one.
    struct Noting {
        std::shared_ptr<RunRecord> record;
        qsizetype index = 0;
        bool automatic = false;
    };

    // Carries out one proposal on the calling (worker) thread: what was done, or the
    // error that stopped it. Nothing is deleted, and no moved original goes yet; a step
    // that StepGuard refuses (its source and target one place or one in the other, or
    // either the home, the root or a kept folder, or holding one) is not carried out,
    // and one it lets pass acts on its places as the guard found them, and journals
    // them so. What it is about to do is noted before it does it (a step that cannot be
    // noted is not carried out), and what it did once it is done. What it puts in a
    // folder, the run's folders learn (RunFolders). keptMoved is where the run's own
    // steps placed the file a duplicate is kept for, when they moved it.
    static Expected<Performed> perform(const AgentProposal& proposal, RunFolders& folders,
                                       const AgentVerify::FileOperations& operations, const Noting& noting,
                                       const std::optional<Followed>& keptMoved = std::nullopt);

    // Starts a run over the proposals that may still be touched: those that exist, lie
    // in no system location and are protected by no profile. Nothing when none is left.
    // They run in the given order, except that duplicates come last, so that the file
    // a duplicate is kept for is never put away after its twin in the same run.
    static ExecutionRun* start(AgentState& agent, const QList<AgentProposal>& proposals,
                               AgentVerify::FileOperations operations);

    // The steps done so far, in the proposals' order; a step of an automatic proposal
    // is marked so. And how many proposals failed.
    const QList<JournalStep>& steps() const { return m_journal.steps; }
    qsizetype failureCount() const { return m_failures.size(); }

    // Stops the run without waiting: the step in flight ends, moves whose originals
    // still wait go back, no further proposal is carried out, and the steps done are
    // journalled; then the run ends with its summary.
    void cancel();

private:
    ExecutionRun(AgentState& agent, QList<AgentProposal> proposals, AgentVerify::FileOperations operations);

    struct Settled;

    void step(qsizetype index);
    void performed(qsizetype index, const Expected<Performed>& outcome);
    // Flushes the waiting copies and puts their originals in the Trash on the pool,
    // then goes on with next.
    void settle(std::function<void()> next);
    void applySettled(const Settled& settled);
    void fail(qsizetype index, const QString& source, const QString& reason);
    // Where the steps done so far placed the item at path, when they moved it.
    std::optional<Followed> followed(const QString& path) const;
    // Takes a step done into the run.
    void noteDone(qsizetype index, const JournalStep& step);
    // Takes back the moves whose originals still wait, then goes on with next.
    void withdrawWaiting(std::function<void()> next);
    // The originals and copies of the moves that wait: what settling them touches.
    QStringList waitingPaths() const;
    // Writes the steps done into the history; false when there are none.
    bool journal();
    // The folders the steps took from and filled have their sizes computed again.
    void tellFolderSizes() const;
    void finish();
    void abandoned() override;

    QList<AgentProposal> m_proposals;
    AgentVerify::FileOperations m_operations;
    // The folders that stay, as they were when the run began, and what its steps learnt
    // of the folders they touch.
    std::shared_ptr<RunFolders> m_folders;
    JournalRun m_journal;
    // By proposal, so that the journal and the summary keep the proposals' order.
    QMap<qsizetype, JournalStep> m_done;
    // The moves and renames done, by the places they took their items from.
    QHash<QString, QList<qsizetype>> m_movedFrom;
    QMap<qsizetype, QString> m_failures;
    // Moves whose originals wait for the flush of their copies, with what was seen of
    // each original before it was copied and of its copy once placed.
    Durability::PendingSources m_pending;
    QHash<qsizetype, Performed> m_waiting;
    // The record of the run, or why there is none.
    std::shared_ptr<RunRecord> m_record;
    QString m_recordFailure;
    RunningWork::Ticket m_ticket;
    bool m_cancelled = false;
    bool m_finished = false;
};
