/*
 * Checks how CleanupAgent keeps its state in step with a Defaults store. On construction the agent
 * loads each setting or falls back to a default, and it stores the outcome at once. From then on,
 * setters and edit functions for stored settings write the value and announce it, while working
 * state such as proposals and status is only announced. The tests put raw values into a fresh
 * store before building an agent, or build a second agent on the same store to see what a relaunch
 * would find. Signal spies on the store and the agent count writes and announcements.
 */
#include "AgentTestSupport.h"
#include "agent/BuiltInRules.h"
#include "agent/CleanupAgent.h"
#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace {

using AgentTestSupport::freshDefaults;
using AgentTestSupport::ruleNames;

// How often a key was written (or removed) while the spy listened.
int writesOf(const QSignalSpy& spy, const QString& key)
{
    // The first argument of valueChanged is the key. One spy can therefore serve several settings,
    // and writes to other keys do not distort the count.
    int count = 0;
    for (const QList<QVariant>& call : spy)
        count += call.value(0).toString() == key ? 1 : 0;
    return count;
}

// The number appears in both paths of the single step, which makes runs easy to tell apart when
// order or trimming is checked.
JournalRun runNumbered(int number)
{
    JournalRun run;
    run.steps = {JournalStep{AgentProposal::Kind::move, QStringLiteral("/a/%1").arg(number),
                             QStringLiteral("/b/%1").arg(number), std::nullopt}};
    return run;
}

} // namespace

class tst_CleanupAgent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstLaunchStoresTheDefaults()
    {
        auto defaults = freshDefaults();
        const CleanupAgent agent(*defaults);

        QCOMPARE(agent.rules().size(), 10);
        QCOMPARE(ruleNames(agent.rules()), ruleNames(BuiltInRules::examples()));
        // Only the first two folders are compared, so further ones behind them do not matter here.
        QCOMPARE(agent.duplicateFolders().mid(0, 2), QStringList({KnownFolders::downloads(), KnownFolders::desktop()}));
        QVERIFY(agent.profiles().isEmpty());
        QVERIFY(agent.history().isEmpty());
        QCOMPARE(agent.intervalHours(), 24);
        QVERIFY(!agent.autoDuplicates());
        QCOMPARE(agent.newSinceViewed(), 0);
        QCOMPARE(agent.lastRun(), std::nullopt);
        QVERIFY(!agent.pendingProfile());
        QVERIFY(agent.proposals().isEmpty());
        QVERIFY(agent.chosen().isEmpty());
        QVERIFY(!agent.running());
        QVERIFY(agent.status().isEmpty());

        // What construction loaded or fell back to is stored at once, as JSON data.
        const auto rules = JsonFields::decodeList<CleanupRule>(*defaults->data(AgentSettings::rulesKey));
        QVERIFY(rules);
        QCOMPARE(*rules, agent.rules());
        QCOMPARE(JsonFields::decodeStrings(*defaults->data(AgentSettings::duplicateFoldersKey)),
                 agent.duplicateFolders());
        // Empty lists are stored too, as the two bytes of an empty JSON array, rather than leaving
        // the key out.
        QCOMPARE(defaults->data(AgentSettings::profilesKey), QByteArray("[]"));
        QCOMPARE(defaults->data(AgentSettings::historyKey), QByteArray("[]"));
        QCOMPARE(defaults->integer(AgentSettings::intervalKey), 24);
        QCOMPARE(defaults->boolValue(AgentSettings::autoDuplicatesKey), false);
        // The last run is the exception: it has no default, so no key is written.
        QVERIFY(!defaults->contains(AgentSettings::lastRunKey));
    }

    void storedStateIsReadBack()
    {
        auto defaults = freshDefaults();
        // The odd milliseconds make sure the time is not cut to whole seconds on its way through
        // the store.
        const QDateTime lastRun(QDate(2024, 5, 7), QTime(14, 5, 9, 731), Qt::UTC);
        CleanupRule rule;
        rule.name = QStringLiteral("Meine Regel");
        const FolderProfile profile(QStringLiteral("/home/talvi/Projekt"), QStringLiteral("Projekt"));
        {
            // The agent lives only in this block, so it is gone before the store is opened a
            // second time.
            CleanupAgent agent(*defaults);
            agent.setRules({rule});
            agent.setDuplicateFolders({QStringLiteral("/a"), QStringLiteral("/b")});
            agent.setProfiles({profile});
            agent.setHistory({runNumbered(1)});
            agent.setIntervalHours(6);
            agent.setAutoDuplicates(true);
            agent.setNewSinceViewed(4);
            agent.setLastRun(lastRun);
        }
        // Brings the values to disk, because the second Defaults object reads the file and not
        // this object's memory.
        defaults->sync();
        Defaults reopened(defaults->filePath());
        const CleanupAgent agent(reopened);
        QCOMPARE(agent.rules(), QList<CleanupRule>{rule});
        QCOMPARE(agent.duplicateFolders().mid(0, 2), QStringList({"/a", "/b"}));
        QCOMPARE(agent.profiles(), QList<FolderProfile>{profile});
        QCOMPARE(agent.history().size(), 1);
        QCOMPARE(agent.history().first().steps.first().from, QStringLiteral("/a/1"));
        QCOMPARE(agent.intervalHours(), 6);
        QVERIFY(agent.autoDuplicates());
        QCOMPARE(agent.newSinceViewed(), 4);
        QCOMPARE(agent.lastRun(), lastRun);
    }

    void rulesFallback_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("names");
        const QStringList builtIn = ruleNames(BuiltInRules::examples());
        // A rule that lacks one required key, made from a complete one so that nothing else is
        // wrong with it.
        QJsonObject broken = CleanupRule().toJson();
        broken.remove(QStringLiteral("includeSubfolders"));
        // An empty list is a valid choice and must not be mistaken for a missing one, or deleted
        // rules would come back at the next launch.
        QTest::newRow("leere Liste bleibt leer") << QVariant(QByteArray("[]")) << QStringList();
        // One undecodable rule discards the whole list, including the intact rule before it.
        QTest::newRow("eine Regel ohne Schlüssel")
            << QVariant(QJsonDocument(QJsonArray{CleanupRule().toJson(), broken}).toJson()) << builtIn;
        QTest::newRow("kein JSON") << QVariant(QByteArray("kaputt")) << builtIn;
        // The characters would be valid JSON, but they are stored as text and not as bytes, so
        // they do not count.
        QTest::newRow("Text statt Daten") << QVariant(QStringLiteral("[]")) << builtIn;
        QTest::newRow("Objekt statt Liste") << QVariant(QByteArray("{}")) << builtIn;
    }
    void rulesFallback()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, names);
        auto defaults = freshDefaults();
        defaults->setValue(AgentSettings::rulesKey, stored);
        // The expected names hold for a store whose rules version is already the current one.
        defaults->setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
        const CleanupAgent agent(*defaults);
        QCOMPARE(ruleNames(agent.rules()), names);
        // Undecodable rules are overwritten with what the agent now holds.
        QCOMPARE(JsonFields::decodeList<CleanupRule>(defaults->data(AgentSettings::rulesKey).value_or("")),
                 agent.rules());
    }

    void duplicateFoldersFallback_data()
    {
        QTest::addColumn<QVariant>("stored");
        // The valid "/a" is not rescued: a single entry that is not text rejects the list.
        QTest::newRow("Liste mit Zahl") << QVariant(QByteArray(R"(["/a", 3])"));
        QTest::newRow("Objekt") << QVariant(QByteArray(R"({"a": "/a"})"));
        // A native string list is refused as well, since only JSON bytes are accepted.
        QTest::newRow("Textliste statt Daten") << QVariant(QStringList{"/a"});
        QTest::newRow("kein JSON") << QVariant(QByteArray("/a"));
    }
    void duplicateFoldersFallback()
    {
        QFETCH(QVariant, stored);
        auto defaults = freshDefaults();
        defaults->setValue(AgentSettings::duplicateFoldersKey, stored);
        defaults->setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
        const CleanupAgent agent(*defaults);
        // Here the whole list is compared, so the fallback is these two folders and nothing more.
        QCOMPARE(agent.duplicateFolders(), QStringList({KnownFolders::downloads(), KnownFolders::desktop()}));
        QCOMPARE(JsonFields::decodeStrings(*defaults->data(AgentSettings::duplicateFoldersKey)),
                 agent.duplicateFolders());
    }

    void undecodableListsFallBackToEmpty()
    {
        auto defaults = freshDefaults();
        QJsonObject run = JournalRun().toJson();
        // As with the rules, one run without a required key costs the whole history, although the
        // first run is complete.
        run.remove(QStringLiteral("undone"));
        defaults->setValue(AgentSettings::historyKey,
                           QJsonDocument(QJsonArray{JournalRun().toJson(), run}).toJson());
        // The second profile has no name, which is enough to reject both.
        defaults->setValue(AgentSettings::profilesKey, QByteArray(R"([{"rootPath": "/p", "name": "P"}, {"rootPath": "/q"}])"));
        const CleanupAgent agent(*defaults);
        QVERIFY(agent.history().isEmpty());
        QVERIFY(agent.profiles().isEmpty());
        // The fallback is written back, so the undecodable bytes are no longer in the store after
        // construction.
        QCOMPARE(defaults->data(AgentSettings::historyKey), QByteArray("[]"));
        QCOMPARE(defaults->data(AgentSettings::profilesKey), QByteArray("[]"));
    }

    void tolerantProfilesAreKept()
    {
        auto defaults = freshDefaults();
        // Profiles are read more leniently than rules: a groups value of null and a missing id are
        // filled in instead of rejecting the list.
        defaults->setValue(AgentSettings::profilesKey, QByteArray(R"([{"rootPath": "/p", "name": "P", "groups": null}])"));
        const CleanupAgent agent(*defaults);
        QCOMPARE(agent.profiles().size(), 1);
        QCOMPARE(agent.profiles().first().groups, FolderProfile::storedProfileGroups());
        // Written back with all eight keys and the id it was given.
        const auto stored = JsonFields::decodeList<FolderProfile>(*defaults->data(AgentSettings::profilesKey));
        // Equality includes what was filled in. Had the new id not been stored, the profile would
        // get another one at each launch.
        QCOMPARE(stored, agent.profiles());
    }

    void interval_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("expected");
        // Zero is a real setting and must not be replaced by the default of 24.
        QTest::newRow("0 heißt nur von Hand") << QVariant(0) << qint64(0);
        QTest::newRow("Wöchentlich") << QVariant(168) << qint64(168);
        QTest::newRow("Text") << QVariant(QStringLiteral("24")) << qint64(24);
        // A fraction falls back to 24 and is not cut to 1.
        QTest::newRow("Bruchzahl") << QVariant(1.5) << qint64(24);
        // A truth value is not taken for the number 1.
        QTest::newRow("Wahrheitswert") << QVariant(true) << qint64(24);
        // An invalid QVariant stands for a missing key, as the test then skips writing the
        // interval.
        QTest::newRow("fehlt") << QVariant() << qint64(24);
    }
    void interval()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, expected);
        auto defaults = freshDefaults();
        if (stored.isValid())
            defaults->setValue(AgentSettings::intervalKey, stored);
        defaults->setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
        const CleanupAgent agent(*defaults);
        QCOMPARE(agent.intervalHours(), expected);
        // The value in force is also the stored one, so a rejected value does not stay behind in
        // the store.
        QCOMPARE(defaults->integer(AgentSettings::intervalKey), expected);
    }

    void lastRunNotADateMeansNone()
    {
        auto defaults = freshDefaults();
        // The text is a well-formed ISO time, yet only a stored date value counts.
        defaults->setValue(AgentSettings::lastRunKey, QStringLiteral("2024-05-07T14:05:09Z"));
        const CleanupAgent agent(*defaults);
        QCOMPARE(agent.lastRun(), std::nullopt);
        // The unusable value is removed instead of being kept beside an agent that knows of no
        // last run.
        QVERIFY(!defaults->contains(AgentSettings::lastRunKey));
    }

    void clearingLastRunRemovesTheKey()
    {
        auto defaults = freshDefaults();
        {
            CleanupAgent agent(*defaults);
            agent.setLastRun(QDateTime::currentDateTimeUtc());
            // Makes sure the key was there at all, so that its absence two lines later means
            // something.
            QVERIFY(defaults->date(AgentSettings::lastRunKey));
            agent.setLastRun(std::nullopt);
            QVERIFY(!defaults->contains(AgentSettings::lastRunKey));
        }
        QCOMPARE(CleanupAgent(*defaults).lastRun(), std::nullopt);
    }

    void historyKeepsTheNewest30OnDisk()
    {
        // 31 runs are one more than the store keeps.
        auto defaults = freshDefaults();
        QList<JournalRun> runs;
        for (int i = 1; i <= 31; ++i)
            runs.append(runNumbered(i)); // newest first: run 1 is the newest
        {
            CleanupAgent agent(*defaults);
            agent.setHistory(runs);
            // The limit applies only to the stored copy. In memory the agent still holds all 31.
            QCOMPARE(agent.history().size(), 31);
            const auto stored = JsonFields::decodeList<JournalRun>(*defaults->data(AgentSettings::historyKey));
            QCOMPARE(stored->size(), 30);
            // The list is cut at its end, so run 31, the oldest, is the one that is dropped.
            QCOMPARE(*stored, runs.first(30));
        }
        // A relaunch loads the trimmed list, which is when the oldest run disappears for good.
        const CleanupAgent relaunched(*defaults);
        QCOMPARE(relaunched.history(), runs.first(30));
    }

    void unencodableHistoryWritesNothing()
    {
        auto defaults = freshDefaults();
        CleanupAgent agent(*defaults);
        agent.setHistory({runNumbered(1)});
        // Compared byte by byte below, so even a partly written history would be noticed.
        const QByteArray before = *defaults->data(AgentSettings::historyKey);
        JournalRun broken = runNumbered(2);
        // An invalid date cannot be encoded, which makes the whole list unencodable.
        broken.date = QDateTime();
        agent.editHistory([&](QList<JournalRun>& history) { history.prepend(broken); });
        // The edit still takes effect in memory; only the write is skipped, and the store keeps
        // the last good history with run 1.
        QCOMPARE(agent.history().size(), 2);
        QCOMPARE(*defaults->data(AgentSettings::historyKey), before);
    }

    void markViewed()
    {
        auto defaults = freshDefaults();
        CleanupAgent agent(*defaults);
        // The spies start after construction, because building the agent already writes its
        // defaults.
        QSignalSpy writes(defaults.get(), &Defaults::valueChanged);
        QSignalSpy announced(&agent, &CleanupAgent::newSinceViewedChanged);

        agent.markViewed();
        // With the count at zero already there is nothing to reset, so markViewed neither writes
        // nor announces.
        QCOMPARE(writes.count(), 0);
        QCOMPARE(announced.count(), 0);

        agent.setNewSinceViewed(5);
        agent.markViewed();
        QCOMPARE(agent.newSinceViewed(), 0);
        QCOMPARE(defaults->integer(AgentSettings::newSinceViewedKey), 0);
        // One write for setting 5 and one for resetting to 0.
        QCOMPARE(writesOf(writes, AgentSettings::newSinceViewedKey), 2);
        QCOMPARE(announced.count(), 2);
    }

    void badgeCountIsReadAsStored()
    {
        auto defaults = freshDefaults();
        defaults->setValue(AgentSettings::newSinceViewedKey, 7);
        QCOMPARE(CleanupAgent(*defaults).newSinceViewed(), 7);
        defaults->setValue(AgentSettings::newSinceViewedKey, QStringLiteral("7"));
        // A count stored as text is not converted, and the badge starts at 0.
        QCOMPARE(CleanupAgent(*defaults).newSinceViewed(), 0);
    }

    void everyAssignmentAndEditIsStoredAndAnnounced()
    {
        auto defaults = freshDefaults();
        CleanupAgent agent(*defaults);
        QSignalSpy writes(defaults.get(), &Defaults::valueChanged);
        QSignalSpy rulesAnnounced(&agent, &CleanupAgent::rulesChanged);

        CleanupRule added;
        added.name = QStringLiteral("Neu");
        agent.editRules([&](QList<CleanupRule>& rules) { rules.append(added); });
        // An edit function writes once for the whole edit, after the callback has changed the
        // list.
        QCOMPARE(writesOf(writes, AgentSettings::rulesKey), 1);
        QCOMPARE(JsonFields::decodeList<CleanupRule>(*defaults->data(AgentSettings::rulesKey))->last(), added);

        // Two field edits of one rule write the list twice.
        agent.editRules([](QList<CleanupRule>& rules) { rules.last().enabled = false; });
        agent.editRules([](QList<CleanupRule>& rules) { rules.last().automatic = true; });
        // Three in all: the appended rule and one for each field edit.
        QCOMPARE(writesOf(writes, AgentSettings::rulesKey), 3);

        // Assigning the same value writes and announces again.
        agent.setRules(agent.rules());
        QCOMPARE(writesOf(writes, AgentSettings::rulesKey), 4);
        // Each of the four writes came with one announcement, including the assignment that
        // changed nothing.
        QCOMPARE(rulesAnnounced.count(), 4);

        QSignalSpy autoAnnounced(&agent, &CleanupAgent::autoDuplicatesChanged);
        // The value is false from the start, so neither call changes it, yet both are stored and
        // announced.
        agent.setAutoDuplicates(false);
        agent.setAutoDuplicates(false);
        QCOMPARE(writesOf(writes, AgentSettings::autoDuplicatesKey), 2);
        QCOMPARE(autoAnnounced.count(), 2);

        agent.editDuplicateFolders([](QStringList& folders) { folders.append(QStringLiteral("/mnt/usb")); });
        QCOMPARE(JsonFields::decodeStrings(*defaults->data(AgentSettings::duplicateFoldersKey))->last(),
                 QStringLiteral("/mnt/usb"));
        agent.editProfiles([](QList<FolderProfile>& profiles) {
            profiles.append(FolderProfile(QStringLiteral("/p"), QStringLiteral("P")));
        });
        QCOMPARE(JsonFields::decodeList<FolderProfile>(*defaults->data(AgentSettings::profilesKey))->size(), 1);
    }

    void unstoredStateIsOnlyAnnounced()
    {
        auto defaults = freshDefaults();
        CleanupAgent agent(*defaults);
        QSignalSpy writes(defaults.get(), &Defaults::valueChanged);
        QSignalSpy proposals(&agent, &CleanupAgent::proposalsChanged);
        QSignalSpy chosen(&agent, &CleanupAgent::chosenChanged);
        QSignalSpy status(&agent, &CleanupAgent::statusChanged);

        const AgentProposal proposal(AgentProposal::Kind::trash, QStringLiteral("/x"), std::nullopt,
                                     QStringLiteral("Grund"), false);
        agent.editProposals([&](QList<AgentProposal>& list) { list.append(proposal); });
        // The selection holds the proposals' ids rather than copies of them.
        agent.editChosen([&](QSet<QUuid>& ids) { ids.insert(proposal.id()); });
        agent.setStatus(QStringLiteral("Prüfe …"));
        // The same text is set twice on purpose: it has to be announced twice, as the count of 2
        // below shows.
        agent.setStatus(QStringLiteral("Prüfe …"));
        agent.setRunning(true);
        agent.setPendingProfile(FolderProfile(QStringLiteral("/p"), QStringLiteral("P")));

        // None of these six calls touches the store, so proposals, selection, status, running
        // state and pending profile do not survive a relaunch.
        QCOMPARE(writes.count(), 0);
        QCOMPARE(proposals.count(), 1);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(status.count(), 2);
        QVERIFY(agent.chosen().contains(proposal.id()));
    }

    void propertiesReadThroughTheMetaObject()
    {
        auto defaults = freshDefaults();
        CleanupAgent agent(*defaults);
        QCOMPARE(agent.property("rules").value<QList<CleanupRule>>(), agent.rules());
        QCOMPARE(agent.property("intervalHours").toLongLong(), 24);
        // setProperty returns true only for a declared, writable property. The stored 6 then shows
        // that the write took the same path as the normal setter.
        QVERIFY(agent.setProperty("intervalHours", qint64(6)));
        QCOMPARE(defaults->integer(AgentSettings::intervalKey), 6);
    }

    void sharedIsOneAgent()
    {
        // Compares addresses: both calls must return the same object, not two equal agents.
        QCOMPARE(&CleanupAgent::shared(), &CleanupAgent::shared());
        QCOMPARE(CleanupAgent::shared().rules().size(), 10);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
ORVALIS_TEST_GUILESS_MAIN(tst_CleanupAgent)
#include "tst_CleanupAgent.moc"
