#include "agent/ExecutionRun.h"

#include "agent/AgentFiles.h"
#include "agent/AgentState.h"

#include "core/CopyTree.h"
#include "core/TransferEngine.h"
#include "platform/Background.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <cerrno>

namespace {

using Kind = AgentProposal::Kind;

// Where the Trash put an item, as the journal keeps it: nothing when it did not say.
std::optional<QString> placeInTrash(const Trash::Location& trashed)
{
    if (trashed.filesPath.isEmpty())
        return std::nullopt;
    return trashed.filesPath;
}

} // namespace

ExecutionRun* ExecutionRun::start(AgentState& agent, const QList<AgentProposal>& proposals,
                                  AgentVerify::FileOperations operations)
{
    QList<AgentProposal> allowed;
    std::copy_if(proposals.cbegin(), proposals.cend(), std::back_inserter(allowed), [&agent](const AgentProposal& made) {
        return FileTree::exists(made.source()) && AgentFiles::isAllowed(made.source())
            && !agent.isProtected(made.source());
    });
    if (allowed.isEmpty())
        return nullptr;
    agent.beginExecution();
    auto* run = new ExecutionRun(agent, std::move(allowed), std::move(operations));
    run->step(0);
    return run;
}

ExecutionRun::ExecutionRun(AgentState& agent, QList<AgentProposal> proposals, AgentVerify::FileOperations operations)
    : AgentRun(agent)
    , m_proposals(std::move(proposals))
    , m_operations(std::move(operations))
{
}

void ExecutionRun::step(qsizetype index)
{
    if (index >= m_proposals.size()) {
        finish();
        return;
    }
    const AgentProposal proposal = m_proposals.at(index);
    agent().setStatus(u"Führe aus: " + QString::number(index + 1) + u" von " + QString::number(m_proposals.size())
                      + u" – " + Paths::display(Paths::fileName(proposal.source())));
    // The outcome comes back through the event loop, never on the spot, so a long run
    // does not nest one call per proposal.
    Background::run(
        this, [proposal, operations = m_operations] { return perform(proposal, operations); },
        [this, index, proposal](const Expected<JournalStep>& outcome) {
            if (outcome)
                m_journal.steps.append(*outcome);
            else
                m_failures.append(Paths::display(Paths::fileName(proposal.source())) + u": " + outcome.errorText());
            step(index + 1);
        });
}

void ExecutionRun::finish()
{
    agent().endExecution();
    if (!m_journal.steps.isEmpty())
        agent().editHistory([this](QList<JournalRun>& history) { history.prepend(m_journal); });
    QString summary = QString::number(m_journal.steps.size()) + QStringLiteral(" erledigt");
    if (m_failures.isEmpty())
        summary += u'.';
    else
        summary += u" · " + QString::number(m_failures.size()) + u" fehlgeschlagen: "
            + m_failures.mid(0, 3).join(QStringLiteral("; "));
    agent().setStatus(summary);
    end();
}

Expected<JournalStep> ExecutionRun::perform(const AgentProposal& proposal, const AgentVerify::FileOperations& operations)
{
    const QString source = Paths::standardized(proposal.source());
    if (proposal.kind() == Kind::trash) {
        const Expected<Trash::Location> trashed = Trash::moveToTrash(source);
        if (!trashed.ok())
            return trashed.error();
        return JournalStep{Kind::trash, source, placeInTrash(*trashed), std::nullopt};
    }
    if (!proposal.destination())
        return Error::message(noTargetMessage);
    const Expected<QString> target = AgentFiles::unique(*proposal.destination());
    if (!target.ok())
        return target.error();
    // A folder copied or moved into itself would copy its own growing copy.
    if (Paths::isInside(*target, source))
        return Error::message(CopyTree::intoItselfMessage);
    const QString folder = Paths::parent(*target);
    if (const Expected<void> made = FileTree::makePath(folder); !made)
        return made.error();
    // What a killed copy left there goes before a new one is made.
    TransferEngine::removeStaleTemporaries(folder);

    if (proposal.kind() == Kind::copy) {
        if (const Expected<void> copied =
                AgentVerify::copyChecked(source, *target, operations, AgentVerify::badCopyMessage);
            !copied)
            return copied.error();
        return JournalStep{Kind::copy, source, *target, std::nullopt};
    }

    if (operations.sameVolume(source, folder)) {
        const Expected<void> renamed = FileTree::renameNoReplace(source, *target);
        if (renamed)
            return JournalStep{proposal.kind(), source, *target, std::nullopt};
        // Two mounts of one file system, or an overlay: the kernel refuses the rename
        // and the move becomes a checked copy like any move across volumes.
        if (renamed.errorCode() != EXDEV)
            return renamed.error();
    }
    if (const Expected<void> copied =
            AgentVerify::copyChecked(source, *target, operations, AgentVerify::badMoveCopyMessage);
        !copied)
        return copied.error();
    // The copy stands checked; only once it is on stable storage does the original go,
    // and only to the Trash. Should the Trash refuse it, the copy stays where it is but
    // is not journalled.
    if (const Expected<void> flushed = Durability::flush(folder); !flushed)
        return flushed.error();
    Durability::removingSource(source);
    const Expected<Trash::Location> trashed = Trash::moveToTrash(source);
    if (!trashed.ok())
        return trashed.error();
    return JournalStep{Kind::move, source, *target, placeInTrash(*trashed)};
}
