#include "agent/RunSettlement.h"

#include "agent/AgentFiles.h"
#include "agent/AgentVerify.h"
#include "agent/ItemFacts.h"
#include "agent/StepGuard.h"

#include "platform/FileTree.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <QSet>

#include <algorithm>

namespace {

using Kind = AgentProposal::Kind;
using RunSettlement::Way;

const QString kStep = QStringLiteral("step");
const QString kBy = QStringLiteral("by");
const QString kIntent = QStringLiteral("intent");
const QString kCopied = QStringLiteral("copied");
const QString kDone = QStringLiteral("done");
const QString kWithdrawn = QStringLiteral("withdrawn");
const QString kFailed = QStringLiteral("failed");
const QString kItem = QStringLiteral("item");
const QString kTarget = QStringLiteral("target");
const QString kAt = QStringLiteral("at");

QString wayText(Way way)
{
    switch (way) {
    case Way::trash:
        return QStringLiteral("trash");
    case Way::rename:
        return QStringLiteral("rename");
    case Way::copy:
        return QStringLiteral("copy");
    }
    return {};
}

std::optional<Way> wayFromText(const QString& text)
{
    for (const Way way : {Way::trash, Way::rename, Way::copy}) {
        if (wayText(way) == text)
            return way;
    }
    return std::nullopt;
}

std::optional<JournalStep> stepIn(const QJsonObject& line, const QString& key)
{
    const QJsonValue value = line.value(key);
    return value.isObject() ? JournalStep::fromJson(value.toObject()) : std::nullopt;
}

// Where the item that lay at original went in the Trash, since the run began: the
// newest of its records in the Trash of its volume. Nothing when none is there.
std::optional<QString> trashedSince(const QString& original, const QDateTime& since)
{
    QString top;
    for (const QString& dir : Trash::volumeTopDirs()) {
        if (Paths::isInside(original, dir, true) && dir.size() > top.size())
            top = dir;
    }
    // The records keep whole seconds of local time.
    const QDateTime earliest = since.addSecs(-60);
    std::optional<Trash::Entry> newest;
    for (const Trash::Entry& entry : Trash::list(top.isEmpty() ? QStringList() : QStringList{top})) {
        if (entry.originalPath != original || (entry.deletionDate.isValid() && entry.deletionDate < earliest))
            continue;
        if (!newest || entry.deletionDate > newest->deletionDate)
            newest = entry;
    }
    return newest ? std::optional(newest->filesPath) : std::nullopt;
}

// The lines of one execution step.
struct ExecutionLines {
    std::optional<JournalStep> meant;
    Way way = Way::copy;
    std::optional<JournalStep> copy;
    std::optional<JournalStep> done;
    bool withdrawn = false;
};

// A step whose end is not on record, judged by the disk at its places as the guard
// found them (meant); nothing when it did not happen. The step journalled keeps the
// record's own words. What the run's end would have taken back goes, but for the
// folders made for it, which go with those of the others (notDone).
std::optional<JournalStep> judge(const ExecutionLines& lines, const JournalStep& meant, const QDateTime& since,
                                 RunFolders& folders, QStringList& notDone)
{
    if (lines.way == Way::trash) {
        if (FileTree::exists(meant.from))
            return std::nullopt;
        const std::optional<QString> place = trashedSince(meant.from, since);
        if (!place)
            return std::nullopt;
        JournalStep step = *lines.meant;
        step.to = place;
        step.toFacts = ItemFacts::read(*place, ItemFacts::Depth::identity);
        return step;
    }
    if (!meant.to)
        return std::nullopt;
    const QString to = *meant.to;
    const auto nothingDone = [&]() -> std::optional<JournalStep> {
        notDone += StepGuard::madeFolders(meant, folders.kept());
        return std::nullopt;
    };
    if (lines.way == Way::rename) {
        if (FileTree::exists(meant.from) || !FileTree::exists(to))
            return nothingDone();
        JournalStep step = *lines.meant;
        step.toFacts = ItemFacts::read(to, ItemFacts::Depth::content);
        return step;
    }
    // What a copy cut short left beside its target.
    folders.sweep(Paths::parent(to));
    const bool copyThere = FileTree::exists(to);
    if (meant.kind == Kind::copy) {
        if (!copyThere)
            return nothingDone();
        JournalStep step = *lines.meant;
        step.toFacts = ItemFacts::read(to, ItemFacts::Depth::content);
        return step;
    }
    if (FileTree::exists(meant.from)) {
        // The move did not happen: its copy goes again, as far as it is still what the
        // run placed (a copy only put in place once checked).
        if (copyThere) {
            const bool placed = lines.copy && lines.copy->toFacts ? lines.copy->toFacts->stillAt(to)
                                                                  : AgentVerify::verifyCopy(meant.from, to);
            if (placed)
                (void)FileTree::remove(to, FileTree::Removal::makeWritable);
        }
        return nothingDone();
    }
    if (!copyThere)
        return std::nullopt;
    JournalStep step = lines.copy.value_or(*lines.meant);
    step.kind = Kind::move;
    if (!step.toFacts)
        step.toFacts = ItemFacts::read(to, ItemFacts::Depth::content);
    if (const std::optional<QString> place = trashedSince(meant.from, since)) {
        step.trashedOriginal = place;
        step.trashedOriginalFacts = ItemFacts::read(*place, ItemFacts::Depth::identity);
    }
    return step;
}

RunSettlement::Outcome settleExecution(const RunRecord::Leftover& leftover, RunFolders& folders)
{
    QMap<qsizetype, ExecutionLines> steps;
    for (const QJsonObject& line : leftover.lines) {
        const std::optional<qint64> index = JsonFields::integer(line.value(kStep));
        if (!index)
            continue;
        ExecutionLines& lines = steps[*index];
        if (const std::optional<JournalStep> meant = stepIn(line, kIntent)) {
            // A rename the kernel refused becomes a copy: the last word counts.
            lines.meant = meant;
            lines.way = wayFromText(line.value(kBy).toString()).value_or(Way::copy);
        }
        if (const std::optional<JournalStep> copy = stepIn(line, kCopied))
            lines.copy = copy;
        if (const std::optional<JournalStep> done = stepIn(line, kDone))
            lines.done = done;
        // A move taken back, or a step that failed: nothing of it is done.
        if (line.value(kWithdrawn).toBool() || line.value(kFailed).toBool())
            lines.withdrawn = true;
    }
    RunSettlement::Outcome outcome;
    QStringList notDone;
    for (const ExecutionLines& lines : std::as_const(steps)) {
        if (lines.done) {
            outcome.steps.append(*lines.done);
        } else if (lines.meant && !lines.withdrawn) {
            // A step the guard refuses was never begun (a run asks it before it notes
            // the step): nothing of it is compared, or put away. One it lets pass is
            // judged at its places as the file system reaches them.
            if (const Expected<JournalStep> meant = StepGuard::check(*lines.meant, folders.kept())) {
                if (const std::optional<JournalStep> step = judge(lines, *meant, leftover.date, folders, notDone))
                    outcome.steps.append(*step);
            }
        }
    }
    // The folders made for moves that did not happen go once every copy of theirs is
    // gone: outermost first, as removeEmptyFolders takes them (a folder's path is
    // longer than that of every folder above it). One that holds the item of a step
    // done stays, for the undo of that step to take back.
    const auto outermostFirst = [](QStringList& folders) {
        folders.removeDuplicates();
        std::stable_sort(folders.begin(), folders.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
    };
    outermostFirst(notDone);
    for (const QString& folder : AgentFiles::removeEmptyFolders(notDone)) {
        for (JournalStep& step : outcome.steps) {
            if (step.to && Paths::isInside(*step.to, folder)) {
                step.createdFolders.append(folder);
                outermostFirst(step.createdFolders);
                break;
            }
        }
    }
    return outcome;
}

// The lines of one undo step.
struct UndoLines {
    std::optional<JournalStep> journalled;
    QString item;
    std::optional<QString> target;
    std::optional<JournalStep> marked;
    std::optional<QString> at;
};

RunSettlement::Outcome settleUndo(const RunRecord::Leftover& leftover, RunFolders& folders)
{
    QMap<qsizetype, UndoLines> steps;
    for (const QJsonObject& line : leftover.lines) {
        const std::optional<qint64> index = JsonFields::integer(line.value(kStep));
        if (!index)
            continue;
        UndoLines& lines = steps[*index];
        if (const std::optional<JournalStep> journalled = stepIn(line, kIntent)) {
            lines.journalled = journalled;
            lines.item = line.value(kItem).toString();
            lines.target = JsonFields::string(line.value(kTarget));
        }
        if (const std::optional<JournalStep> marked = stepIn(line, kDone)) {
            lines.marked = marked;
            lines.at = JsonFields::string(line.value(kAt));
        }
    }
    RunSettlement::Outcome outcome;
    for (auto lines = steps.cbegin(); lines != steps.cend(); ++lines) {
        std::optional<JournalStep> step = lines->marked;
        std::optional<QString> at = lines->at;
        if (!step && lines->journalled && !lines->item.isEmpty()) {
            const bool fromTheTrash =
                lines->journalled->trashedOriginal && lines->item == *lines->journalled->trashedOriginal;
            // The places the step and the move back name, the copy that goes after a
            // move back from the Trash among them: one the guard refuses is neither
            // compared nor put away, and the step stays open with the reason. What is
            // compared and put away lies where the guard found it.
            const Expected<JournalStep> journalled = StepGuard::check(*lines->journalled, folders.kept());
            const Expected<QStringList> places = journalled
                ? StepGuard::check({lines->item, lines->target.value_or(QString()),
                                    fromTheTrash ? journalled->to.value_or(QString()) : QString()},
                                   folders.kept())
                : Expected<QStringList>(journalled.error());
            if (!places) {
                step = lines->journalled;
                step->undone = false;
                step->undoFailure = places.errorText();
            } else {
                const QString& item = places->at(0);
                const QString& target = places->at(1);
                const QString& copy = places->at(2);
                if (!lines->target) {
                    // A copy on its way to the Trash.
                    if (!FileTree::exists(item)) {
                        step = lines->journalled;
                        at = journalled->from;
                    }
                } else if (FileTree::exists(target) && (!FileTree::exists(item) || AgentVerify::verifyCopy(item, target))) {
                    // Back at its place; what undo would have put away after it goes too.
                    step = lines->journalled;
                    at = target;
                    if (FileTree::exists(item) && !fromTheTrash && !Trash::isInside(item))
                        AgentVerify::putAwayCopy(item, target);
                    if (fromTheTrash && !copy.isEmpty() && FileTree::exists(copy)
                        && (!step->toFacts || step->toFacts->stillAt(copy)))
                        AgentVerify::putAwayCopy(copy, target);
                }
                if (step) {
                    step->undone = true;
                    step->undoFailure.reset();
                }
            }
        }
        if (!step)
            continue;
        if (step->undone) {
            if (!step->createdFolders.isEmpty())
                step->createdFolders = AgentFiles::removeEmptyFolders(StepGuard::madeFolders(*step, folders.kept()));
            if (step->automatic && at) {
                if (const std::optional<UndoneItem> item = UndoneItem::at(*at))
                    outcome.remembered.append(*item);
            }
        }
        outcome.marked.insert(lines.key(), *step);
    }
    return outcome;
}

} // namespace

namespace RunSettlement {

QJsonObject intended(qsizetype step, Way way, const JournalStep& meant)
{
    return {{kStep, step}, {kBy, wayText(way)}, {kIntent, meant.toJson()}};
}

QJsonObject copied(qsizetype step, const JournalStep& copy)
{
    return {{kStep, step}, {kCopied, copy.toJson()}};
}

QJsonObject done(qsizetype step, const JournalStep& done)
{
    return {{kStep, step}, {kDone, done.toJson()}};
}

QJsonObject withdrawn(qsizetype step)
{
    return {{kStep, step}, {kWithdrawn, true}};
}

QJsonObject failed(qsizetype step)
{
    return {{kStep, step}, {kFailed, true}};
}

QJsonObject undoing(qsizetype step, const JournalStep& journalled, const QString& item,
                    const std::optional<QString>& target)
{
    QJsonObject line{{kStep, step}, {kItem, item}, {kIntent, journalled.toJson()}};
    if (target)
        line.insert(kTarget, *target);
    return line;
}

QJsonObject undone(qsizetype step, const JournalStep& marked, const std::optional<QString>& at)
{
    QJsonObject line{{kStep, step}, {kDone, marked.toJson()}};
    if (at)
        line.insert(kAt, *at);
    return line;
}

Outcome settle(const RunRecord::Leftover& leftover, RunFolders& folders)
{
    Outcome outcome = leftover.kind == RunRecord::Kind::undo ? settleUndo(leftover, folders)
                                                             : settleExecution(leftover, folders);
    outcome.kind = leftover.kind;
    outcome.run = leftover.run;
    outcome.date = leftover.date;
    return outcome;
}

void apply(QList<JournalRun>& history, const Outcome& outcome)
{
    const auto listed = std::find_if(history.begin(), history.end(),
                                     [&outcome](const JournalRun& run) { return run.id == outcome.run; });
    if (outcome.kind == RunRecord::Kind::undo) {
        if (listed == history.end())
            return;
        for (auto marked = outcome.marked.cbegin(); marked != outcome.marked.cend(); ++marked) {
            const qsizetype index = marked.key();
            if (index < 0 || index >= listed->steps.size() || listed->steps.at(index).from != marked->from
                || listed->steps.at(index).to != marked->to)
                continue;
            listed->steps[index] = *marked;
        }
        listed->undone = listed->allStepsUndone();
        return;
    }
    if (listed != history.end()) {
        // Listed already (its end was written, its record not yet gone): what the
        // history says of a step stays, an undo's marks included.
        QList<JournalStep> steps;
        for (const JournalStep& step : outcome.steps) {
            const auto known = std::find_if(listed->steps.cbegin(), listed->steps.cend(), [&step](const JournalStep& had) {
                return had.from == step.from && had.to == step.to;
            });
            steps.append(known != listed->steps.cend() ? *known : step);
        }
        for (const JournalStep& had : std::as_const(listed->steps)) {
            if (!steps.contains(had))
                steps.append(had);
        }
        listed->steps = steps;
        listed->undone = listed->allStepsUndone();
        return;
    }
    if (outcome.steps.isEmpty())
        return;
    const JournalRun run{outcome.run, outcome.date, outcome.steps, false};
    // Newest first, as the history is kept.
    const auto later = std::find_if(history.begin(), history.end(),
                                    [&run](const JournalRun& other) { return other.date < run.date; });
    history.insert(later, run);
}

} // namespace RunSettlement
