/*
 * Turns cleanup rules and their conditions into JSON and back, and supplies the German texts for
 * their kinds and actions. The raw text from toText is the link between the parts: writing stores
 * it, reading finds the enumerator by comparing against it, and hashing mixes it in. Decoding a
 * rule is all or nothing, so a single unusable field yields no rule at all instead of one filled
 * up with defaults.
 */
#include "agent/CleanupRule.h"

#include "core/KnownFolders.h"
#include "platform/JsonFields.h"

#include <QHashFunctions>

// These texts are what stored rules contain, so changing one makes conditions saved with the old
// text unreadable.
QString toText(ConditionKind kind)
{
    switch (kind) {
    case ConditionKind::nameContains: return QStringLiteral("nameContains");
    case ConditionKind::extensionIs: return QStringLiteral("extensionIs");
    case ConditionKind::category: return QStringLiteral("category");
    case ConditionKind::olderThanDays: return QStringLiteral("olderThanDays");
    case ConditionKind::largerThanMB: return QStringLiteral("largerThanMB");
    }
    // Reached only by a value that is no enumerator; the switch has no default, so compilers can
    // warn when a new kind lacks its case.
    return {};
}

std::optional<ConditionKind> conditionKindFromText(const QString& text)
{
    // Searching through toText keeps both directions in step without a second table. A kind
    // missing from allConditionKinds could still be written but never read back.
    for (const ConditionKind kind : allConditionKinds) {
        if (toText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

// For display only: decoding compares with toText, so a title can be reworded without touching
// stored rules.
QString title(ConditionKind kind)
{
    switch (kind) {
    case ConditionKind::nameContains: return QStringLiteral("Name enthält");
    case ConditionKind::extensionIs: return QStringLiteral("Endung ist");
    case ConditionKind::category: return QStringLiteral("Dateiart ist");
    case ConditionKind::olderThanDays: return QStringLiteral("älter als (Tage)");
    case ConditionKind::largerThanMB: return QStringLiteral("größer als (MB)");
    }
    return {};
}

QString placeholder(ConditionKind kind)
{
    switch (kind) {
    case ConditionKind::nameContains: return QStringLiteral("z. B. Rechnung, Screenshot (mehrere mit Komma)");
    case ConditionKind::extensionIs: return QStringLiteral("z. B. pdf, jpg, png");
    case ConditionKind::category: return QStringLiteral("Bilder, Videos, Musik, Dokumente, Archive, Programme");
    case ConditionKind::olderThanDays: return QStringLiteral("z. B. 90");
    case ConditionKind::largerThanMB: return QStringLiteral("z. B. 500");
    }
    return {};
}

QString toText(RuleAction action)
{
    switch (action) {
    case RuleAction::move: return QStringLiteral("move");
    case RuleAction::copy: return QStringLiteral("copy");
    case RuleAction::rename: return QStringLiteral("rename");
    case RuleAction::trash: return QStringLiteral("trash");
    case RuleAction::aiSort: return QStringLiteral("aiSort");
    }
    return {};
}

std::optional<RuleAction> ruleActionFromText(const QString& text)
{
    // The comparison is case-sensitive: "aiSort" gives RuleAction::aiSort, while "aisort" runs
    // through all actions and gives nothing.
    for (const RuleAction action : allRuleActions) {
        if (toText(action) == text)
            return action;
    }
    return std::nullopt;
}

QString title(RuleAction action)
{
    switch (action) {
    case RuleAction::move: return QStringLiteral("Verschieben nach");
    case RuleAction::copy: return QStringLiteral("Kopieren nach");
    case RuleAction::rename: return QStringLiteral("Umbenennen");
    case RuleAction::trash: return QStringLiteral("In den Papierkorb");
    case RuleAction::aiSort: return QStringLiteral("Mit KI einsortieren in");
    }
    return {};
}

QJsonObject RuleCondition::toJson() const
{
    return {
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("kind"), toText(kind)},
        {QStringLiteral("value"), value},
    };
}

std::optional<RuleCondition> RuleCondition::fromJson(const QJsonObject& object)
{
    const auto id = JsonFields::uuid(object.value(QStringLiteral("id")));
    const auto kindText = JsonFields::string(object.value(QStringLiteral("kind")));
    const auto value = JsonFields::string(object.value(QStringLiteral("value")));
    // Checked before the dereference below; an empty value string passes, since only a missing
    // optional is refused.
    if (!id || !kindText || !value)
        return std::nullopt;
    const auto kind = conditionKindFromText(*kindText);
    if (!kind)
        return std::nullopt;
    // The value is not checked against its kind: olderThanDays with the text "abc" decodes just as
    // "90" does.
    return RuleCondition{*id, *kind, *value};
}

QString CleanupRule::defaultSourcePath()
{
    // Called for a rule built without an explicit source path; fromJson passes all ten fields and
    // so never gets here.
    return KnownFolders::downloads();
}

QJsonObject CleanupRule::toJson() const
{
    return {
        {QStringLiteral("id"), JsonFields::uuidText(id)},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("name"), name},
        {QStringLiteral("sourcePath"), sourcePath},
        {QStringLiteral("includeSubfolders"), includeSubfolders},
        {QStringLiteral("conditions"), JsonFields::toArray(conditions)},
        {QStringLiteral("action"), toText(action)},
        {QStringLiteral("targetPath"), targetPath},
        {QStringLiteral("renamePattern"), renamePattern},
        {QStringLiteral("automatic"), automatic},
    };
}

std::optional<CleanupRule> CleanupRule::fromJson(const QJsonObject& object)
{
    const auto id = JsonFields::uuid(object.value(QStringLiteral("id")));
    const auto enabled = JsonFields::boolean(object.value(QStringLiteral("enabled")));
    const auto name = JsonFields::string(object.value(QStringLiteral("name")));
    const auto sourcePath = JsonFields::string(object.value(QStringLiteral("sourcePath")));
    const auto includeSubfolders = JsonFields::boolean(object.value(QStringLiteral("includeSubfolders")));
    const auto conditions = JsonFields::fromArray<RuleCondition>(object.value(QStringLiteral("conditions")));
    const auto actionText = JsonFields::string(object.value(QStringLiteral("action")));
    const auto targetPath = JsonFields::string(object.value(QStringLiteral("targetPath")));
    const auto renamePattern = JsonFields::string(object.value(QStringLiteral("renamePattern")));
    const auto automatic = JsonFields::boolean(object.value(QStringLiteral("automatic")));
    if (!id || !enabled || !name || !sourcePath || !includeSubfolders || !conditions || !actionText || !targetPath
        || !renamePattern || !automatic)
        return std::nullopt;
    const auto action = ruleActionFromText(*actionText);
    if (!action)
        return std::nullopt;
    // Filled by position, so the order must follow the member declarations. Swapping neighbours of
    // one type, such as name and sourcePath, would still compile.
    return CleanupRule{*id,          *enabled, *name,       *sourcePath,     *includeSubfolders,
                       *conditions, *action,  *targetPath, *renamePattern, *automatic};
}

size_t qHash(const RuleCondition& condition, size_t seed)
{
    return qHashMulti(seed, condition.id, toText(condition.kind), condition.value);
}

// Covers the same ten fields as the defaulted operator==, so equal rules hash equally under the
// same seed. The id counts too: two rules with identical settings but different ids are different.
size_t qHash(const CleanupRule& rule, size_t seed)
{
    size_t hash = qHashMulti(seed, rule.id, rule.enabled, rule.name, rule.sourcePath, rule.includeSubfolders);
    // Each condition's hash seeds the next, so their order matters, as it does when the lists are
    // compared; an empty list leaves the hash unchanged.
    for (const RuleCondition& condition : rule.conditions)
        hash = qHash(condition, hash);
    return qHashMulti(hash, toText(rule.action), rule.targetPath, rule.renamePattern, rule.automatic);
}
