/*
 * Checks the built-in cleanup rules and the migration that runs when a CleanupAgent is constructed
 * on stored settings. The first tests compare the result of BuiltInRules::examples() with a table
 * and with a second call. The later ones start from fresh Defaults, store rules, folders, an
 * interval or a version, construct the agent and compare both the agent and the store with what
 * the migration should leave. Settings have to be written before the agent is built, since its
 * constructor reads and migrates them.
 */
#include "AgentTestSupport.h"
#include "agent/BuiltInRules.h"
#include "agent/CleanupAgent.h"
#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "support/TestMain.h"

#include <QDir>

#include <memory>

namespace {

using AgentTestSupport::freshDefaults;
using AgentTestSupport::ruleNames;

// The result points into the caller's list, so it is valid only as long as that list. The tests
// use it within the same expression as agent.rules(). The first match wins, and nullptr means that
// no rule has the name.
const CleanupRule* ruleNamed(const QList<CleanupRule>& rules, const QString& name)
{
    // Iterating by reference is required here: the address of a per-step copy would dangle once
    // the function returns.
    for (const CleanupRule& rule : rules) {
        if (rule.name == name)
            return &rule;
    }
    return nullptr;
}

// Conditions written as "kind: value", as the table of built-in rules gives them.
QStringList conditionTexts(const CleanupRule& rule)
{
    QStringList texts;
    // One text per condition in the rule's own order, so comparing the lists also checks the
    // number and order of conditions. The condition ids are left out because they differ on each
    // call of examples().
    for (const RuleCondition& condition : rule.conditions)
        texts.append(toText(condition.kind) + u": " + condition.value);
    return texts;
}

// A stored rule that differs from the built-in ones in more than its name: it is disabled, and has
// its own paths and a png condition. A test can thus tell by comparison whether the user's rule
// survived or was swapped for a built-in one.
CleanupRule userRule(const QString& name)
{
    CleanupRule rule;
    rule.name = name;
    rule.enabled = false;
    rule.sourcePath = QStringLiteral("/home/talvi/Eigenes");
    rule.conditions = {RuleCondition{QUuid::createUuid(), ConditionKind::extensionIs, QStringLiteral("png")}};
    rule.targetPath = QStringLiteral("/home/talvi/Bilder/Alt");
    return rule;
}

// These name the first two built-in rules, the ones the migration makes automatic. The table and
// the migration tests share them, so both look for the same text.
const QString kScreenshots = QStringLiteral("Bildschirmfotos vom Schreibtisch");
const QString kRecordings = QStringLiteral("Bildschirmaufnahmen (Videos) sammeln");

} // namespace

// The migration tests each take their own Defaults and share no settings. What the tests do share
// are the folders KnownFolders names, so a test that creates one there has to remove it again.
class tst_AgentRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtInRules_data()
    {
        // Qt Test runs builtInRules() once per row. The index counts from 0 while the row names
        // count from 1, so row "10" reads rules.at(9).
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<RuleAction>("action");
        QTest::addColumn<QString>("target");
        const QString desktop = KnownFolders::desktop();
        const QString downloads = KnownFolders::downloads();
        const QString pictures = KnownFolders::pictures();
        const QString movies = KnownFolders::movies();
        // The targets of rows 5, 6 and 10 lie in this folder only while the eigeneDateien folder
        // does not exist; receiptsGoToEigeneDateienWhenItExists() covers the other case.
        const QString documents = KnownFolders::documents();
        QTest::newRow("1") << 0 << kScreenshots << desktop << QStringList{"nameContains: Bildschirmfoto, Screenshot"}
                           << RuleAction::move << pictures + "/Bildschirmfotos/{Jahr}-{Monat}";
        QTest::newRow("2") << 1 << kRecordings << desktop
                           << QStringList{"nameContains: Bildschirmaufnahme, ScreenRecording, Screen Recording"}
                           << RuleAction::move << movies + "/Bildschirmaufnahmen/{Jahr}-{Monat}";
        QTest::newRow("3") << 2 << "Bilder aus Downloads nach Monat" << downloads
                           << QStringList{"category: Bilder", "olderThanDays: 3"} << RuleAction::move
                           << pictures + "/Aus Downloads/{Jahr}-{Monat}";
        QTest::newRow("4") << 3 << "Videos aus Downloads" << downloads
                           << QStringList{"category: Videos", "olderThanDays: 3"} << RuleAction::move
                           << movies + "/Aus Downloads/{Jahr}";
        QTest::newRow("5") << 4 << "Rechnungen (PDF) ablegen" << downloads
                           << QStringList{"extensionIs: pdf", "nameContains: Rechnung, Invoice, Beleg, Quittung"}
                           << RuleAction::move << documents + "/Rechnungen/{Jahr}";
        QTest::newRow("6") << 5 << "Zahlungsbelege (PDF) ablegen" << downloads
                           << QStringList{"extensionIs: pdf",
                                          "nameContains: Zahlung, Quittung, Kontoauszug, PayPal, Receipt, Überweisung, "
                                          "Lastschrift"}
                           << RuleAction::move << documents + "/Zahlungsbelege/{Jahr}";
        QTest::newRow("7") << 6 << "Installationsdateien (.deb/.rpm) nach 14 Tagen weg" << downloads
                           << QStringList{"extensionIs: deb, rpm", "olderThanDays: 14"} << RuleAction::trash << "";
        QTest::newRow("8") << 7 << "ZIP-Archive aus Downloads ablegen (30 Tage)" << downloads
                           << QStringList{"category: Archive", "olderThanDays: 30"} << RuleAction::move
                           << downloads + "/Archiv/{Jahr}";
        // This row has an age condition alone, so it overlaps with the rows above. An archive 100
        // days old meets both row 8 and row 9, and both name the same target.
        QTest::newRow("9") << 8 << "Alte Downloads archivieren (90 Tage)" << downloads
                           << QStringList{"olderThanDays: 90"} << RuleAction::move << downloads + "/Archiv/{Jahr}";
        QTest::newRow("10") << 9 << "Dokumente aus Downloads mit KI einsortieren" << downloads
                            << QStringList{"category: Dokumente", "olderThanDays: 2"} << RuleAction::aiSort << documents;
    }
    void builtInRules()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QStringList, conditions);
        QFETCH(RuleAction, action);
        QFETCH(QString, target);
        const QList<CleanupRule> rules = BuiltInRules::examples();
        // A failed QCOMPARE leaves the function, so at(index) below is not reached with an index
        // beyond a shorter list.
        QCOMPARE(rules.size(), 10);
        const CleanupRule& rule = rules.at(index);
        QCOMPARE(rule.name, name);
        QCOMPARE(rule.sourcePath, source);
        QCOMPARE(conditionTexts(rule), conditions);
        QCOMPARE(rule.action, action);
        QCOMPARE(rule.targetPath, target);
        QVERIFY(rule.enabled);
        QVERIFY(!rule.includeSubfolders);
        QCOMPARE(rule.renamePattern, QStringLiteral("{Datum} {Name}"));
        // This holds for the screenshot rules too. They become automatic through the agent's
        // migration, not here.
        QVERIFY(!rule.automatic);
    }

    // Two calls must give rules that differ in their ids and in nothing else.
    void builtInRulesAreMadeAnew()
    {
        const QList<CleanupRule> first = BuiltInRules::examples();
        const QList<CleanupRule> second = BuiltInRules::examples();
        for (qsizetype i = 0; i < first.size(); ++i) {
            QVERIFY(first[i].id != second[i].id);
            QVERIFY(first[i].conditions[0].id != second[i].conditions[0].id);
            // The ids are taken over from the first call, for the rule and for each condition.
            // Comparing the whole rules then shows that every other compared field is equal.
            CleanupRule same = second[i];
            same.id = first[i].id;
            for (qsizetype c = 0; c < same.conditions.size(); ++c)
                same.conditions[c].id = first[i].conditions[c].id;
            QCOMPARE(same, first[i]);
        }
    }

    // The targets are worked out when examples() is called, so the folder has to exist before the
    // call, and a list made earlier keeps its paths after the folder is gone.
    void receiptsGoToEigeneDateienWhenItExists()
    {
        const QString eigeneDateien = KnownFolders::eigeneDateien();
        QVERIFY(QDir().mkpath(eigeneDateien));
        const QList<CleanupRule> rules = BuiltInRules::examples();
        // Removed before the first comparison: a failing QCOMPARE returns at once and would
        // otherwise leave the folder behind for other tests. The last check relies on
        // eigeneDateien going with it.
        QDir(KnownFolders::iCloud()).removeRecursively();
        QCOMPARE(rules[4].targetPath, eigeneDateien + "/Rechnungen/{Jahr}");
        QCOMPARE(rules[5].targetPath, eigeneDateien + "/Zahlungsbelege/{Jahr}");
        QCOMPARE(rules[9].targetPath, eigeneDateien);
        // A new call after the removal falls back to the documents folder, while the list above
        // still holds the old target.
        QCOMPARE(BuiltInRules::examples()[9].targetPath, KnownFolders::documents());
    }

    // Nothing is stored, so the agent starts from the built-in rules and the migration works on
    // them.
    void firstLaunchMigrates()
    {
        auto defaults = freshDefaults();
        const CleanupAgent agent(*defaults);
        QCOMPARE(ruleNames(agent.rules()), ruleNames(BuiltInRules::examples()));
        for (qsizetype i = 0; i < agent.rules().size(); ++i) {
            QVERIFY(agent.rules()[i].enabled);
            // Indexes 0 and 1 are the screenshot and recording rules; the other eight stay manual.
            QCOMPARE(agent.rules()[i].automatic, i < 2);
        }
        QCOMPARE(agent.duplicateFolders(),
                 QStringList({KnownFolders::downloads(), KnownFolders::desktop(), KnownFolders::pictures()}));
        QCOMPARE(agent.intervalHours(), 24);
        QCOMPARE(defaults->integer(AgentSettings::rulesVersionKey), 3);
        // Everything the migration changed is stored.
        QCOMPARE(JsonFields::decodeList<CleanupRule>(*defaults->data(AgentSettings::rulesKey)), agent.rules());
        // Read from the store, not from the agent, to show that the folder list was written back
        // as well.
        QCOMPARE(JsonFields::decodeStrings(*defaults->data(AgentSettings::duplicateFoldersKey)),
                 agent.duplicateFolders());
    }

    void userRuleWithASimilarNameKeepsItsSettings()
    {
        auto defaults = freshDefaults();
        const CleanupRule mine = userRule(QStringLiteral("Bildschirmfotos alt"));
        defaults->setValue(AgentSettings::rulesKey, JsonFields::encodeList(QList<CleanupRule>{mine}));
        const CleanupAgent agent(*defaults);

        // One stored rule plus ten built-in ones. A name that merely resembles a built-in one does
        // not stop that rule from being added.
        QCOMPARE(agent.rules().size(), 11);
        QCOMPARE(agent.rules().first(), mine);
        // The user's rule stays in front and the built-in ones follow in their usual order, so
        // mid(1) skips exactly the user's rule.
        QCOMPARE(ruleNames(agent.rules().mid(1)), ruleNames(BuiltInRules::examples()));
        QVERIFY(ruleNamed(agent.rules(), kScreenshots)->automatic);
        QVERIFY(ruleNamed(agent.rules(), kRecordings)->automatic);
    }

    void storedBuiltInScreenshotRulesBecomeAutomatic()
    {
        auto defaults = freshDefaults();
        QList<CleanupRule> stored = BuiltInRules::examples();
        // Stored as disabled, to show that the migration switches these two rules on as well as
        // making them automatic.
        stored[0].enabled = false;
        stored[1].enabled = false;
        defaults->setValue(AgentSettings::rulesKey, JsonFields::encodeList(stored));
        const CleanupAgent agent(*defaults);
        // All ten names are already in the stored list, so none is added a second time.
        QCOMPARE(agent.rules().size(), 10);
        for (const QString& name : {kScreenshots, kRecordings}) {
            QVERIFY(ruleNamed(agent.rules(), name)->enabled);
            QVERIFY(ruleNamed(agent.rules(), name)->automatic);
        }
        QVERIFY(!ruleNamed(agent.rules(), QStringLiteral("Videos aus Downloads"))->automatic);
    }

    void oldDocumentRuleIsReplaced()
    {
        auto defaults = freshDefaults();
        // The old rule is recognised by its name: it carries a user's paths and a png condition
        // here and is dropped all the same.
        const QList<CleanupRule> stored{userRule(QStringLiteral("Dokumente mit KI einsortieren")),
                                        userRule(QStringLiteral("Meine Regel"))};
        defaults->setValue(AgentSettings::rulesKey, JsonFields::encodeList(stored));
        const CleanupAgent agent(*defaults);
        QVERIFY(!ruleNamed(agent.rules(), QStringLiteral("Dokumente mit KI einsortieren")));
        QVERIFY(ruleNamed(agent.rules(), QStringLiteral("Dokumente aus Downloads mit KI einsortieren")));
        // With the old rule gone, the user's other rule moves up to first place, unchanged.
        QCOMPARE(agent.rules().first(), stored[1]);
    }

    void userRuleWithABuiltInNameIsKept()
    {
        auto defaults = freshDefaults();
        const CleanupRule mine = userRule(QStringLiteral("Videos aus Downloads"));
        defaults->setValue(AgentSettings::rulesKey, JsonFields::encodeList(QList<CleanupRule>{mine}));
        const CleanupAgent agent(*defaults);
        // Ten and not eleven: the user's rule takes the place of the built-in one with the same
        // name, and the nine others are added.
        QCOMPARE(agent.rules().size(), 10);
        QCOMPARE(agent.rules().first(), mine);
        QCOMPARE(ruleNames(agent.rules()).count(QStringLiteral("Videos aus Downloads")), 1);
    }

    void migrationByStoredVersion_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("migrates");
        QTest::newRow("keine Version") << QVariant() << true;
        QTest::newRow("Version 2") << QVariant(2) << true;
        // A version stored as text does not count as a version, even if it reads "3", so the
        // migration runs.
        QTest::newRow("Version als Text") << QVariant(QStringLiteral("3")) << true;
        QTest::newRow("Version 3") << QVariant(3) << false;
        QTest::newRow("neuere Version 5") << QVariant(5) << false;
    }
    void migrationByStoredVersion()
    {
        QFETCH(QVariant, version);
        QFETCH(bool, migrates);
        auto defaults = freshDefaults();
        // An invalid QVariant stands for "no key at all", so nothing is written in that row.
        if (version.isValid())
            defaults->setValue(AgentSettings::rulesVersionKey, version);
        // An empty list that was stored on purpose. The migration fills it with the built-in
        // rules; without migration it has to stay empty.
        defaults->setValue(AgentSettings::rulesKey, QByteArray("[]"));
        defaults->setValue(AgentSettings::duplicateFoldersKey, JsonFields::encodeStrings({QStringLiteral("/mnt/usb")}));
        // An interval of 0 is raised to 24 by the migration but respected from version 3 on.
        defaults->setValue(AgentSettings::intervalKey, 0);

        const CleanupAgent agent(*defaults);
        if (migrates) {
            QCOMPARE(ruleNames(agent.rules()), ruleNames(BuiltInRules::examples()));
            QCOMPARE(agent.duplicateFolders(), QStringList({"/mnt/usb", KnownFolders::pictures()}));
            QCOMPARE(agent.intervalHours(), 24);
            QCOMPARE(defaults->integer(AgentSettings::intervalKey), 24);
            QCOMPARE(defaults->integer(AgentSettings::rulesVersionKey), 3);
        } else {
            QVERIFY(agent.rules().isEmpty());
            QCOMPARE(agent.duplicateFolders(), QStringList({"/mnt/usb"}));
            QCOMPARE(agent.intervalHours(), 0);
            // Compared with the stored value, so version 5 must not be set back to 3.
            QCOMPARE(defaults->value(AgentSettings::rulesVersionKey), version);
        }
    }

    void migrationKeepsAChosenInterval()
    {
        auto defaults = freshDefaults();
        defaults->setValue(AgentSettings::intervalKey, 6);
        // A stored interval other than 0 passes through the migration: 6 stays 6, where 0 would
        // become 24.
        QCOMPARE(CleanupAgent(*defaults).intervalHours(), 6);
    }

    void picturesAreNotAddedTwice()
    {
        auto defaults = freshDefaults();
        // Pictures stand first on purpose. Appending them again would give three entries, and
        // moving them to the end would change the order; either fails the comparison.
        const QStringList folders{KnownFolders::pictures(), QStringLiteral("/mnt/usb")};
        defaults->setValue(AgentSettings::duplicateFoldersKey, JsonFields::encodeStrings(folders));
        QCOMPARE(CleanupAgent(*defaults).duplicateFolders(), folders);
    }

    void migrationRunsOnce()
    {
        auto defaults = freshDefaults();
        {
            // The inner scope destroys this agent before the next one is built, so the cleared
            // rules and the interval can reach it only through the Defaults. A second migration
            // would bring back ten rules and 24 hours.
            CleanupAgent agent(*defaults);
            agent.setRules({});
            agent.setIntervalHours(0);
        }
        const CleanupAgent relaunched(*defaults);
        QVERIFY(relaunched.rules().isEmpty());
        QCOMPARE(relaunched.intervalHours(), 0);
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after
// it.
ORVALIS_TEST_GUILESS_MAIN(tst_AgentRules)
#include "tst_AgentRules.moc"
