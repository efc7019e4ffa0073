// The built-in rules of the cleanup agent and the one-time update of an installation's
// rules to the current built-in state.

#include "agent/CleanupAgent.h"

#include "core/KnownFolders.h"
#include "platform/Defaults.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

RuleCondition condition(ConditionKind kind, const QString& value)
{
    return RuleCondition{QUuid::createUuid(), kind, value};
}

CleanupRule builtIn(const QString& name, const QString& source, const QList<RuleCondition>& conditions,
                    RuleAction action, const QString& target)
{
    CleanupRule rule;
    rule.name = name;
    rule.sourcePath = source;
    rule.conditions = conditions;
    rule.action = action;
    rule.targetPath = target;
    return rule;
}

} // namespace

QList<CleanupRule> CleanupAgent::exampleRules()
{
    const QString desktop = KnownFolders::desktop();
    const QString downloads = KnownFolders::downloads();
    const QString pictures = KnownFolders::pictures();
    const QString movies = KnownFolders::movies();
    // Receipts and documents go to "Eigene Dateien" in the cloud folder when there is one.
    const QString eigeneDateien = KnownFolders::eigeneDateien();
    const QString documents = QFileInfo::exists(eigeneDateien) ? eigeneDateien : KnownFolders::documents();

    using K = ConditionKind;
    return {
        builtIn(QStringLiteral("Bildschirmfotos vom Schreibtisch"), desktop,
                {condition(K::nameContains, QStringLiteral("Bildschirmfoto, Screenshot"))}, RuleAction::move,
                pictures + QStringLiteral("/Bildschirmfotos/{Jahr}-{Monat}")),
        builtIn(QStringLiteral("Bildschirmaufnahmen (Videos) sammeln"), desktop,
                {condition(K::nameContains, QStringLiteral("Bildschirmaufnahme, ScreenRecording, Screen Recording"))},
                RuleAction::move, movies + QStringLiteral("/Bildschirmaufnahmen/{Jahr}-{Monat}")),
        builtIn(QStringLiteral("Bilder aus Downloads nach Monat"), downloads,
                {condition(K::category, QStringLiteral("Bilder")), condition(K::olderThanDays, QStringLiteral("3"))},
                RuleAction::move, pictures + QStringLiteral("/Aus Downloads/{Jahr}-{Monat}")),
        builtIn(QStringLiteral("Videos aus Downloads"), downloads,
                {condition(K::category, QStringLiteral("Videos")), condition(K::olderThanDays, QStringLiteral("3"))},
                RuleAction::move, movies + QStringLiteral("/Aus Downloads/{Jahr}")),
        builtIn(QStringLiteral("Rechnungen (PDF) ablegen"), downloads,
                {condition(K::extensionIs, QStringLiteral("pdf")),
                 condition(K::nameContains, QStringLiteral("Rechnung, Invoice, Beleg, Quittung"))},
                RuleAction::move, documents + QStringLiteral("/Rechnungen/{Jahr}")),
        builtIn(QStringLiteral("Zahlungsbelege (PDF) ablegen"), downloads,
                {condition(K::extensionIs, QStringLiteral("pdf")),
                 condition(K::nameContains, QStringLiteral("Zahlung, Quittung, Kontoauszug, PayPal, Receipt, "
                                                           "Überweisung, Lastschrift"))},
                RuleAction::move, documents + QStringLiteral("/Zahlungsbelege/{Jahr}")),
        // The installer packages of this system; the agent only proposes, never trashes by itself.
        builtIn(QStringLiteral("Installationsdateien (.deb/.rpm) nach 14 Tagen weg"), downloads,
                {condition(K::extensionIs, QStringLiteral("deb, rpm")),
                 condition(K::olderThanDays, QStringLiteral("14"))},
                RuleAction::trash, QString()),
        builtIn(QStringLiteral("ZIP-Archive aus Downloads ablegen (30 Tage)"), downloads,
                {condition(K::category, QStringLiteral("Archive")), condition(K::olderThanDays, QStringLiteral("30"))},
                RuleAction::move, downloads + QStringLiteral("/Archiv/{Jahr}")),
        builtIn(QStringLiteral("Alte Downloads archivieren (90 Tage)"), downloads,
                {condition(K::olderThanDays, QStringLiteral("90"))}, RuleAction::move,
                downloads + QStringLiteral("/Archiv/{Jahr}")),
        builtIn(QStringLiteral("Dokumente aus Downloads mit KI einsortieren"), downloads,
                {condition(K::category, QStringLiteral("Dokumente")), condition(K::olderThanDays, QStringLiteral("2"))},
                RuleAction::aiSort, documents),
    };
}

void CleanupAgent::upgradeRules()
{
    if (m_defaults.integer(rulesVersionKey).value_or(0) >= currentRulesVersion)
        return;

    // Built-in rules missing by name are added; one the user renamed comes back under
    // its own name, one the user kept is left as it is.
    const QList<CleanupRule> builtIns = exampleRules();
    QSet<QString> present;
    for (const CleanupRule& rule : std::as_const(m_rules))
        present.insert(rule.name);
    for (const CleanupRule& rule : builtIns) {
        if (!present.contains(rule.name))
            editRules([&rule](QList<CleanupRule>& rules) { rules.append(rule); });
    }

    // The screenshot and screen-recording rules run by themselves from now on. Only the
    // built-in ones, matched by their exact names: a rule the user made with a similar
    // name ("Bildschirmfotos alt") keeps its own settings.
    const QSet<QString> screenshotRules{builtIns.at(0).name, builtIns.at(1).name};
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (!screenshotRules.contains(m_rules.at(i).name))
            continue;
        editRules([i](QList<CleanupRule>& rules) { rules[i].enabled = true; });
        editRules([i](QList<CleanupRule>& rules) { rules[i].automatic = true; });
    }

    // The document rule of earlier versions gave way to the one for Downloads.
    const QString documentRule = QStringLiteral("Dokumente aus Downloads mit KI einsortieren");
    if (std::any_of(m_rules.cbegin(), m_rules.cend(), [&](const CleanupRule& rule) { return rule.name == documentRule; })) {
        editRules([](QList<CleanupRule>& rules) {
            rules.removeIf([](const CleanupRule& rule) { return rule.name == u"Dokumente mit KI einsortieren"; });
        });
    }

    const QString pictures = KnownFolders::pictures();
    if (!m_duplicateFolders.contains(pictures))
        editDuplicateFolders([&pictures](QStringList& folders) { folders.append(pictures); });

    // "Only by hand" was once the default; it becomes daily.
    if (m_defaults.integer(intervalKey).value_or(0) == 0)
        setIntervalHours(defaultIntervalHours);

    m_defaults.setValue(rulesVersionKey, currentRulesVersion);
}
