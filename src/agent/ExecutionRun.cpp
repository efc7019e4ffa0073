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
        if (m_pending.isEmpty())
            finish();
        else
            settle([this] { finish(); });
        return;
    }
    const AgentProposal proposal = m_proposals.at(index);
    agent().setStatus(u"Führe aus: " + QString::number(index + 1) + u" von " + QString::number(m_proposals.size())
                      + u" – " + Paths::display(Paths::fileName(proposal.source())));
    // The outcome comes back through the event loop, never on the spot, so a long run
    // does not nest one call per proposal.
    Background::run(
        this, [proposal, operations = m_operations] { return perform(proposal, operations); },
        [this, index, proposal](const Expected<Performed>& outcome) {
            if (!outcome) {
                fail(index, proposal.source(), outcome.errorText());
            } else if (!outcome->originalWaits) {
                m_done.insert(index, outcome->step);
            } else {
                m_waiting.insert(index, outcome->step);
                m_pending.add(index, outcome->step.from, Paths::parent(*outcome->step.to), outcome->bytes);
                if (m_pending.isFull()) {
                    settle([this, index] { step(index + 1); });
                    return;
                }
            }
            step(index + 1);
        });
}

void ExecutionRun::settle(std::function<void()> next)
{
    struct Settled {
        QMap<qsizetype, JournalStep> done;
        QMap<qsizetype, QString> failures; // the reasons
    };
    Background::run(
        this,
        [pending = std::exchange(m_pending, {}), waiting = std::exchange(m_waiting, {})]() mutable {
            Settled settled;
            pending.settle([&](const Durability::PendingSources::Item& item, const Expected<void>& flushed) {
                // Without the flush the copy may not survive a power cut: the original
                // stays. Should the Trash refuse it, the copy stays but is not journalled.
                if (!flushed) {
                    settled.failures.insert(item.key, flushed.errorText());
                    return;
                }
                const Expected<Trash::Location> trashed = Trash::moveToTrash(item.source);
                if (!trashed.ok()) {
                    settled.failures.insert(item.key, trashed.errorText());
                    return;
                }
                JournalStep moved = waiting.value(item.key);
                moved.trashedOriginal = placeInTrash(*trashed);
                settled.done.insert(item.key, moved);
            });
            return settled;
        },
        [this, next = std::move(next)](const Settled& settled) {
            m_done.insert(settled.done);
            for (auto failed = settled.failures.cbegin(); failed != settled.failures.cend(); ++failed)
                fail(failed.key(), m_proposals.at(failed.key()).source(), failed.value());
            next();
        });
}

void ExecutionRun::fail(qsizetype index, const QString& source, const QString& reason)
{
    m_failures.insert(index, Paths::display(Paths::fileName(source)) + u": " + reason);
}

void ExecutionRun::finish()
{
    agent().endExecution();
    m_journal.steps = m_done.values();
    if (!m_journal.steps.isEmpty())
        agent().editHistory([this](QList<JournalRun>& history) { history.prepend(m_journal); });
    QString summary = QString::number(m_journal.steps.size()) + QStringLiteral(" erledigt");
    if (m_failures.isEmpty())
        summary += u'.';
    else
        summary += u" · " + QString::number(m_failures.size()) + u" fehlgeschlagen: "
            + m_failures.values().mid(0, 3).join(QStringLiteral("; "));
    agent().setStatus(summary);
    end();
}

Expected<ExecutionRun::Performed> ExecutionRun::perform(const AgentProposal& proposal, const AgentVerify::FileOperations& operations)
{
    const QString source = Paths::standardized(proposal.source());
    if (proposal.kind() == Kind::trash) {
        const Expected<Trash::Location> trashed = Trash::moveToTrash(source);
        if (!trashed.ok())
            return trashed.error();
        return Performed{{Kind::trash, source, placeInTrash(*trashed), std::nullopt}};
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
        return Performed{{Kind::copy, source, *target, std::nullopt}};
    }

    if (operations.sameVolume(source, folder)) {
        const Expected<void> renamed = FileTree::renameNoReplace(source, *target);
        if (renamed)
            return Performed{{proposal.kind(), source, *target, std::nullopt}};
        // Two mounts of one file system, or an overlay: the kernel refuses the rename
        // and the move becomes a checked copy like any move across volumes.
        if (renamed.errorCode() != EXDEV)
            return renamed.error();
    }
    if (const Expected<void> copied =
            AgentVerify::copyChecked(source, *target, operations, AgentVerify::badMoveCopyMessage);
        !copied)
        return copied.error();
    // The copy stands checked; its original goes to the Trash (never away for good)
    // once the copy is on stable storage, with the rest of its batch.
    return Performed{{Kind::move, source, *target, std::nullopt}, true, TransferEngine::measure(*target).bytes};
}
