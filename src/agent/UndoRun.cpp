#include "agent/UndoRun.h"

#include "agent/AgentFiles.h"
#include "agent/AgentState.h"

#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <cerrno>

namespace {

using Kind = AgentProposal::Kind;

// Sends a copy the agent made to the Trash. Only when the Trash refuses it, and the
// copy still matches the original that is back in its place, is it removed for good:
// it holds nothing the original does not. Otherwise it stays.
void putAwayCopy(const QString& copy, const QString& original)
{
    if (Trash::moveToTrash(copy).ok())
        return;
    if (AgentVerify::verifyCopy(original, copy))
        (void)FileTree::remove(copy, FileTree::Removal::makeWritable);
}

// Moves item to target (free when asked). Within a volume a rename that never
// replaces; across volumes a checked copy, after which the item left behind is put
// away like any copy. An item inside the Trash is taken out the freedesktop way (its
// ".trashinfo" goes); should it have to be copied out, it stays in the Trash.
bool moveBack(const QString& item, const QString& target, bool inTrash,
              const AgentVerify::FileOperations& operations)
{
    const Expected<void> moved = inTrash ? Trash::restore(item, target) : FileTree::renameNoReplace(item, target);
    if (moved)
        return true;
    if (moved.errorCode() != EXDEV)
        return false;
    if (!AgentVerify::copyChecked(item, target, operations, AgentVerify::badCopyMessage))
        return false;
    if (!inTrash)
        putAwayCopy(item, target);
    return true;
}

// Takes one step back; false when it could not be put back.
bool undoStep(const JournalStep& step, const AgentVerify::FileOperations& operations)
{
    if (!step.to)
        return false;
    const QString to = *step.to;
    if (step.kind == Kind::copy)
        return Trash::moveToTrash(to).ok();
    if (!FileTree::makePath(Paths::parent(step.from)))
        return false;
    const Expected<QString> target = AgentFiles::unique(step.from);
    if (!target.ok())
        return false;
    if (step.trashedOriginal && FileTree::exists(*step.trashedOriginal)) {
        // A move across volumes: the original comes back from the Trash, and the copy
        // that stood in for it goes.
        if (!moveBack(*step.trashedOriginal, *target, true, operations))
            return false;
        putAwayCopy(to, *target);
        return true;
    }
    // The item itself moves back; for a move across volumes whose original has left
    // the Trash, that is the copy, which then comes back as a checked copy.
    return moveBack(to, *target, step.kind == Kind::trash, operations);
}

int undoSteps(const QList<JournalStep>& steps, const AgentVerify::FileOperations& operations)
{
    int failures = 0;
    for (auto step = steps.crbegin(); step != steps.crend(); ++step) {
        if (!undoStep(*step, operations))
            ++failures;
    }
    return failures;
}

} // namespace

QFuture<void> UndoRun::start(AgentState& agent, const JournalRun& journal, AgentVerify::FileOperations operations)
{
    // Files that an execution, a scan or another undo is moving are not taken back
    // meanwhile.
    if (agent.running())
        return QtFuture::makeReadyFuture();
    const QList<UndoRun*> runs = agent.findChildren<UndoRun*>(Qt::FindDirectChildrenOnly);
    if (std::any_of(runs.cbegin(), runs.cend(), [&](const UndoRun* run) { return run->m_id == journal.id && !run->m_done; }))
        return QtFuture::makeReadyFuture();
    const QList<JournalRun>& history = agent.history();
    const auto stored = std::find_if(history.cbegin(), history.cend(),
                                     [&](const JournalRun& entry) { return entry.id == journal.id; });
    if (journal.undone || (stored != history.cend() && stored->undone)) {
        agent.setStatus(QStringLiteral("Dieser Lauf ist schon rückgängig gemacht."));
        return QtFuture::makeReadyFuture();
    }
    agent.setStatus(QStringLiteral("Mache rückgängig …"));
    // Held like an execution, so that nothing else starts until the files are back.
    agent.beginExecution();
    auto* run = new UndoRun(agent, journal.id);
    Background::run(
        run, [steps = journal.steps, operations = std::move(operations)] { return undoSteps(steps, operations); },
        [run](int failures) { run->finish(failures); });
    return run->future();
}

UndoRun::UndoRun(AgentState& agent, QUuid id) : AgentRun(agent), m_id(id) {}

void UndoRun::finish(int failures)
{
    m_done = true;
    agent().endExecution();
    const QList<JournalRun>& history = agent().history();
    const auto found = std::find_if(history.cbegin(), history.cend(),
                                    [&](const JournalRun& entry) { return entry.id == m_id; });
    if (found != history.cend()) {
        const qsizetype index = found - history.cbegin();
        agent().editHistory([index](QList<JournalRun>& runs) { runs[index].undone = true; });
    }
    if (failures == 0)
        agent().setStatus(QStringLiteral("Rückgängig gemacht."));
    else
        agent().setStatus(u"Rückgängig – " + QString::number(failures)
                          + u" Datei(en) konnten nicht zurückgelegt werden.");
    end();
}
