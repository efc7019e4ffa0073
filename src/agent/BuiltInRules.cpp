/*
 * Builds the agent's example cleanup rules from the user's standard folders. The folder paths are
 * looked up at each call and then fixed in the rules as plain text, so a list made earlier does
 * not follow a folder that moves later. Two small helpers assemble the parts: one makes a
 * condition, the other puts the conditions, action and folders together into a rule. Nothing here
 * touches the items in those folders; the code only describes what a rule should match and where
 * it should send it.
 */
#include "agent/BuiltInRules.h"

#include "core/KnownFolders.h"
#include "platform/FileTree.h"


namespace {

// The value is text for every kind: a number of days is passed as "14", and several search words
// or extensions go in as one comma-separated string. Neither is parsed or checked here, so a
// typing slip in a value goes into the rule unnoticed.
RuleCondition condition(ConditionKind kind, const QString& value)
{
    return RuleCondition{QUuid::createUuid(), kind, value};
}

CleanupRule builtIn(const QString& name, const QString& source, const QList<RuleCondition>& conditions,
                    RuleAction action, const QString& target)
{
    // Whatever is not assigned below keeps the default that CleanupRule gives it.
    CleanupRule rule;
    rule.name = name;
    rule.sourcePath = source;
    rule.conditions = conditions;
    rule.action = action;
    rule.targetPath = target;
    return rule;
}

} // namespace

namespace BuiltInRules {

QList<CleanupRule> examples()
{
    const QString desktop = KnownFolders::desktop();
    const QString downloads = KnownFolders::downloads();
    const QString pictures = KnownFolders::pictures();
    const QString movies = KnownFolders::movies();
    // Receipts and documents go to "Eigene Dateien" in the cloud folder when there is one.
    const QString eigeneDateien = KnownFolders::eigeneDateien();
    // The cloud folder is looked for on disk at this moment. If it appears only after the list was
    // made, rules already made keep pointing to Documents.
    const QString documents = FileTree::exists(eigeneDateien) ? eigeneDateien : KnownFolders::documents();

    using K = ConditionKind;
    // {Jahr} and {Monat} are stored literally in the target, as no date is known yet. Conditions
    // may overlap: "Quittung" stands in the word lists of both PDF rules, and an archive 100 days
    // old meets the 30-day and the 90-day rule, which share one target. The trash rule has an
    // empty target because it needs no destination.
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

} // namespace BuiltInRules
