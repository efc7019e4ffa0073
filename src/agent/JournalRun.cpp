/*
 * Carries journal runs and their steps through JSON, counts what is left to undo, and hashes both.
 * A step's optional keys are written only when they hold something, and a missing one reads back
 * as the default. A key that is present with the wrong type fails the whole step instead of being
 * dropped, so a damaged record does not pass for one that never had the value. The run's own four
 * keys are all required.
 */
#include "agent/JournalRun.h"

#include "platform/JsonFields.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace {

// An absent or null path is none; any other value must be text.
bool readOptionalPath(const QJsonObject& object, const QString& key, std::optional<QString>& path)
{
    if (JsonFields::isMissing(object, key)) {
        path.reset();
        return true;
    }
    // The return value, not the path, reports the failure: an empty path together with true means
    // that the key was missing.
    path = JsonFields::string(object.value(key));
    return path.has_value();
}

bool readOptionalFacts(const QJsonObject& object, const QString& key, std::optional<ItemFacts>& facts)
{
    if (JsonFields::isMissing(object, key)) {
        facts.reset();
        return true;
    }
    const QJsonValue value = object.value(key);
    // Anything but an object, and an object that does not decode, ends as empty facts and so as a
    // failure.
    facts = value.isObject() ? ItemFacts::fromJson(value.toObject()) : std::nullopt;
    return facts.has_value();
}

size_t hashOptional(const std::optional<QString>& value, size_t seed)
{
    // The leading flag separates a missing value from one that is present but empty.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

QJsonObject JournalStep::toJson() const
{
    QJsonObject object{
        {QStringLiteral("kind"), AgentProposal::toText(kind)},
        {QStringLiteral("from"), from},
    };
    // A step without optional values is stored with "kind" and "from" alone.
    if (to)
        object.insert(QStringLiteral("to"), *to);
    if (trashedOriginal)
        object.insert(QStringLiteral("trashedOriginal"), *trashedOriginal);
    if (toFacts)
        object.insert(QStringLiteral("toFacts"), toFacts->toJson());
    if (trashedOriginalFacts)
        object.insert(QStringLiteral("trashedOriginalFacts"), trashedOriginalFacts->toJson());
    if (!createdFolders.isEmpty())
        object.insert(QStringLiteral("createdFolders"), QJsonArray::fromStringList(createdFolders));
    if (automatic)
        object.insert(QStringLiteral("automatic"), true);
    if (undone)
        object.insert(QStringLiteral("undone"), true);
    if (undoFailure)
        object.insert(QStringLiteral("undoFailure"), *undoFailure);
    return object;
}

std::optional<JournalStep> JournalStep::fromJson(const QJsonObject& object)
{
    const auto kindText = JsonFields::string(object.value(QStringLiteral("kind")));
    const auto from = JsonFields::string(object.value(QStringLiteral("from")));
    if (!kindText || !from)
        return std::nullopt;
    // A kind that is not known fails the step, since undo depends on knowing what was done.
    const auto kind = AgentProposal::kindFromText(*kindText);
    if (!kind)
        return std::nullopt;
    JournalStep step{*kind, *from, std::nullopt, std::nullopt};
    // The first unreadable key ends the chain, and the partly filled step is discarded. The undo
    // failure is a message, not a path, but follows the same rule of missing or text.
    if (!readOptionalPath(object, QStringLiteral("to"), step.to)
        || !readOptionalPath(object, QStringLiteral("trashedOriginal"), step.trashedOriginal)
        || !readOptionalPath(object, QStringLiteral("undoFailure"), step.undoFailure)
        || !readOptionalFacts(object, QStringLiteral("toFacts"), step.toFacts)
        || !readOptionalFacts(object, QStringLiteral("trashedOriginalFacts"), step.trashedOriginalFacts))
        return std::nullopt;
    if (!JsonFields::isMissing(object, QStringLiteral("createdFolders"))) {
        const QJsonValue folders = object.value(QStringLiteral("createdFolders"));
        if (!folders.isArray())
            return std::nullopt;
        for (const QJsonValue& folder : folders.toArray()) {
            if (!folder.isString())
                return std::nullopt;
            step.createdFolders.append(folder.toString());
        }
    }
    // Each key is paired with the address of its field, so the loop writes straight into the step.
    // A missing key keeps the field's default; a stored false is accepted although writing leaves
    // it out.
    for (const auto& [key, mark] : {std::pair(QStringLiteral("automatic"), &step.automatic),
                                    std::pair(QStringLiteral("undone"), &step.undone)}) {
        if (JsonFields::isMissing(object, key))
            continue;
        const std::optional<bool> value = JsonFields::boolean(object.value(key));
        if (!value)
            return std::nullopt;
        *mark = *value;
    }
    return step;
}

QJsonObject JournalRun::toJson() const
{
    return {
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("date"), JsonFields::referenceSeconds(date)},
        {QStringLiteral("steps"), JsonFields::toArray(steps)},
        {QStringLiteral("undone"), undone},
    };
}

std::optional<JournalRun> JournalRun::fromJson(const QJsonObject& object)
{
    const auto id = JsonFields::uuid(object.value(QStringLiteral("id")));
    // The date is stored as a number of seconds, so the same pair of conversions has to be used
    // for writing and reading.
    const auto seconds = JsonFields::number(object.value(QStringLiteral("date")));
    const auto steps = JsonFields::fromArray<JournalStep>(object.value(QStringLiteral("steps")));
    const auto undone = JsonFields::boolean(object.value(QStringLiteral("undone")));
    if (!id || !seconds || !steps || !undone)
        return std::nullopt;
    return JournalRun{*id, JsonFields::fromReferenceSeconds(*seconds), *steps, *undone};
}

int JournalRun::stepsLeft() const
{
    // The run's own mark outranks its steps: an undone run has 0 left even if no step is marked.
    // Otherwise 5 steps of which 2 are undone leave 3.
    if (undone)
        return 0;
    return int(std::count_if(steps.cbegin(), steps.cend(), [](const JournalStep& step) { return !step.undone; }));
}

bool JournalRun::allStepsUndone() const
{
    // Only the steps are asked, not the run's mark, so an undone run with unmarked steps gives
    // false here. A run without steps gives true.
    return std::all_of(steps.cbegin(), steps.cend(), [](const JournalStep& step) { return step.undone; });
}

// The notes of execution and undo are left out: equal steps still hash alike.
size_t qHash(const JournalStep& step, size_t seed)
{
    size_t hash = qHashMulti(seed, AgentProposal::toText(step.kind), step.from);
    hash = hashOptional(step.to, hash);
    hash = hashOptional(step.trashedOriginal, hash);
    return qHashMulti(hash, step.createdFolders, step.undone);
}

size_t qHash(const JournalRun& run, size_t seed)
{
    size_t hash = qHashMulti(seed, run.id, run.date);
    // Each step's hash seeds the next, so the same steps in another order generally hash
    // differently.
    for (const JournalStep& step : run.steps)
        hash = qHash(step, hash);
    return qHashMulti(hash, run.undone);
}
