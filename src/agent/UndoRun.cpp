#include "agent/UndoRun.h"

#include "agent/AgentFiles.h"
#include "agent/AgentState.h"
#include "agent/ItemFacts.h"
#include "agent/RunSettlement.h"
#include "agent/StepGuard.h"
#include "core/FolderSizes.h"

#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <cerrno>

namespace {

using Kind = AgentProposal::Kind;

// Notes on the record where an item is about to go (none: into the Trash) before it
// moves; an item that cannot be noted stays where it is.
using Note = std::function<Expected<void>(const QString& item, const std::optional<QString>& target)>;

// Moves item to target (free when asked). Within a volume a rename that never
// replaces; across volumes a checked copy, after which the item left behind is put
// away like any copy. An item inside the Trash is taken out the freedesktop way (its
// ".trashinfo" goes); should it have to be copied out, it stays in the Trash.
Expected<void> moveBack(const QString& item, const QString& target, bool inTrash,
                        const AgentVerify::FileOperations& operations)
{
    const Expected<void> moved = inTrash ? Trash::restore(item, target) : FileTree::renameNoReplace(item, target);
    if (moved || moved.errorCode() != EXDEV)
        return moved;
    if (const Expected<void> copied = AgentVerify::copyChecked(item, target, operations, AgentVerify::badCopyMessage);
        !copied)
        return copied;
    if (!inTrash)
        AgentVerify::putAwayCopy(item, target);
    return {};
}

// Puts the item back at `from`, or under its collision-free variant: the folder that
// held it is made again only for this, and goes again when the item cannot come back.
Expected<QString> putBack(const QString& item, const QString& from, bool inTrash, RunFolders& folders,
                          const AgentVerify::FileOperations& operations, const Note& note)
{
    const Expected<QStringList> made = AgentFiles::makeFolders(Paths::parent(from));
    if (!made)
        return made.error();
    folders.entered(*made);
    Expected<QString> target = AgentFiles::unique(from);
    if (target.ok()) {
        if (const Expected<void> noted = note(item, *target); !noted)
            target = noted.error();
        else if (const Expected<void> moved = moveBack(item, *target, inTrash, operations); !moved)
            target = moved.error();
        else
            folders.entered({*target});
    }
    if (!target.ok())
        AgentFiles::removeEmptyFolders(*made);
    return target;
}

// True while the item at the path is what execution left there (older journals hold
// no facts and are taken at their word).
bool unchanged(const std::optional<ItemFacts>& facts, const QString& path)
{
    return !facts || facts->stillAt(path);
}

// Fine while the item execution left at `to` is there as it left it; else why not.
Expected<void> leftAsItWas(const JournalStep& step, const QString& gone, const QString& changed)
{
    if (!FileTree::exists(*step.to))
        return Error::message(gone);
    if (!unchanged(step.toFacts, *step.to))
        return Error::message(changed);
    return {};
}

// Takes one step back, or says why not; where the item the step acted on is now.
Expected<QString> undoStep(const JournalStep& journalled, RunFolders& folders,
                           const AgentVerify::FileOperations& operations, const Note& note)
{
    if (!journalled.to)
        return Error::message(UndoRun::noPlaceMessage);
    // A journal edited or spoilt since may name one place twice, or a kept folder. What
    // is done acts on the places the guard judged, as the file system reaches them.
    const Expected<JournalStep> judged = StepGuard::check(journalled, folders.kept());
    if (!judged)
        return judged.error();
    const JournalStep& step = *judged;
    const QString to = *step.to;
    switch (step.kind) {
    case Kind::copy: {
        if (const Expected<void> there = leftAsItWas(step, UndoRun::goneMessage, UndoRun::changedMessage); !there)
            return there.error();
        if (const Expected<void> noted = note(to, std::nullopt); !noted)
            return noted.error();
        const Expected<Trash::Location> trashed = Trash::moveToTrash(to);
        if (!trashed.ok())
            return trashed.error();
        // The copied item never left its place.
        return step.from;
    }
    case Kind::trash: {
        // The Trash gives a freed name to the next item the user trashes.
        if (const Expected<void> there =
                leftAsItWas(step, UndoRun::goneFromTrashMessage, UndoRun::otherInTrashMessage);
            !there)
            return there.error();
        return putBack(to, step.from, true, folders, operations, note);
    }
    case Kind::move:
    case Kind::rename:
        break;
    }
    const bool originalInTrash = step.trashedOriginal && FileTree::exists(*step.trashedOriginal)
        && unchanged(step.trashedOriginalFacts, *step.trashedOriginal);
    if (originalInTrash) {
        // A move across volumes: the original comes back from the Trash, and the copy
        // that stood in for it goes, unless the user has worked on it since.
        const bool copyThere = FileTree::exists(to);
        if (copyThere && !unchanged(step.toFacts, to))
            return Error::message(UndoRun::changedMessage);
        const Expected<QString> back = putBack(*step.trashedOriginal, step.from, true, folders, operations, note);
        if (!back)
            return back.error();
        if (copyThere)
            AgentVerify::putAwayCopy(to, *back);
        return back;
    }
    // The item itself moves back; for a move across volumes whose original has left
    // the Trash, that is the copy, which then comes back as a checked copy.
    if (const Expected<void> there = leftAsItWas(step, UndoRun::goneMessage, UndoRun::changedMessage); !there)
        return there.error();
    return putBack(to, step.from, false, folders, operations, note);
}

} // namespace

UndoRun::Outcome UndoRun::undoSteps(QList<JournalStep> steps, RunFolders& folders,
                                    const AgentVerify::FileOperations& operations, RunRecord& record,
                                    const std::atomic_bool& stop)
{
    Outcome outcome;
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        JournalStep& step = steps[i];
        if (step.undone)
            continue;
        // Stopped: the steps left stay open, for a later undo.
        if (stop.load()) {
            outcome.stopped = true;
            break;
        }
        const Note note = [&](const QString& item, const std::optional<QString>& target) {
            return record.noteBefore(RunSettlement::undoing(i, step, item, target));
        };
        const Expected<QString> undone = undoStep(step, folders, operations, note);
        step.undone = undone.ok();
        step.undoFailure = undone.ok() ? std::nullopt : std::optional(undone.errorText());
        (void)record.write(RunSettlement::undone(i, step, undone ? std::optional(*undone) : std::nullopt));
        if (!undone) {
            outcome.failures.append(Paths::display(Paths::fileName(step.from)) + u": " + undone.errorText());
            continue;
        }
        // The user did not want this done by itself: the item is not acted on by itself
        // again.
        if (step.automatic) {
            if (const std::optional<UndoneItem> item = UndoneItem::at(*undone))
                outcome.remembered.append(*item);
        }
    }
    // The folders execution made for the items taken back go once they are empty
    // again; a folder the user filled stays, and is tried again by a later undo. Only
    // those the guard lets go: a folder the desktop or a mail program keeps stays,
    // whatever the journal says.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        if (steps.at(i).undone && !steps.at(i).createdFolders.isEmpty())
            steps[i].createdFolders =
                AgentFiles::removeEmptyFolders(StepGuard::madeFolders(steps.at(i), folders.kept()));
    }
    outcome.steps = std::move(steps);
    return outcome;
}

QFuture<void> UndoRun::start(AgentState& agent, const JournalRun& journal, AgentVerify::FileOperations operations)
{
    // Files that an execution, a scan or another undo is moving are not taken back
    // meanwhile.
    if (agent.running())
        return QtFuture::makeReadyFuture();
    const QList<UndoRun*> runs = agent.findChildren<UndoRun*>(Qt::FindDirectChildrenOnly);
    if (std::any_of(runs.cbegin(), runs.cend(), [&](const UndoRun* run) { return run->m_id == journal.id && !run->m_done; }))
        return QtFuture::makeReadyFuture();
    // The journal as stored knows which steps an earlier undo took back already.
    const QList<JournalRun>& history = agent.history();
    const auto stored = std::find_if(history.cbegin(), history.cend(),
                                     [&](const JournalRun& entry) { return entry.id == journal.id; });
    const JournalRun& current = stored != history.cend() ? *stored : journal;
    if (journal.undone || current.stepsLeft() == 0) {
        agent.setStatus(QStringLiteral("Dieser Lauf ist schon rückgängig gemacht."));
        return QtFuture::makeReadyFuture();
    }
    // Nothing moves back that the record would not know.
    Expected<std::shared_ptr<RunRecord>> record =
        RunRecord::begin(RunRecord::Kind::undo, journal.id, current.date, agent.settingsFile());
    if (!record) {
        agent.setStatus(u"Rückgängig nicht möglich – der Verlauf kann nicht geschrieben werden: " + record.errorText());
        return QtFuture::makeReadyFuture();
    }
    agent.setStatus(QStringLiteral("Mache rückgängig …"));
    // Held like an execution, so that nothing else starts until the files are back.
    agent.beginExecution();
    auto* run = new UndoRun(agent, journal.id);
    run->m_record = std::move(*record);
    QStringList touching;
    for (const JournalStep& step : current.steps)
        touching << step.from << step.to.value_or(QString());
    run->m_ticket =
        RunningWork::shared().begin(QStringLiteral("Aufräum-Agent: Rückgängig machen"), run, &UndoRun::cancel);
    run->runAwaited(
        [steps = current.steps, folders = RunFolders::now(), operations = std::move(operations),
         record = run->m_record, stop = run->m_stop] { return undoSteps(steps, *folders, operations, *record, *stop); },
        [run](const Outcome& outcome) { run->finish(outcome); },
        touching);
    return run->future();
}

UndoRun::UndoRun(AgentState& agent, QUuid id) : AgentRun(agent), m_id(id) {}

void UndoRun::cancel()
{
    m_stop->store(true);
}

void UndoRun::stopping()
{
    cancel();
}

void UndoRun::abandoned()
{
    // Quitting waited for no volume that does not answer: what the undo still does
    // there is on its record, for the next start to settle.
    if (!m_done)
        m_ticket.end();
}

void UndoRun::finish(const Outcome& outcome)
{
    m_done = true;
    agent().endExecution();
    for (const JournalStep& step : outcome.steps) // the folders it took back from and refilled
        FolderSizes::shared().itemMoved(step.from, step.to.value_or(step.from));
    const QList<JournalRun>& history = agent().history();
    const auto found = std::find_if(history.cbegin(), history.cend(),
                                    [&](const JournalRun& entry) { return entry.id == m_id; });
    if (found != history.cend()) {
        const qsizetype index = found - history.cbegin();
        agent().editHistory([index, &outcome](QList<JournalRun>& runs) {
            JournalRun& run = runs[index];
            run.steps = outcome.steps;
            run.undone = run.allStepsUndone();
        });
    }
    agent().rememberUndone(outcome.remembered);
    const qsizetype failures = outcome.failures.size();
    const qsizetype open = std::count_if(outcome.steps.cbegin(), outcome.steps.cend(), [](const JournalStep& step) {
        return !step.undone && !step.undoFailure;
    });
    const QString failed = QString::number(failures) + u" Datei(en) konnten nicht zurückgelegt werden: "
        + outcome.failures.mid(0, 3).join(QStringLiteral("; "));
    if (outcome.stopped && open > 0)
        // Said as it is: what was not reached stays where the run put it.
        agent().setStatus(u"Rückgängig abgebrochen – " + QString::number(open)
                          + u" Datei(en) noch nicht zurückgelegt" + (failures == 0 ? QStringLiteral(".") : u" · " + failed));
    else if (failures == 0)
        agent().setStatus(QStringLiteral("Rückgängig gemacht."));
    else
        agent().setStatus(u"Rückgängig – " + failed);
    // The record goes once the history that took the undo is on disk; then the undo has
    // ended.
    endRecorded(agent().storing(), m_record, m_ticket);
}
