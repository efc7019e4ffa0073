// Execution of the agent's proposals: each runs on a worker thread, one after the
// other; moves within a volume are renames that never replace, everything else is a
// checked copy, and a moved original goes to the Trash, never away for good. Every
// run that did something is journalled at the front of the history.

#include "agent/AgentVerify.h"
#include "agent/CleanupAgent.h"

#include "platform/FileTree.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent>

#include <cerrno>

namespace {

using Kind = AgentProposal::Kind;
using AgentError = CleanupAgent::AgentError;

// Where the Trash put an item, as the journal keeps it: nothing when it did not say.
std::optional<QString> placeInTrash(const Trash::Location& trashed)
{
    if (trashed.filesPath.isEmpty())
        return std::nullopt;
    return trashed.filesPath;
}

struct ExecutionRun {
    QPromise<void> promise;
    QList<AgentProposal> proposals;
    JournalRun journal;
    QStringList failures;
};

} // namespace

void CleanupAgent::setFileOperations(FileOperations operations)
{
    m_fileOperations = std::move(operations);
}

Expected<QString> CleanupAgent::unique(const QString& path)
{
    const QString standard = Paths::standardized(path);
    return UniqueName::uniqueURL(Paths::fileName(standard), Paths::parent(standard));
}

QFuture<void> CleanupAgent::executeChosen()
{
    QList<AgentProposal> picked;
    QList<AgentProposal> left;
    for (const AgentProposal& proposal : std::as_const(m_proposals))
        (m_chosen.contains(proposal.id()) ? picked : left).append(proposal);
    setProposals(left);
    setChosen({});
    return execute(picked);
}

void CleanupAgent::discard(const QSet<QUuid>& ids)
{
    editProposals([&](QList<AgentProposal>& proposals) {
        proposals.removeIf([&](const AgentProposal& proposal) { return ids.contains(proposal.id()); });
    });
    editChosen([&](QSet<QUuid>& chosen) { chosen.subtract(ids); });
}

void CleanupAgent::beginExecution()
{
    ++m_executions;
    publishRunning();
}

void CleanupAgent::endExecution()
{
    --m_executions;
    publishRunning();
}

QFuture<void> CleanupAgent::execute(const QList<AgentProposal>& proposals)
{
    auto run = std::make_shared<ExecutionRun>();
    for (const AgentProposal& proposal : proposals) {
        if (QFileInfo::exists(proposal.source()) && isAllowed(proposal.source()) && !isProtected(proposal.source()))
            run->proposals.append(proposal);
    }
    if (run->proposals.isEmpty())
        return QtFuture::makeReadyFuture();
    run->promise.start();
    QFuture<void> finished = run->promise.future();
    beginExecution();

    // The step function holds itself weakly; each pending continuation holds it, so it
    // lives exactly as long as the run goes on. Should the agent go away meanwhile,
    // the operation in flight still ends on its worker and its outcome is dropped.
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    *step = [this, run, weakStep = std::weak_ptr(step)](qsizetype index) {
        if (index >= run->proposals.size()) {
            endExecution();
            if (!run->journal.steps.isEmpty())
                editHistory([&](QList<JournalRun>& history) { history.prepend(run->journal); });
            QString summary = QString::number(run->journal.steps.size()) + QStringLiteral(" erledigt");
            if (run->failures.isEmpty())
                summary += u'.';
            else
                summary += u" · " + QString::number(run->failures.size()) + u" fehlgeschlagen: "
                    + run->failures.mid(0, 3).join(QStringLiteral("; "));
            setStatus(summary);
            run->promise.finish();
            return;
        }
        const AgentProposal proposal = run->proposals.at(index);
        setStatus(u"Führe aus: " + QString::number(index + 1) + u" von " + QString::number(run->proposals.size())
                  + u" – " + Paths::fileName(proposal.source()));
        // The outcome is handed back through the event loop, never run on the spot, so
        // a long run does not nest one call per proposal.
        QPointer<CleanupAgent> guard(this);
        (void)QtConcurrent::run([guard, run, step = weakStep.lock(), index, proposal, operations = m_fileOperations] {
            Outcome outcome = perform(proposal, operations);
            MainThread::post([guard, run, step, index, proposal, outcome = std::move(outcome)] {
                if (!guard)
                    return;
                if (const auto* done = std::get_if<JournalStep>(&outcome))
                    run->journal.steps.append(*done);
                else
                    run->failures.append(Paths::fileName(proposal.source()) + u": "
                                         + std::get<AgentError>(outcome).errorDescription());
                (*step)(index + 1);
            });
        });
    };
    (*step)(0);
    return finished;
}

CleanupAgent::Outcome CleanupAgent::perform(const AgentProposal& proposal, const FileOperations& operations)
{
    const QString source = Paths::standardized(proposal.source());
    if (proposal.kind() == Kind::trash) {
        const Expected<Trash::Location> trashed = Trash::moveToTrash(source);
        if (!trashed.ok())
            return AgentError(trashed.errorText());
        return JournalStep{Kind::trash, source, placeInTrash(*trashed), std::nullopt};
    }
    if (!proposal.destination())
        return AgentError(noTargetMessage);
    const Expected<QString> target = unique(*proposal.destination());
    if (!target.ok())
        return AgentError(target.errorText());
    // A folder copied or moved into itself would copy its own growing copy.
    if (Paths::isInside(*target, source))
        return AgentError(QStringLiteral("Der Zielordner liegt in der Quelle."));
    const QString folder = Paths::parent(*target);
    if (const Expected<void> made = FileTree::makePath(folder); !made)
        return AgentError(made.errorText());

    if (proposal.kind() == Kind::copy) {
        if (const std::optional<QString> error = AgentVerify::copyChecked(source, *target, operations, badCopyMessage))
            return AgentError(*error);
        return JournalStep{Kind::copy, source, *target, std::nullopt};
    }

    if (operations.sameVolume(source, folder)) {
        const Expected<void> renamed = FileTree::renameNoReplace(source, *target);
        if (renamed)
            return JournalStep{proposal.kind(), source, *target, std::nullopt};
        // Two mounts of one file system, or an overlay: the kernel refuses the rename
        // and the move becomes a checked copy like any move across volumes.
        if (renamed.errorCode() != EXDEV)
            return AgentError(renamed.errorText());
    }
    if (const std::optional<QString> error =
            AgentVerify::copyChecked(source, *target, operations, badMoveCopyMessage))
        return AgentError(*error);
    // The copy stands checked; only now does the original go, and only to the Trash.
    // Should the Trash refuse it, the copy stays where it is but is not journalled.
    const Expected<Trash::Location> trashed = Trash::moveToTrash(source);
    if (!trashed.ok())
        return AgentError(trashed.errorText());
    return JournalStep{Kind::move, source, *target, placeInTrash(*trashed)};
}
