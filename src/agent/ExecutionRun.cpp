#include "agent/ExecutionRun.h"

#include "agent/AgentFiles.h"
#include "agent/AgentState.h"
#include "agent/ItemFacts.h"
#include "agent/RunSettlement.h"
#include "agent/StepGuard.h"

#include "core/FolderSizes.h"
#include "core/TransferEngine.h"
#include "platform/Background.h"
#include "platform/Durability.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/Trash.h"

#include <QSet>

#include <algorithm>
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

// Takes back moves that will not happen: first every copy, as far as it is still what
// the run placed, then the folders made for them, innermost first, so that a folder
// that held several of the copies goes too. Folders that still hold anything stay.
// The keys of the moves whose copies stay, changed or replaced meanwhile. A run with
// moves to take back has a record.
QSet<qsizetype> withdraw(const QHash<qsizetype, ExecutionRun::Performed>& moves, RunRecord* record)
{
    QSet<qsizetype> kept;
    QStringList folders;
    for (auto move = moves.cbegin(); move != moves.cend(); ++move) {
        const JournalStep& step = move->step;
        if (step.to) {
            const Expected<FileTree::Left> removed =
                FileTree::removeSeen(*step.to, move->copy, FileTree::Removal::makeWritable);
            if (removed && *removed == FileTree::Left::changed)
                kept.insert(move.key());
        }
        // The move did not happen; a copy that stays is the user's now.
        (void)record->write(RunSettlement::withdrawn(move.key()));
        for (const QString& folder : step.createdFolders) {
            if (!folders.contains(folder))
                folders.append(folder);
        }
    }
    // A folder's path is longer than that of every folder above it; removeEmptyFolders
    // takes the list outermost first.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    AgentFiles::removeEmptyFolders(folders);
    return kept;
}

} // namespace

ExecutionRun* ExecutionRun::start(AgentState& agent, const QList<AgentProposal>& proposals,
                                  AgentVerify::FileOperations operations)
{
    QList<AgentProposal> allowed;
    AgentFiles::PlaceCheck places;
    std::copy_if(proposals.cbegin(), proposals.cend(), std::back_inserter(allowed), [&](const AgentProposal& made) {
        return FileTree::exists(made.source()) && places.isAllowed(made.source()) && !agent.isProtected(made.source());
    });
    if (allowed.isEmpty())
        return nullptr;
    // Duplicates go last: a proposal that puts the file a duplicate is kept for in the
    // Trash, or moves it away, runs first, and the duplicate's own check then finds
    // that file gone and leaves the duplicate. One copy always stays in place.
    std::stable_partition(allowed.begin(), allowed.end(),
                          [](const AgentProposal& made) { return !made.sameContentAs.has_value(); });
    agent.beginExecution();
    auto* run = new ExecutionRun(agent, std::move(allowed), std::move(operations));
    run->step(0);
    return run;
}

ExecutionRun::ExecutionRun(AgentState& agent, QList<AgentProposal> proposals, AgentVerify::FileOperations operations)
    : AgentRun(agent)
    , m_proposals(std::move(proposals))
    , m_operations(std::move(operations))
    , m_folders(RunFolders::now())
{
    // Nothing is carried out that the record would not know.
    Expected<std::shared_ptr<RunRecord>> record =
        RunRecord::begin(RunRecord::Kind::execution, m_journal.id, m_journal.date, agent.settingsFile());
    if (record)
        m_record = std::move(*record);
    else
        m_recordFailure = RunRecord::failureText(record.errorText());
    m_ticket = RunningWork::shared().begin(QStringLiteral("Aufräum-Agent: Vorschläge ausführen"), this,
                                           &ExecutionRun::cancel);
}

void ExecutionRun::step(qsizetype index)
{
    if (m_cancelled || index >= m_proposals.size()) {
        if (m_pending.isEmpty())
            finish();
        else if (m_cancelled)
            withdrawWaiting([this] { finish(); });
        else
            settle([this] { finish(); });
        return;
    }
    if (!m_record) {
        for (qsizetype left = index; left < m_proposals.size(); ++left)
            fail(left, m_proposals.at(left).source(), m_recordFailure);
        finish();
        return;
    }
    const AgentProposal proposal = m_proposals.at(index);
    agent().setStatus(u"Führe aus: " + QString::number(index + 1) + u" von " + QString::number(m_proposals.size())
                      + u" – " + Paths::display(Paths::fileName(proposal.source())));
    // The outcome comes back through the event loop, never on the spot, so a long run
    // does not nest one call per proposal.
    // A duplicate is compared with the file it is kept for where the run put that file.
    const std::optional<Followed> keptMoved =
        proposal.sameContentAs ? followed(*proposal.sameContentAs) : std::nullopt;
    runAwaited([proposal, folders = m_folders, operations = m_operations,
                noting = Noting{m_record, index, proposal.automatic()}, keptMoved] {
                   Expected<Performed> outcome = perform(proposal, *folders, operations, noting, keptMoved);
                   // What failed left nothing done: no later look at the disk takes it
                   // for done.
                   if (!outcome)
                       (void)noting.record->write(RunSettlement::failed(noting.index));
                   return outcome;
               },
               [this, index](const Expected<Performed>& outcome) { performed(index, outcome); },
               QStringList{proposal.source(), proposal.destination().value_or(QString())});
}

void ExecutionRun::performed(qsizetype index, const Expected<Performed>& outcome)
{
    if (!outcome) {
        fail(index, m_proposals.at(index).source(), outcome.errorText());
    } else if (!outcome->originalWaits) {
        noteDone(index, outcome->step);
    } else {
        m_waiting.insert(index, *outcome);
        m_pending.add(index, outcome->step.from, Paths::parent(*outcome->step.to), outcome->bytes);
        if (m_pending.isFull() && !abandoning() && !m_cancelled) {
            settle([this, index] { step(index + 1); });
            return;
        }
    }
    if (!abandoning())
        step(index + 1);
}

void ExecutionRun::cancel()
{
    // The outcome of the work in flight stops the run (step()).
    m_cancelled = true;
}

QStringList ExecutionRun::waitingPaths() const
{
    QStringList paths;
    for (const Performed& waiting : std::as_const(m_waiting))
        paths << waiting.step.from << waiting.step.to.value_or(QString());
    return paths;
}

void ExecutionRun::withdrawWaiting(std::function<void()> next)
{
    const QStringList touching = waitingPaths();
    m_pending = {};
    runAwaited(
        [waiting = std::exchange(m_waiting, {}), record = m_record] {
            (void)withdraw(waiting, record.get());
            return true;
        },
        [this, next = std::move(next)](bool) {
            if (!abandoning())
                next();
        },
        touching);
}

struct ExecutionRun::Settled {
    QMap<qsizetype, JournalStep> done;
    QMap<qsizetype, QString> failures; // the lines
};

void ExecutionRun::settle(std::function<void()> next)
{
    const QStringList touching = waitingPaths();
    runAwaited(
        [pending = std::exchange(m_pending, {}), waiting = std::exchange(m_waiting, {}), record = m_record]() mutable {
            Settled settled;
            QHash<qsizetype, Performed> withdrawn;
            pending.settle([&](const Durability::PendingSources::Item& item, const Expected<void>& flushed) {
                const Performed& performed = waiting[item.key];
                JournalStep moved = performed.step;
                const auto failed = [&](const QString& line) {
                    withdrawn.insert(item.key, performed);
                    settled.failures.insert(item.key, line);
                };
                const auto failedFor = [&](const QString& reason) {
                    failed(Paths::display(Paths::fileName(item.source)) + u": " + reason);
                };
                // Without the flush the copy may not survive a power cut, and should the
                // Trash refuse the original, the copy would be a second one nobody
                // tracks: either way the copy goes again and nothing has changed.
                if (!flushed)
                    return failedFor(flushed.errorText());
                // What was written into the original after its copy began is in no copy:
                // the original stays whole where it is.
                if (FileTree::exists(item.source) && !FileTree::unchangedSince(item.source, performed.original))
                    return failed(TransferEngine::changedDuringMove(item.source));
                Expected<Trash::Location> trashed = Trash::moveToTrash(item.source);
                if (!trashed.ok())
                    return failedFor(trashed.errorText());
                moved.trashedOriginal = placeInTrash(*trashed);
                if (moved.trashedOriginal)
                    moved.trashedOriginalFacts = ItemFacts::read(*moved.trashedOriginal, ItemFacts::Depth::identity);
                (void)record->write(RunSettlement::done(item.key, moved));
                settled.done.insert(item.key, moved);
            });
            for (const qsizetype key : withdraw(withdrawn, record.get()))
                settled.failures[key] += copyStaysNote(*withdrawn.constFind(key)->step.to);
            return settled;
        },
        [this, next = std::move(next)](const Settled& settled) {
            applySettled(settled);
            if (!abandoning())
                next();
        },
        touching);
}

QString ExecutionRun::copyStaysNote(const QString& copy)
{
    return u" – die Kopie „" + Paths::display(copy) + u"“ wurde inzwischen verändert und bleibt";
}

void ExecutionRun::applySettled(const Settled& settled)
{
    for (auto done = settled.done.cbegin(); done != settled.done.cend(); ++done)
        noteDone(done.key(), *done);
    m_failures.insert(settled.failures);
}

void ExecutionRun::noteDone(qsizetype index, const JournalStep& step)
{
    m_done.insert(index, step);
    // A move within a volume or a checked copy whose original went: the item lives at
    // the step's target. What went to the Trash is followed nowhere.
    if ((step.kind != Kind::move && step.kind != Kind::rename) || !step.to || !step.toFacts)
        return;
    // By where the step found the item and by how its proposal named it, in the order
    // of the run's proposals.
    for (const QString& from : {step.from, Paths::standardized(m_proposals.at(index).source())}) {
        QList<qsizetype>& steps = m_movedFrom[from];
        if (!steps.contains(index))
            steps.insert(std::lower_bound(steps.begin(), steps.end(), index), index);
    }
}

std::optional<ExecutionRun::Followed> ExecutionRun::followed(const QString& path) const
{
    std::optional<Followed> found;
    QString place = Paths::standardized(path);
    // Step by step, as far as the steps took it; each step is taken once, so a chain
    // of moves ends. Asked of the moves by their places, never of every step done: a
    // run stays linear in its steps.
    QSet<qsizetype> taken;
    for (auto moves = m_movedFrom.constFind(place); moves != m_movedFrom.cend(); moves = m_movedFrom.constFind(place)) {
        const auto next = std::find_if(moves->cbegin(), moves->cend(), [&taken](qsizetype i) { return !taken.contains(i); });
        if (next == moves->cend())
            break;
        taken.insert(*next);
        const JournalStep& step = *m_done.constFind(*next);
        found = Followed{*step.to, *step.toFacts};
        place = *step.to;
    }
    return found;
}

void ExecutionRun::fail(qsizetype index, const QString& source, const QString& reason)
{
    m_failures.insert(index, Paths::display(Paths::fileName(source)) + u": " + reason);
}

bool ExecutionRun::journal()
{
    m_journal.steps = m_done.values();
    if (m_journal.steps.isEmpty())
        return false;
    agent().editHistory([this](QList<JournalRun>& history) {
        const auto listed = std::find_if(history.begin(), history.end(),
                                         [this](const JournalRun& run) { return run.id == m_journal.id; });
        if (listed != history.end())
            listed->steps = m_journal.steps;
        else
            history.prepend(m_journal);
    });
    return true;
}

void ExecutionRun::finish()
{
    m_finished = true;
    agent().endExecution();
    const bool journalled = journal();
    tellFolderSizes();
    QString summary = QString::number(m_journal.steps.size()) + QStringLiteral(" erledigt");
    if (m_failures.isEmpty())
        summary += u'.';
    else
        summary += u" · " + QString::number(m_failures.size()) + u" fehlgeschlagen: "
            + m_failures.values().mid(0, 3).join(QStringLiteral("; "));
    agent().setStatus(summary);
    // The record goes once the history that took the run is on disk; then the run has
    // ended.
    endRecorded(journalled ? agent().storing() : std::function<void()>(), m_record, m_ticket);
}

void ExecutionRun::abandoned()
{
    if (m_finished)
        return;
    m_finished = true;
    // Copies whose originals still wait for the Trash go again: their moves did not
    // happen. The steps that did are journalled.
    (void)withdraw(m_waiting, m_record.get());
    m_waiting.clear();
    m_pending = {};
    agent().endExecution();
    if (journal())
        agent().storing()();
    // Work of the run still on the pool (quitting waits for no volume that does not
    // answer) may yet act: then the record stays, for the next start to settle.
    if (m_record && !workLeftBehind())
        m_record->finish();
    tellFolderSizes();
    m_ticket.end();
}

void ExecutionRun::tellFolderSizes() const
{
    // The folders it took from and filled, where they really lie and as the proposals
    // name them, which is how the panes show them where a link leads there.
    for (auto done = m_done.cbegin(); done != m_done.cend(); ++done) {
        FolderSizes::shared().itemMoved(done->from, done->to.value_or(done->from));
        const AgentProposal& proposal = m_proposals.at(done.key());
        FolderSizes::shared().itemMoved(proposal.source(), proposal.destination().value_or(proposal.source()));
    }
}

namespace {

// The kind of item at the path, links not followed.
std::optional<ItemFacts::Kind> kindAt(const QString& path)
{
    const std::optional<ItemFacts> facts = ItemFacts::read(path, ItemFacts::Depth::identity);
    return facts ? std::optional(facts->kind) : std::nullopt;
}

QString quoted(const QString& path)
{
    return u"„" + Paths::display(Paths::fileName(path)) + u"“";
}

// What the scan saw must still hold: a file is still a regular file, and a duplicate
// still holds the same bytes as the file that stays, which must still be there: at
// its place, or where an earlier step of the run put it (keptMoved), still the file
// that step placed. A kept file removed or changed by other hands leaves the
// duplicate, and the line says which.
Expected<void> stillAsChecked(const AgentProposal& proposal, const QString& source,
                              const std::optional<ExecutionRun::Followed>& keptMoved)
{
    if (proposal.sourceWasFile && kindAt(source) != ItemFacts::Kind::file)
        return Error::message(ExecutionRun::changedMessage);
    if (!proposal.sameContentAs)
        return {};
    const QString kept = keptMoved ? keptMoved->path : *proposal.sameContentAs;
    const QString keptName = keptMoved
        ? quoted(kept) + u" in " + quoted(Paths::parent(kept))
        : quoted(kept);
    const std::optional<ItemFacts> keptFacts = ItemFacts::read(kept, ItemFacts::Depth::identity);
    if (!keptFacts)
        return Error::message(keptName + ExecutionRun::keptRemovedMessage);
    if (keptFacts->kind != ItemFacts::Kind::file)
        return Error::message(keptName + ExecutionRun::keptChangedMessage);
    // Moved by the run, the kept file is the one the step placed, as it placed it:
    // the same device and inode, its size and time unchanged.
    if (keptMoved) {
        const ItemFacts& placed = keptMoved->placed;
        if (keptFacts->device != placed.device || keptFacts->inode != placed.inode || keptFacts->size != placed.size
            || keptFacts->modified != placed.modified)
            return Error::message(keptName + ExecutionRun::keptChangedMessage);
    }
    const std::optional<ItemFacts> sourceFacts = ItemFacts::read(source, ItemFacts::Depth::identity);
    if (!sourceFacts || sourceFacts->kind != ItemFacts::Kind::file)
        return Error::message(ExecutionRun::changedMessage);
    // The same file under two names is no duplicate of itself.
    const bool sameFile = sourceFacts->device == keptFacts->device && sourceFacts->inode == keptFacts->inode;
    if (sameFile || sourceFacts->size != keptFacts->size)
        return Error::message(quoted(source) + u" oder " + keptName + ExecutionRun::keptChangedMessage);
    // Byte for byte; a file that cannot be read counts as changed, so nothing goes.
    if (!FileRead::sameBytes(source, kept).valueOr(false))
        return Error::message(quoted(source) + u" oder " + keptName + ExecutionRun::keptChangedMessage);
    return {};
}

} // namespace

Expected<ExecutionRun::Performed> ExecutionRun::perform(const AgentProposal& proposal, RunFolders& folders,
                                                        const AgentVerify::FileOperations& operations,
                                                        const Noting& noting,
                                                        const std::optional<Followed>& keptMoved)
{
    // Every place where the file system reaches it, links and ".." followed as the
    // kernel follows them; from here on the step acts on these places alone.
    if (const Expected<void> checked = stillAsChecked(proposal, FileTree::resolvedItem(proposal.source()), keptMoved);
        !checked)
        return checked.error();
    // Where the item goes; the Trash names its place itself.
    std::optional<QString> target;
    if (proposal.kind() != Kind::trash) {
        if (!proposal.destination())
            return Error::message(noTargetMessage);
        // Settings, system folders and Trashes receive nothing, also not through a link
        // made after the scan.
        const QString destination = FileTree::resolvedItem(*proposal.destination());
        if (destination.isEmpty() || !folders.mayReceive(destination))
            return Error::message(AgentFiles::refusedTargetMessage(*proposal.destination()));
        const Expected<QString> free = AgentFiles::unique(destination);
        if (!free.ok())
            return free.error();
        target = *free;
    }
    // Whatever proposed it and however long ago: what the desktop or the program needs
    // stays where it is, and nothing goes into itself.
    const Expected<QStringList> places = StepGuard::check({proposal.source(), target.value_or(QString())}, folders.kept());
    if (!places)
        return places.error();
    const QString source = places->at(0);
    if (target)
        target = places->at(1);
    // The look may have waited long on a volume: once the program quits, nothing more.
    if (Shutdown::requested())
        return Error::system(ECANCELED);
    // Each step is on the record before it is carried out, and once it is done: no
    // end of the process leaves anything done that the history does not learn.
    const auto note = [&noting](const QJsonObject& line) { return noting.record->noteBefore(line); };
    if (proposal.kind() == Kind::trash) {
        JournalStep meant{Kind::trash, source, std::nullopt, std::nullopt};
        meant.automatic = noting.automatic;
        if (const Expected<void> noted = note(RunSettlement::intended(noting.index, RunSettlement::Way::trash, meant));
            !noted)
            return noted.error();
        const Expected<Trash::Location> trashed = Trash::moveToTrash(source);
        if (!trashed.ok())
            return trashed.error();
        JournalStep step = meant;
        step.to = placeInTrash(*trashed);
        if (step.to)
            step.toFacts = ItemFacts::read(*step.to, ItemFacts::Depth::identity);
        (void)note(RunSettlement::done(noting.index, step));
        return Performed{step};
    }
    const QString folder = Paths::parent(*target);
    const Expected<QStringList> made = AgentFiles::makeFolders(folder);
    if (!made)
        return made.error();
    folders.entered(*made);
    // What this proposal made goes again when it fails; undo removes it later.
    const auto failed = [&made](const Error& error) -> Expected<Performed> {
        AgentFiles::removeEmptyFolders(*made);
        return error;
    };
    // What a killed copy left there goes before a new one is made, once in the run.
    folders.sweep(folder);
    JournalStep meant{proposal.kind(), source, *target, std::nullopt};
    meant.createdFolders = *made;
    meant.automatic = noting.automatic;
    const auto intend = [&](RunSettlement::Way way) { return note(RunSettlement::intended(noting.index, way, meant)); };
    const auto done = [&](Kind kind, bool originalWaits = false) {
        folders.entered({*target});
        JournalStep step = meant;
        step.kind = kind;
        step.toFacts = ItemFacts::read(*target, ItemFacts::Depth::content);
        (void)note(originalWaits ? RunSettlement::copied(noting.index, step) : RunSettlement::done(noting.index, step));
        return Performed{step, originalWaits, originalWaits ? TransferEngine::measure(*target).bytes : 0};
    };

    if (proposal.kind() == Kind::copy) {
        if (const Expected<void> noted = intend(RunSettlement::Way::copy); !noted)
            return failed(noted.error());
        if (const Expected<void> copied =
                AgentVerify::copyChecked(source, *target, operations, AgentVerify::badCopyMessage);
            !copied)
            return failed(copied.error());
        return done(Kind::copy);
    }

    if (operations.sameVolume(source, folder)) {
        if (const Expected<void> noted = intend(RunSettlement::Way::rename); !noted)
            return failed(noted.error());
        const Expected<void> renamed = FileTree::renameNoReplace(source, *target);
        if (renamed)
            return done(proposal.kind());
        // Two mounts of one file system, or an overlay: the kernel refuses the rename
        // and the move becomes a checked copy like any move across volumes.
        if (renamed.errorCode() != EXDEV)
            return failed(renamed.error());
    }
    if (const Expected<void> noted = intend(RunSettlement::Way::copy); !noted)
        return failed(noted.error());
    // What the original is before it is copied: what is written into it from now on
    // is in no copy, and keeps the original where it is.
    const Expected<FileTree::Seen> original = FileTree::see(source);
    if (!original)
        return failed(original.error());
    // What the run placed, seen before it stood at its place: should the move be taken
    // back, only that goes again, never what anyone else put at the copy's path.
    FileTree::Seen copy;
    if (const Expected<void> copied =
            AgentVerify::copyChecked(source, *target, operations, AgentVerify::badMoveCopyMessage, &copy);
        !copied)
        return failed(copied.error());
    // The copy stands checked; its original goes to the Trash (never away for good)
    // once the copy is on stable storage, with the rest of its batch.
    Performed moved = done(Kind::move, true);
    moved.original = *original;
    moved.copy = std::move(copy);
    return moved;
}
