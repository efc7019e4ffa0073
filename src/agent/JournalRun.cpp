#include "agent/JournalRun.h"

#include "platform/JsonFields.h"

#include <QHashFunctions>

namespace {

// An absent or null path is none; any other value must be text.
bool readOptionalPath(const QJsonObject& object, const QString& key, std::optional<QString>& path)
{
    if (JsonFields::isMissing(object, key)) {
        path.reset();
        return true;
    }
    path = JsonFields::string(object.value(key));
    return path.has_value();
}

size_t hashOptional(const std::optional<QString>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

QJsonObject JournalStep::toJson() const
{
    QJsonObject object{
        {QStringLiteral("kind"), AgentProposal::toText(kind)},
        {QStringLiteral("from"), from},
    };
    if (to)
        object.insert(QStringLiteral("to"), *to);
    if (trashedOriginal)
        object.insert(QStringLiteral("trashedOriginal"), *trashedOriginal);
    return object;
}

std::optional<JournalStep> JournalStep::fromJson(const QJsonObject& object)
{
    const auto kindText = JsonFields::string(object.value(QStringLiteral("kind")));
    const auto from = JsonFields::string(object.value(QStringLiteral("from")));
    if (!kindText || !from)
        return std::nullopt;
    const auto kind = AgentProposal::kindFromText(*kindText);
    if (!kind)
        return std::nullopt;
    JournalStep step{*kind, *from, std::nullopt, std::nullopt};
    if (!readOptionalPath(object, QStringLiteral("to"), step.to)
        || !readOptionalPath(object, QStringLiteral("trashedOriginal"), step.trashedOriginal))
        return std::nullopt;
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
    const auto seconds = JsonFields::number(object.value(QStringLiteral("date")));
    const auto steps = JsonFields::fromArray<JournalStep>(object.value(QStringLiteral("steps")));
    const auto undone = JsonFields::boolean(object.value(QStringLiteral("undone")));
    if (!id || !seconds || !steps || !undone)
        return std::nullopt;
    return JournalRun{*id, JsonFields::fromReferenceSeconds(*seconds), *steps, *undone};
}

size_t qHash(const JournalStep& step, size_t seed)
{
    size_t hash = qHashMulti(seed, AgentProposal::toText(step.kind), step.from);
    hash = hashOptional(step.to, hash);
    return hashOptional(step.trashedOriginal, hash);
}

size_t qHash(const JournalRun& run, size_t seed)
{
    size_t hash = qHashMulti(seed, run.id, run.date);
    for (const JournalStep& step : run.steps)
        hash = qHash(step, hash);
    return qHashMulti(hash, run.undone);
}
