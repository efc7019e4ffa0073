#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// What a rule condition looks at. The raw values are the stored texts.
enum class ConditionKind { nameContains, extensionIs, category, olderThanDays, largerThanMB };

inline constexpr std::array<ConditionKind, 5> allConditionKinds{
    ConditionKind::nameContains, ConditionKind::extensionIs, ConditionKind::category, ConditionKind::olderThanDays,
    ConditionKind::largerThanMB};

QString toText(ConditionKind kind);
// The kind whose raw value is exactly this text; nothing for any other text.
std::optional<ConditionKind> conditionKindFromText(const QString& text);
// The German title and the hint shown in an empty value field of the rule editor.
QString title(ConditionKind kind);
QString placeholder(ConditionKind kind);

// What a rule does with the files it picks.
enum class RuleAction { move, copy, rename, trash, aiSort };

inline constexpr std::array<RuleAction, 5> allRuleActions{RuleAction::move, RuleAction::copy, RuleAction::rename,
                                                          RuleAction::trash, RuleAction::aiSort};

QString toText(RuleAction action);
std::optional<RuleAction> ruleActionFromText(const QString& text);
QString title(RuleAction action);

// One condition of a cleanup rule; `value` is kept as the user typed it.
struct RuleCondition {
    QUuid id = QUuid::createUuid();
    ConditionKind kind = ConditionKind::extensionIs;
    QString value;

    // Every key is written; decoding needs every key and an exact raw value for "kind".
    QJsonObject toJson() const;
    static std::optional<RuleCondition> fromJson(const QJsonObject& object);

    friend bool operator==(const RuleCondition&, const RuleCondition&) = default;
};

// A cleanup rule: which files of one source folder to pick and what to do with them.
// A value: copies share nothing. New rules look into the Downloads folder; a decoded
// rule takes every field from its JSON, the defaults apply only to rules made here.
struct CleanupRule {
    QUuid id = QUuid::createUuid();
    bool enabled = true;
    QString name = QStringLiteral("Neue Regel");
    QString sourcePath = defaultSourcePath();
    bool includeSubfolders = false;
    QList<RuleCondition> conditions;
    RuleAction action = RuleAction::move;
    QString targetPath;
    QString renamePattern = QStringLiteral("{Datum} {Name}");
    bool automatic = false;

    static QString defaultSourcePath();

    // Writes all ten keys; decoding needs all ten, ignores others, and fails on a
    // wrong JSON type or an unknown raw value.
    QJsonObject toJson() const;
    static std::optional<CleanupRule> fromJson(const QJsonObject& object);

    friend bool operator==(const CleanupRule&, const CleanupRule&) = default;
};

size_t qHash(const RuleCondition& condition, size_t seed = 0);
size_t qHash(const CleanupRule& rule, size_t seed = 0);
