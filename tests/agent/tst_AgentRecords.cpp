/*
 * Exercises the agent's record types: the defaults of fresh objects, text forms of enums, path
 * logic of a folder profile, and the JSON form in which rules, profiles, journal runs and undone
 * items are stored. Most cases take one of two paths: a record goes through toJson and fromJson
 * and must come back equal, or a JSON object with a single defect must make fromJson return
 * nullopt. Slots ending in _data fill a table, and the slot with the matching name then runs once
 * per row. The cases share no mutable state, only the constant rule text and the parse helper, so
 * their order does not matter.
 */
#include "agent/AgentProposal.h"
#include "agent/CleanupRule.h"
#include "agent/FolderProfile.h"
#include "agent/JournalRun.h"
#include "agent/UndoneItem.h"
#include "core/KnownFolders.h"
#include "platform/JsonFields.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace {

// Text that is not valid JSON, or whose top level is not an object, yields an empty object here
// rather than an error, so a typo in a literal shows up only as a failed decode later.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Baseline rule holding the ten keys a stored rule needs. Tests copy it and change one key, so it
// must stay decodable and complete: a new mandatory key belongs here too, otherwise the rejection
// rows would fail for the wrong reason.
const char* const kRuleJson = R"({
    "id": "0F6B4C1E-7A3D-4E0B-9C55-2B1D3E4F5A6B", "enabled": true, "name": "Rechnungen",
    "sourcePath": "/home/talvi/Downloads", "includeSubfolders": false,
    "conditions": [{"id": "1A2B3C4D-0000-4000-8000-00000000000A", "kind": "extensionIs", "value": "pdf"}],
    "action": "move", "targetPath": "/home/talvi/Belege/{Jahr}", "renamePattern": "{Datum} {Name}",
    "automatic": false})";

} // namespace

class tst_AgentRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newRuleAndConditionDefaults()
    {
        const CleanupRule rule;
        QVERIFY(rule.enabled);
        QCOMPARE(rule.name, QStringLiteral("Neue Regel"));
        // Compared with the live lookup instead of a literal path, because the folder depends on
        // the machine running the test.
        QCOMPARE(rule.sourcePath, KnownFolders::downloads());
        QVERIFY(!rule.includeSubfolders);
        QVERIFY(rule.conditions.isEmpty());
        QCOMPARE(rule.action, RuleAction::move);
        QVERIFY(rule.targetPath.isEmpty());
        QCOMPARE(rule.renamePattern, QStringLiteral("{Datum} {Name}"));
        QVERIFY(!rule.automatic);
        // Each construction draws its own id; a default that was shared would make two new rules
        // indistinguishable.
        QVERIFY(rule.id != CleanupRule().id);

        const RuleCondition condition;
        QCOMPARE(condition.kind, ConditionKind::extensionIs);
        QVERIFY(condition.value.isEmpty());
    }

    void enumTexts()
    {
        QCOMPARE(toText(ConditionKind::largerThanMB), QStringLiteral("largerThanMB"));
        QCOMPARE(conditionKindFromText(QStringLiteral("olderThanDays")), ConditionKind::olderThanDays);
        // Matching is case-sensitive: the real text starts with a small n, so this spelling gives
        // nullopt instead of being corrected.
        QCOMPARE(conditionKindFromText(QStringLiteral("NameContains")), std::nullopt);
        QCOMPARE(title(ConditionKind::olderThanDays), QStringLiteral("älter als (Tage)"));
        QCOMPARE(placeholder(ConditionKind::nameContains),
                 QStringLiteral("z. B. Rechnung, Screenshot (mehrere mit Komma)"));
        QCOMPARE(ruleActionFromText(QStringLiteral("aiSort")), RuleAction::aiSort);
        QCOMPARE(ruleActionFromText(QStringLiteral("AiSort")), std::nullopt);
        QCOMPARE(title(RuleAction::aiSort), QStringLiteral("Mit KI einsortieren in"));
        QCOMPARE(AgentProposal::kindFromText(QStringLiteral("trash")), AgentProposal::Kind::trash);
        // A rule may carry the action aiSort, but a proposal has no such kind. The two enums
        // overlap without being interchangeable, and this line keeps them apart.
        QCOMPARE(AgentProposal::kindFromText(QStringLiteral("aiSort")), std::nullopt);
    }

    void ruleRoundTrip()
    {
        CleanupRule rule;
        rule.name = QStringLiteral("Bildschirmfotos „alt“");
        // The first value contains a comma, and must be stored as one string; splitting it into
        // search words is no business of the encoding.
        rule.conditions = {RuleCondition{QUuid::createUuid(), ConditionKind::nameContains, QStringLiteral("Foto, Scan")},
                           RuleCondition{QUuid::createUuid(), ConditionKind::olderThanDays, QStringLiteral("30")}};
        rule.action = RuleAction::aiSort;
        rule.automatic = true;
        const QJsonObject json = rule.toJson();
        // An exact count fails as soon as a key is added or lost, which is the cue to extend the
        // baseline text and the rejection table as well.
        QCOMPARE(json.size(), 10);
        // Ids are written in capitals and without braces, while QUuid's default text form is lower
        // case with braces, so both conversions have to happen in toJson.
        QCOMPARE(json.value(QStringLiteral("id")).toString(), rule.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(json.value(QStringLiteral("action")).toString(), QStringLiteral("aiSort"));
        // fromJson returns an optional. An empty optional never equals a rule, so this one
        // comparison covers both successful decoding and equal content.
        QCOMPARE(CleanupRule::fromJson(json), rule);

        // Through the text form as well, as the settings hold it.
        const auto list = JsonFields::decodeList<CleanupRule>(JsonFields::encodeList(QList<CleanupRule>{rule}));
        QVERIFY(list);
        QCOMPARE(list->value(0), rule);

        const CleanupRule empty;
        // An empty list is written as [] and not left out, because decoding refuses a rule without
        // the conditions key; omitting it would make a new rule unreadable.
        QCOMPARE(empty.toJson().value(QStringLiteral("conditions")).toArray(), QJsonArray());
        QCOMPARE(CleanupRule::fromJson(empty.toJson()), empty);
    }

    void ruleEqualityIncludesId()
    {
        CleanupRule a;
        CleanupRule b = a;
        QCOMPARE(a, b);
        // Equal rules must hash equally, or lookups in a QSet or QHash would miss them. Nothing is
        // claimed about the hashes once the ids differ, since collisions are allowed.
        QCOMPARE(qHash(a), qHash(b));
        b.id = QUuid::createUuid();
        QVERIFY(a != b);
    }

    // Unknown keys are tolerated on reading but not kept: the eleven keys given here come back out
    // as ten, so decoding and saving again removes the extra one.
    void ruleExtraKeyIsDropped()
    {
        QJsonObject json = parse(kRuleJson);
        json.insert(QStringLiteral("colour"), QStringLiteral("blau"));
        const auto rule = CleanupRule::fromJson(json);
        QVERIFY(rule);
        QCOMPARE(rule->name, QStringLiteral("Rechnungen"));
        QCOMPARE(rule->id, QUuid::fromString(QStringLiteral("0F6B4C1E-7A3D-4E0B-9C55-2B1D3E4F5A6B")));
        QCOMPARE(rule->conditions.value(0).value, QStringLiteral("pdf"));
        QCOMPARE(rule->toJson().size(), 10);
        QVERIFY(!rule->toJson().contains(QStringLiteral("colour")));
    }

    void ruleRejected_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed

        const QStringList keys{"id",      "enabled", "name",       "sourcePath",    "includeSubfolders",
                               "conditions", "action", "targetPath", "renamePattern", "automatic"};
        // Gives ten rows, one per mandatory key. None of them has a fallback on reading, unlike
        // most keys of a folder profile.
        for (const QString& key : keys)
            QTest::newRow(qPrintable(u"ohne " + key)) << key << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("name ist null") << "name" << QJsonValue(QJsonValue::Null);
        // Types are not converted: neither the text "true" nor the number 1 in the next row stands
        // in for a JSON boolean.
        QTest::newRow("enabled als Text") << "enabled" << QJsonValue("true");
        QTest::newRow("enabled als Zahl") << "enabled" << QJsonValue(1);
        QTest::newRow("name als Zahl") << "name" << QJsonValue(7);
        QTest::newRow("conditions als Objekt") << "conditions" << QJsonValue(QJsonObject());
        QTest::newRow("id kein UUID") << "id" << QJsonValue("regel-1");
        // QUuid::fromString alone would accept this braced form, so the decoder has to be stricter
        // than the Qt parser.
        QTest::newRow("id mit Klammern") << "id" << QJsonValue("{0F6B4C1E-7A3D-4E0B-9C55-2B1D3E4F5A6B}");
        QTest::newRow("unbekannte Aktion") << "action" << QJsonValue("archive");
        QTest::newRow("aiSort großgeschrieben") << "action" << QJsonValue("AiSort");
        // A defect inside one condition invalidates the whole rule. Dropping just the condition
        // would leave a rule that matches more files than the user asked for.
        QTest::newRow("Bedingung ohne Wert")
            << "conditions"
            << QJsonValue(QJsonArray{QJsonObject{{"id", "1A2B3C4D-0000-4000-8000-00000000000A"}, {"kind", "extensionIs"}}});
        QTest::newRow("Bedingung mit unbekannter Art")
            << "conditions"
            << QJsonValue(QJsonArray{QJsonObject{
                   {"id", "1A2B3C4D-0000-4000-8000-00000000000A"}, {"kind", "sizeIs"}, {"value", "5"}}});
        QTest::newRow("Bedingung als Text") << "conditions" << QJsonValue(QJsonArray{"pdf"});
    }
    void ruleRejected()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = parse(kRuleJson);
        // Confirms the untouched baseline decodes, so the failure at the end can come only from
        // the one key changed below.
        QVERIFY(CleanupRule::fromJson(json));
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QCOMPARE(CleanupRule::fromJson(json), std::nullopt);
    }

    // List decoding is all or nothing: with one good and one bad rule the result is nullopt, not a
    // list of one, so a damaged entry cannot vanish unnoticed.
    void oneBadRuleFailsTheList()
    {
        const QJsonObject good = parse(kRuleJson);
        QJsonObject bad = good;
        bad.remove(QStringLiteral("includeSubfolders"));
        const QByteArray data = QJsonDocument(QJsonArray{good, bad}).toJson();
        QCOMPARE(JsonFields::decodeList<CleanupRule>(data), std::nullopt);
        // An empty array is a valid list with no entries and differs from failure. An object at
        // the top level and text that is not JSON both give nullopt below.
        QCOMPARE(JsonFields::decodeList<CleanupRule>("[]")->size(), 0);
        QCOMPARE(JsonFields::decodeList<CleanupRule>("{}"), std::nullopt);
        QCOMPARE(JsonFields::decodeList<CleanupRule>("kaputt"), std::nullopt);
    }

    void newProfileDefaults()
    {
        const FolderProfile profile(QStringLiteral("/home/talvi/Projekt"), QStringLiteral("Projekt"));
        // A newly made profile gets four groups. A stored profile without groups gets three,
        // without "Social Media", so the two defaults must not be merged.
        QCOMPARE(profile.groups, QStringList({"Unterlagen", "Medien", "Social Media", "Archiv"}));
        QVERIFY(profile.tidyAllowed);
        QCOMPARE(profile.archiveAfterDays, 30);
        QCOMPARE(profile.suggestDeleteUnusedVideosDays, 30);
        QVERIFY(profile.protectedEntries.isEmpty());
        QVERIFY(profile.id != FolderProfile(profile.rootPath, profile.name).id);
    }

    void profileRoundTrip()
    {
        // The values differ from the defaults on purpose: tidying false instead of true, one group
        // instead of four, and 90 and 0 days instead of 30. A key lost in writing would be filled
        // with its default on reading, and equality would then fail.
        FolderProfile profile(QStringLiteral("/home/talvi/Projekt"), QStringLiteral("Projekt"),
                              {ProtectedEntry{QUuid::createUuid(), QStringLiteral("src"), QStringLiteral("Quellcode")}},
                              false, {QStringLiteral("Medien")});
        profile.archiveAfterDays = 90;
        // Zero has to survive as a real value; treating it as missing would turn it back into 30.
        profile.suggestDeleteUnusedVideosDays = 0;
        const QJsonObject json = profile.toJson();
        QCOMPARE(json.size(), 8);
        // The member is called protectedEntries but its key is "protected"; renaming the key would
        // make stored entries read as absent.
        QVERIFY(json.value(QStringLiteral("protected")).isArray());
        QCOMPARE(FolderProfile::fromJson(json), profile);
    }

    void storedProfileWithOnlyRootAndName()
    {
        // rootPath and name are the only mandatory keys. The rest is filled in, including a fresh
        // id, and the unknown key is ignored.
        const auto profile = FolderProfile::fromJson(parse(R"({"rootPath": "/p", "name": "P", "extra": 1})"));
        QVERIFY(profile);
        QVERIFY(!profile->id.isNull());
        QVERIFY(profile->protectedEntries.isEmpty());
        QVERIFY(profile->tidyAllowed);
        QCOMPARE(profile->groups, QStringList({"Unterlagen", "Medien", "Archiv"}));
        QCOMPARE(profile->archiveAfterDays, 30);
        QCOMPARE(profile->suggestDeleteUnusedVideosDays, 30);
    }

    void storedProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("ohne name") << QByteArray(R"({"rootPath": "/p"})") << false;
        QTest::newRow("name null") << QByteArray(R"({"rootPath": "/p", "name": null})") << false;
        QTest::newRow("ohne rootPath") << QByteArray(R"({"name": "P"})") << false;
        // For an optional key null counts as absent, so this decodes, whereas null for the
        // mandatory name fails. A value of the wrong type fails even for optional keys, as the
        // rows below show.
        QTest::newRow("groups null") << QByteArray(R"({"rootPath": "/p", "name": "P", "groups": null})") << true;
        QTest::newRow("id null") << QByteArray(R"({"rootPath": "/p", "name": "P", "id": null})") << true;
        QTest::newRow("archiveAfterDays als Text")
            << QByteArray(R"({"rootPath": "/p", "name": "P", "archiveAfterDays": "30"})") << false;
        // A fractional day count is refused instead of being rounded to 30 or 31.
        QTest::newRow("archiveAfterDays mit Bruch")
            << QByteArray(R"({"rootPath": "/p", "name": "P", "archiveAfterDays": 30.5})") << false;
        QTest::newRow("tidyAllowed als Zahl") << QByteArray(R"({"rootPath": "/p", "name": "P", "tidyAllowed": 1})")
                                              << false;
        QTest::newRow("groups mit Zahl") << QByteArray(R"({"rootPath": "/p", "name": "P", "groups": ["A", 2]})")
                                         << false;
        QTest::newRow("id ungültig") << QByteArray(R"({"rootPath": "/p", "name": "P", "id": "x"})") << false;
        QTest::newRow("Eintrag ohne reason")
            << QByteArray(R"({"rootPath": "/p", "name": "P", "protected": [
                   {"id": "1A2B3C4D-0000-4000-8000-00000000000A", "path": "src"}]})")
            << false;
        // Lower-case hex digits are accepted on reading, although ids are written in capitals.
        QTest::newRow("Eintrag vollständig")
            << QByteArray(R"({"rootPath": "/p", "name": "P", "protected": [
                   {"id": "1a2b3c4d-0000-4000-8000-00000000000a", "path": "src", "reason": "Code"}]})")
            << true;
    }
    void storedProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        // Broken JSON would become an empty object, which fails to decode anyway, and a row
        // expecting false would then pass without testing its defect.
        QVERIFY(!object.isEmpty());
        QCOMPARE(FolderProfile::fromJson(object).has_value(), decodes);
    }

    // The table above only tells whether decoding succeeds; this case pins down which groups
    // replace the null.
    void groupsNullTakesTheStoredDefault()
    {
        const auto profile = FolderProfile::fromJson(parse(R"({"rootPath": "/p", "name": "P", "groups": null})"));
        QCOMPARE(profile->groups, FolderProfile::storedProfileGroups());
    }

    void relative_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("expected");
        // Typed explicitly because a row's values must have exactly the column's type; a bare
        // std::nullopt would not match it.
        const std::optional<QString> none;
        // Runs the same seven paths against the root with and without a trailing slash, since both
        // spellings must give the same results. The tag keeps the row names distinct.
        for (const QString& root : {QStringLiteral("/home/talvi/P"), QStringLiteral("/home/talvi/P/")}) {
            const QString tag = root.endsWith(u'/') ? QStringLiteral(" (Wurzel mit Schrägstrich)") : QString();
            // The root counts as lying inside itself, so the result holds a value; nullopt is
            // reserved for paths outside.
            QTest::newRow(qPrintable("die Wurzel selbst" + tag)) << root << "/home/talvi/P" << std::optional<QString>(u""_qs);
            QTest::newRow(qPrintable("Datei in Unterordner" + tag))
                << root << "/home/talvi/P/src/main.c" << std::optional<QString>(u"src/main.c"_qs);
            // "/home/talvi/P2" begins with the characters of "/home/talvi/P", so a plain prefix
            // test would let it in. The match has to end at a path separator.
            QTest::newRow(qPrintable("Geschwister mit Präfix" + tag)) << root << "/home/talvi/P2/a.txt" << none;
            // Resolves to "/home/talvi/Q/a.txt", which is outside. The path therefore has to be
            // normalised before it is compared with the root.
            QTest::newRow(qPrintable("hinein und wieder hinaus" + tag)) << root << "/home/talvi/P/../Q/a.txt" << none;
            QTest::newRow(qPrintable("Pfad mit Schrägstrich am Ende" + tag))
                << root << "/home/talvi/P/src/" << std::optional<QString>(u"src"_qs);
            // "." disappears and "src/.." cancels out, which leaves "lib/x".
            QTest::newRow(qPrintable("Punkte im Pfad" + tag))
                << root << "/home/talvi/P/./src/../lib/x" << std::optional<QString>(u"lib/x"_qs);
            QTest::newRow(qPrintable("darüber" + tag)) << root << "/home/talvi" << none;
        }
        QTest::newRow("Großschreibung zählt") << "/home/talvi/P" << "/home/talvi/p/x" << none;
        // The system root already ends in a slash. Blindly appending another would look for "//"
        // and find nothing inside it.
        QTest::newRow("Wurzel des Systems") << "/" << "/etc/hosts" << std::optional<QString>(u"etc/hosts"_qs);
        QTest::newRow("Wurzel des Systems selbst") << "/" << "/" << std::optional<QString>(u""_qs);
        QTest::newRow("leere Wurzel") << "" << "/home" << none;
    }
    void relative()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(FolderProfile(root, QStringLiteral("P")).relative(path), expected);
    }

    void isProtected_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        const QString p = QStringLiteral("/home/talvi/P");
        QTest::newRow("Eintrag selbst") << QStringList{"src"} << p + "/src" << true;
        QTest::newRow("Datei im Eintrag") << QStringList{"src"} << p + "/src/main.c" << true;
        // As with the root, an entry matches whole path components: "src" covers "src/main.c" but
        // not "srcold".
        QTest::newRow("Ordner mit Präfix") << QStringList{"src"} << p + "/srcold" << false;
        QTest::newRow("andere Schreibung") << QStringList{"src"} << p + "/Src" << false;
        QTest::newRow("anderer Ordner") << QStringList{"src"} << p + "/lib" << false;
        // The root itself is protected whatever the entries say, as the next row with an empty
        // list confirms.
        QTest::newRow("die Wurzel") << QStringList{"src"} << p << true;
        QTest::newRow("die Wurzel ohne Einträge") << QStringList{} << p << true;
        QTest::newRow("außerhalb") << QStringList{"src"} << "/home/talvi/src" << false;
        // Protection reaches downwards only. The folder "a" is not reported as protected although
        // it contains the protected "a/b", so a caller handling whole folders cannot rely on this
        // answer for their contents.
        QTest::newRow("über dem Eintrag") << QStringList{"a/b"} << p + "/a" << false;
        QTest::newRow("unter dem Eintrag") << QStringList{"a/b"} << p + "/a/b/c" << true;
        QTest::newRow("leerer Eintrag") << QStringList{""} << p + "/a" << false;
    }
    void isProtected()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QList<ProtectedEntry> list;
        for (const QString& entry : entries)
            list.append(ProtectedEntry{QUuid::createUuid(), entry, QStringLiteral("Grund")});
        QCOMPARE(FolderProfile(QStringLiteral("/home/talvi/P"), QStringLiteral("P"), list).isProtected(path), expected);
    }

    void proposalDefaultsAndIdentity()
    {
        const AgentProposal a(AgentProposal::Kind::trash, QStringLiteral("/x/a.dmg"), std::nullopt,
                              QStringLiteral("Alt"), false);
        const AgentProposal b(AgentProposal::Kind::trash, QStringLiteral("/x/a.dmg"), std::nullopt,
                              QStringLiteral("Alt"), false);
        QVERIFY(a.preselected);
        QVERIFY(!a.isFolder);
        QVERIFY(!a.needsReview);
        // Two proposals built from identical arguments are still different, because each gets its
        // own id; only a copy keeps the id and compares equal.
        QVERIFY(a.id() != b.id());
        QVERIFY(a != b);
        AgentProposal copy = a;
        QCOMPARE(copy, a);
        // Equality covers the other fields too, not just the id, so a changed copy no longer
        // equals its source.
        copy.needsReview = true;
        QVERIFY(copy != a);
    }

    void stepWithoutTargets()
    {
        const JournalStep step{AgentProposal::Kind::trash, QStringLiteral("/x/a.dmg"), std::nullopt, std::nullopt};
        const QJsonObject json = step.toJson();
        // QJsonObject returns its keys sorted, hence "from" before "kind". The two empty optionals
        // leave no key behind, not even a null.
        QCOMPARE(json.keys(), QStringList({"from", "kind"}));
        QCOMPARE(JournalStep::fromJson(json), step);

        // An explicit null for an optional target reads the same as a missing key.
        const auto nullTo = JournalStep::fromJson(parse(R"({"kind": "move", "from": "/a", "to": null})"));
        QVERIFY(nullTo);
        QCOMPARE(nullTo->to, std::nullopt);
        const auto full = JournalStep::fromJson(
            parse(R"({"kind": "copy", "from": "/a", "to": "/b/a", "trashedOriginal": "/t/a"})"));
        QCOMPARE(full->to, QStringLiteral("/b/a"));
        QCOMPARE(full->trashedOriginal, QStringLiteral("/t/a"));
        QCOMPARE(full->toJson().size(), 4);
    }

    // What execution and undo note on a step survives the settings, and is written
    // only when it holds something.
    void stepNotesRoundTrip()
    {
        ItemFacts facts;
        // One set of facts stops at identity and has no digest, the copy below goes to content and
        // has one, so both forms pass through the encoding.
        facts.depth = ItemFacts::Depth::identity;
        facts.kind = ItemFacts::Kind::file;
        // The largest 64-bit value fits neither a signed integer nor, exactly, a double. The inode
        // 2^60 + 1 would be rounded to 2^60 as a double, which has 53 bits of precision, so any
        // detour through a JSON number would show up here.
        facts.device = std::numeric_limits<std::uint64_t>::max();
        facts.inode = (std::uint64_t(1) << 60) + 1;
        facts.size = 12;
        facts.modified = 1'733'000'000'123'456'789;
        ItemFacts content = facts;
        content.depth = ItemFacts::Depth::content;
        content.digest = QString(64, u'a');
        JournalStep step{AgentProposal::Kind::move, QStringLiteral("/a"), QStringLiteral("/b/c/a"),
                         QStringLiteral("/t/files/a")};
        step.toFacts = content;
        step.trashedOriginalFacts = facts;
        step.createdFolders = {QStringLiteral("/b"), QStringLiteral("/b/c")};
        // Two states are tried in turn: not undone with a failure text, then undone with the text
        // cleared and the automatic mark set.
        step.undone = false;
        step.undoFailure = QStringLiteral("Nicht mehr am Ziel");
        QCOMPARE(JournalStep::fromJson(step.toJson()), step);
        step.undone = true;
        step.undoFailure.reset();
        step.automatic = true;
        QCOMPARE(JournalStep::fromJson(step.toJson()), step);

        const QJsonObject plain =
            JournalStep{AgentProposal::Kind::copy, QStringLiteral("/a"), QStringLiteral("/b"), std::nullopt}.toJson();
        // A step without notes writes just these three keys; an extra one would mean that an unset
        // note is being stored.
        QCOMPARE(plain.keys(), (QStringList{QStringLiteral("from"), QStringLiteral("kind"), QStringLiteral("to")}));
    }

    void stepRejected_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("Art aiSort") << QByteArray(R"({"kind": "aiSort", "from": "/a"})");
        QTest::newRow("ohne from") << QByteArray(R"({"kind": "move"})");
        QTest::newRow("ohne kind") << QByteArray(R"({"from": "/a"})");
        QTest::newRow("to als Zahl") << QByteArray(R"({"kind": "move", "from": "/a", "to": 3})");
        // Facts are optional as a whole, but once present they must be complete: the missing kind
        // makes the entire step fail instead of dropping the facts.
        QTest::newRow("Fakten ohne Art")
            << QByteArray(R"({"kind": "move", "from": "/a", "toFacts": {"depth": "content", "device": "1", "inode": "2", "size": "3", "modified": "4"}})");
        QTest::newRow("angelegte Ordner als Text")
            << QByteArray(R"({"kind": "move", "from": "/a", "createdFolders": "/b"})");
        QTest::newRow("undone als Text") << QByteArray(R"({"kind": "move", "from": "/a", "undone": "ja"})");
        QTest::newRow("automatic als Zahl") << QByteArray(R"({"kind": "move", "from": "/a", "automatic": 1})");
    }
    void stepRejected()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(JournalStep::fromJson(QJsonDocument::fromJson(json).object()), std::nullopt);
    }

    // The items whose automatic step was undone keep their 64-bit numbers through the
    // settings; an entry without a path or with a number that is no number is refused.
    void undoneItemRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("vollständig")
            << QByteArray(R"({"path": "/a/b.png", "device": "18446744073709551615", "inode": "1152921504606846977", "born": "-5"})")
            << true;
        QTest::newRow("ohne Pfad") << QByteArray(R"({"device": "1", "inode": "2", "born": "3"})") << false;
        QTest::newRow("leerer Pfad") << QByteArray(R"({"path": "", "device": "1", "inode": "2", "born": "3"})")
                                     << false;
        // The number 2 would be harmless by itself, yet only the string form is accepted, since
        // large values lose digits as JSON numbers.
        QTest::newRow("Inode als Zahl") << QByteArray(R"({"path": "/a", "device": "1", "inode": 2, "born": "3"})")
                                        << false;
        QTest::newRow("Geburt kein Wert") << QByteArray(R"({"path": "/a", "device": "1", "inode": "2", "born": "x"})")
                                          << false;
    }
    void undoneItemRoundTrip()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        const std::optional<UndoneItem> item = UndoneItem::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(item.has_value(), accepted);
        // Refused rows end here, as there is no item left to compare.
        if (!item)
            return;
        // These constants belong to the single accepted row. Another accepted row would need its
        // expected numbers moved into the table.
        QCOMPARE(item->device, std::numeric_limits<std::uint64_t>::max());
        QCOMPARE(item->inode, (std::uint64_t(1) << 60) + 1);
        QCOMPARE(UndoneItem::fromJson(item->toJson()), item);
    }

    void runRoundTrip()
    {
        JournalRun run;
        run.date = QDateTime(QDate(2024, 5, 7), QTime(14, 5, 9, 731), Qt::UTC);
        run.steps = {JournalStep{AgentProposal::Kind::move, QStringLiteral("/a"), QStringLiteral("/b"), std::nullopt},
                     JournalStep{AgentProposal::Kind::trash, QStringLiteral("/c"), std::nullopt, std::nullopt}};
        const QJsonObject json = run.toJson();
        QCOMPARE(json.size(), 4);
        // The date is stored as seconds since 1 January 2001 UTC: 8527 days of 86400 s make
        // 736732800, and 14:05:09.731 adds 50709.731. QCOMPARE allows doubles a relative
        // difference of about 1e-12, here less than a millisecond.
        QCOMPARE(json.value(QStringLiteral("date")).toDouble(), 736783509.731);
        QCOMPARE(JournalRun::fromJson(json), run);

        JournalRun now; // default date: the moment of creation, to the millisecond
        QCOMPARE(JournalRun::fromJson(now.toJson()), now);
    }

    void runRejected_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // These are the four keys a run writes. Unlike the optional notes of a step, each is
        // mandatory.
        for (const char* key : {"id", "date", "steps", "undone"})
            QTest::newRow(qPrintable(QStringLiteral("ohne ") + QLatin1String(key))) << key << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("Datum als Text") << "date" << QJsonValue("2024-05-07");
        QTest::newRow("undone null") << "undone" << QJsonValue(QJsonValue::Null);
        QTest::newRow("Schritt mit falscher Art")
            << "steps" << QJsonValue(QJsonArray{QJsonObject{{"kind", "delete"}, {"from", "/a"}}});
    }
    void runRejected()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // A default run encodes to a decodable object, so the one change made below is what causes
        // the refusal.
        QJsonObject json = JournalRun().toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QCOMPARE(JournalRun::fromJson(json), std::nullopt);
    }

    // A date near the largest number a stored record can hold decodes without overflow,
    // held at a bound far beyond any real date.
    void runDateAtTheEdgesIsHeld_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("größte Zahl") << std::numeric_limits<double>::max();
        QTest::newRow("kleinste Zahl") << -std::numeric_limits<double>::max();
        // Times 1000 this is 9.3e18 milliseconds, just above the signed 64-bit limit of about
        // 9.22e18. The bound must therefore be applied before the conversion to an integer, as
        // converting an out-of-range double is undefined in C++.
        QTest::newRow("knapp über 64 Bit") << 9.3e15;
    }
    void runDateAtTheEdgesIsHeld()
    {
        QFETCH(double, seconds);
        QJsonObject json = JournalRun().toJson();
        json.insert(QStringLiteral("date"), seconds);
        const std::optional<JournalRun> run = JournalRun::fromJson(json);
        QVERIFY(run);
        QVERIFY(run->date.isValid());
        // The sign must survive the bound: a huge positive number stays after the 2001 reference
        // date and a huge negative one before it. A wrapped overflow could land on the wrong side.
        QCOMPARE(run->date.date().year() > 2001, seconds > 0);
    }

    void runWithEmptySteps()
    {
        JournalRun run;
        // An empty step list is valid content; only a missing "steps" key is refused.
        const auto decoded = JournalRun::fromJson(run.toJson());
        QVERIFY(decoded);
        QVERIFY(decoded->steps.isEmpty());
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
ORVALIS_TEST_GUILESS_MAIN(tst_AgentRecords)
#include "tst_AgentRecords.moc"
