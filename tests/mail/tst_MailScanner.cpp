/*
 * Checks how MailScanner keeps its settings and rules, turns the mail helper's text into
 * candidates, names receipt files and maintains the CSV overview. Many cases build a Defaults
 * store on a fresh file, put a scanner on it and compare its getters with what the store holds;
 * reopened() reads that file into a second store, as a restart would. The naming, listing and
 * overview cases call MailNaming, MailScanRun and MailOverview directly with strings and bytes.
 * The current language model and the mail program are process-wide, so a case that needs one sets
 * it itself.
 */
#include "agent/CleanupAgent.h"
#include "core/KnownFolders.h"
#include "mail/MailNaming.h"
#include "mail/MailOverview.h"
#include "mail/MailScanRun.h"
#include "mail/MailScanner.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "recipes/RecipeBook.h"
#include "support/MailFixture.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The store starts on a settings file of its own. firstStart() relies on it holding no keys yet,
// and the other cases on not seeing each other's values.
std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings")) +
                                      QStringLiteral("/settings.json"));
}

// The store read again from its file, as the next start sees it.
std::unique_ptr<Defaults> reopened(Defaults& defaults)
{
    // The second store reads the file and not the first store's memory, so pending changes have to
    // be written out before it is created.
    defaults.sync();
    return std::make_unique<Defaults>(defaults.filePath());
}

// Decodes the rules straight from the store, past the scanner, so that a test can compare the two.
// A missing key and undecodable data both end as an empty list; a test that needs to tell them
// apart has to look at the raw bytes, as emptyListSurvivesMigration() does.
QList<MailRule> storedRules(const Defaults& defaults)
{
    return JsonFields::decodeList<MailRule>(defaults.data(MailScanner::rulesKey).value_or(QByteArray()))
        .value_or(QList<MailRule>{});
}

QStringList namesOf(const QList<MailRule>& rules)
{
    QStringList names;
    for (const MailRule& rule : rules)
        names.append(rule.name);
    return names;
}

// The keys the settings file holds.
QStringList storedKeys(Defaults& defaults)
{
    // Looks at the JSON on disk rather than at the store, so a key that is held in memory but was
    // not written does not count. An unreadable file gives an empty list.
    defaults.sync();
    QFile file(defaults.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
    keys.sort();
    return keys;
}

// Sets name, keywords and target and leaves the remaining fields at what MailRule starts with.
// Tests depend on that: absentFieldsRoundTrip() needs exclude and area to be unset, and
// readingTheMailList() needs the kind to be the one for invoices.
MailRule rule(const QString& name, const QString& keywords)
{
    MailRule made;
    made.name = name;
    made.keywords = keywords;
    made.target = QStringLiteral("/eigenes/Ziel/{Jahr}");
    return made;
}

// In the order in which defaultRules() lists them. The order matters, because the earlier of two
// matching rules wins when the mail list is read.
const QStringList builtInNames{"PayPal-Zahlungen", "Zahlungsbelege", "Rechnungen"};

// A hit from the Part's example sender, received on 14 October 2026 at 09:30 local time.
MailHit stromHit(const QString& subject = QStringLiteral("Ihre Stromrechnung Oktober 2026"),
                 const QString& sender = QStringLiteral("Stadtwerke Nordhafen <rechnung@stadtwerke-nordhafen.de>"))
{
    MailHit hit;
    hit.messageID = QStringLiteral("strom-1@stadtwerke-nordhafen.de");
    hit.subject = subject;
    hit.sender = sender;
    hit.date = QDateTime(QDate(2026, 10, 14), QTime(9, 30));
    hit.attachments = {QStringLiteral("Rechnung.pdf")};
    return hit;
}

// The helper's words pass through MailScanner::errorText(), which wraps them and escapes quotes.
// That is why Privat appears here with a backslash before each quote, although the helper in
// dailyChain() prints it without.
const QString unreadable = QStringLiteral("Mail-Ablage nicht lesbar: AgentError(message: \"Ablage \\\"Privat\\\" kaputt\"). "
                                          "Gelesen werden die lokalen Ablagen der Mail-Programme (Maildir, "
                                          "Thunderbird) im Benutzerordner.");

} // namespace

// Holds no data members. A row gets its input through QFETCH and sets up the stores, scanners and
// files it needs inside its own function.
class tst_MailScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // MailScanner::base() prefers this folder as soon as it exists. One left behind by
    // baseFolder() would move the default paths that firstStart() and other cases see.
    void cleanup() { QDir(KnownFolders::eigeneDateien()).removeRecursively(); }

    // A scanner on an empty store writes its rules and their version and nothing else. The
    // remaining defaults come from the scanner itself, so a value the user has not set stays
    // absent in the file.
    void firstStart()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QCOMPARE(namesOf(scanner.rules()), builtInNames);
        QCOMPARE(storedRules(*defaults), scanner.rules());
        // The -1 makes a missing or wrongly typed value fail the comparison instead of passing for
        // a version.
        QCOMPARE(defaults->integer(MailScanner::rulesVersionKey).value_or(-1), 2);
        QCOMPARE(storedKeys(*defaults), (QStringList{"mailRules", "mailRulesVersion"}));

        QCOMPARE(scanner.days(), 90);
        QVERIFY(scanner.aiNaming());
        QVERIFY(scanner.enabled());
        QVERIFY(scanner.moveAfterSave());
        QVERIFY(!scanner.autoDaily());
        QCOMPARE(scanner.archiveMailbox(), QStringLiteral("Belege abgelegt"));
        QCOMPARE(scanner.privatePath(), KnownFolders::documents());
        QCOMPARE(scanner.businessPath(), KnownFolders::documents() + QStringLiteral("/Geschäftlich"));
        // No value means that no choice was made and the default selection applies. An empty set
        // would be a choice of no mailbox, see selectionWithNothingListed().
        QCOMPARE(scanner.selectedBoxes(), std::nullopt);
        QVERIFY(scanner.done().isEmpty());
        QVERIFY(scanner.hits().isEmpty());
        QVERIFY(scanner.previews().isEmpty());
        QVERIFY(scanner.chosen().isEmpty());
        QVERIFY(scanner.availableBoxes().isEmpty());
        QVERIFY(!scanner.running());
        QVERIFY(scanner.status().isEmpty());
        QVERIFY(!scanner.mailInstalled());
    }

    // Comparing two rules includes their ids. Two reads of the built-in list therefore differ
    // although names and conditions agree, and a test that wants to compare contents has to go
    // field by field.
    void builtInRules()
    {
        const QList<MailRule> rules = MailScanner::defaultRules();
        QCOMPARE(namesOf(rules), builtInNames);
        QVERIFY(rules != MailScanner::defaultRules()); // new ids on every read
        for (const MailRule& rule : rules) {
            QVERIFY(rule.enabled);
            QVERIFY(!rule.automatic);
            QCOMPARE(rule.exclude, MailScanner::defaultExclude());
            QCOMPARE(rule.area, std::nullopt);
        }
        // list() splits a comma-separated text, so these counts notice an entry that was lost or
        // two that ran together.
        QCOMPARE(MailScanner::list(MailScanner::defaultExclude()).size(), 8);
        QCOMPARE(rules.at(0).kind, MailDocKind::zahlung);
        QCOMPARE(rules.at(0).senders, QStringLiteral("paypal"));
        QVERIFY(rules.at(0).keywords.isEmpty());
        QCOMPARE(rules.at(1).kind, MailDocKind::zahlung);
        QCOMPARE(MailScanner::list(rules.at(1).keywords).size(), 14);
        QCOMPARE(rules.at(2).kind, MailDocKind::rechnung);
        QCOMPARE(MailScanner::list(rules.at(2).keywords).size(), 8);
        QVERIFY(rules.at(2).matches(QStringLiteral("Ihre Rechnung"), QStringLiteral("x")));
        // Both subjects contain the keyword and the sender is the same. The second is turned down
        // by the default exclude list, so an exclude outweighs a keyword.
        QVERIFY(!rules.at(2).matches(QStringLiteral("Erinnerung: Rechnung"), QStringLiteral("x")));
    }

    void baseFolder_data()
    {
        QTest::addColumn<bool>("eigeneDateien");
        QTest::newRow("ohne „Eigene Dateien“") << false;
        QTest::newRow("mit „Eigene Dateien“") << true;
    }

    void baseFolder()
    {
        QFETCH(bool, eigeneDateien);
        // The folder has to exist before rules or scanner are built, since its presence decides
        // what base() returns and both derive their paths from that.
        if (eigeneDateien)
            QVERIFY(QDir().mkpath(KnownFolders::eigeneDateien()));
        const QString base = eigeneDateien ? KnownFolders::eigeneDateien() : KnownFolders::documents();
        QCOMPARE(MailScanner::base(), base);
        const QList<MailRule> rules = MailScanner::defaultRules();
        // {Jahr} stays in the target as a placeholder. Only the part before it depends on which
        // base folder was found.
        QCOMPARE(rules.at(0).target, base + QStringLiteral("/Zahlungsbelege/{Jahr}"));
        QCOMPARE(rules.at(1).target, base + QStringLiteral("/Zahlungsbelege/{Jahr}"));
        QCOMPARE(rules.at(2).target, base + QStringLiteral("/Rechnungen/{Jahr}"));

        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.privatePath(), base);
        QCOMPARE(scanner.businessPath(), base + QStringLiteral("/Geschäftlich"));
        QCOMPARE(scanner.folder(MailArea::privat), base);
        // The overview lies inside the folder of its area, so the business area has a file of its
        // own: base folder, then Geschäftlich, then Belege-Übersicht.csv.
        QCOMPARE(scanner.overview(MailArea::geschaeftlich), base + QStringLiteral("/Geschäftlich/Belege-Übersicht.csv"));
    }

    void changedSettingsSurviveARestart()
    {
        auto defaults = freshDefaults();
        QList<MailRule> rules;
        {
            // This scanner lives in its own block and is gone before the store is read again. What
            // the second scanner shows can thus come from the file alone.
            MailScanner scanner(*defaults);
            scanner.setDays(30);
            scanner.setAiNaming(false);
            scanner.setEnabled(false);
            scanner.setMoveAfterSave(false);
            scanner.setAutoDaily(true);
            scanner.setExtraFolders(QStringLiteral("Belege"));
            scanner.setPrivatePath(QStringLiteral("/daten/privat"));
            scanner.setBusinessPath(QStringLiteral("/daten/firma"));
            scanner.setBusinessAccounts(QStringLiteral("Firma"));
            scanner.setBusinessSenders(QString());
            scanner.setArchiveMailbox(QStringLiteral("Erledigt"));
            scanner.setSelectedBoxes(QSet<QString>{QStringLiteral("Privat\tINBOX")});
            scanner.setDone({QStringLiteral("a@b"), QStringLiteral("c@d")});
            rules = scanner.rules();
            // Moves the last of the three built-in rules to the front. Index 1 in the next line is
            // therefore the rule that used to be first, and the comparison at the end covers both
            // the new order and the changed keywords.
            rules.move(2, 0);
            rules[1].keywords = QStringLiteral("geändert");
            scanner.setRules(rules);
        }
        auto again = reopened(*defaults);
        MailScanner scanner(*again);
        QCOMPARE(scanner.days(), 30);
        QVERIFY(!scanner.aiNaming());
        QVERIFY(!scanner.enabled());
        QVERIFY(!scanner.moveAfterSave());
        QVERIFY(scanner.autoDaily());
        QCOMPARE(scanner.extraFolders(), QStringLiteral("Belege"));
        QCOMPARE(scanner.privatePath(), QStringLiteral("/daten/privat"));
        QCOMPARE(scanner.businessPath(), QStringLiteral("/daten/firma"));
        QCOMPARE(scanner.businessAccounts(), QStringLiteral("Firma"));
        QCOMPARE(scanner.businessSenders(), QString());
        QCOMPARE(scanner.archiveMailbox(), QStringLiteral("Erledigt"));
        QCOMPARE(scanner.selectedBoxes(), QSet<QString>{QStringLiteral("Privat\tINBOX")});
        QCOMPARE(scanner.done(), (QSet<QString>{QStringLiteral("a@b"), QStringLiteral("c@d")}));
        // The comparison includes the ids, so reading must not hand out new ones. The version 2
        // stored by the first scanner matters as well: without it the migration would put the
        // built-in keywords back in place of the changed ones.
        QCOMPARE(scanner.rules(), rules);
    }

    // Every assignment is announced and stored, also of the value already held.
    void equalAssignmentsAreStoredAndAnnounced()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        // The spies are attached after construction, when the rules and their version have already
        // been written. The counts below therefore cover the setters alone.
        QSignalSpy stored(defaults.get(), &Defaults::valueChanged);
        QSignalSpy announced(&scanner, &MailScanner::daysChanged);
        scanner.setDays(scanner.days());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(stored.size(), 1);
        // The 90 was a default that was not in the store. Assigning it once more turns it into a
        // stored value.
        QCOMPARE(defaults->integer(MailScanner::daysKey).value_or(-1), 90);

        QSignalSpy enabled(&scanner, &MailScanner::enabledChanged);
        scanner.setEnabled(true);
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(defaults->boolValue(MailScanner::enabledKey), true);

        QSignalSpy rules(&scanner, &MailScanner::rulesChanged);
        scanner.setRules(scanner.rules());
        QCOMPARE(rules.size(), 1);
        // Goes through the meta-object system, so archiveMailbox has to be a declared, writable
        // property. For an undeclared name setProperty() would create a dynamic property and
        // return false.
        QVERIFY(scanner.setProperty("archiveMailbox", QStringLiteral("Archiv")));
        QCOMPARE(defaults->string(MailScanner::archiveMailboxKey), QStringLiteral("Archiv"));
    }

    void oneRuleReplacedById()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QSignalSpy changed(&scanner, &MailScanner::rulesChanged);
        // The copy keeps the id of the original. replaceRule() finds the place by that id, which
        // is why even a changed name ends up at index 1 again.
        MailRule edited = scanner.rules().at(1);
        edited.name = QStringLiteral("Zahlungen");
        edited.area = MailArea::geschaeftlich;
        QVERIFY(scanner.replaceRule(edited));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scanner.rules().at(1), edited);
        QCOMPARE(storedRules(*defaults).at(1), edited);

        const QList<MailRule> before = scanner.rules();
        // This rule has an id of its own that the list does not contain. The call returns false,
        // the list stays as it was and no signal is sent, so the count remains 1.
        QVERIFY(!scanner.replaceRule(rule(QStringLiteral("fremd"), QStringLiteral("x"))));
        QCOMPARE(scanner.rules(), before);
        QCOMPARE(changed.size(), 1);
    }

    void wrongTypesCountAsAbsent()
    {
        auto defaults = freshDefaults();
        // A value of another type counts as if the key were missing, and nothing is converted: the
        // text "30" does not become 30 days, the number 0 does not switch the scanner off, and the
        // text "true" does not turn the daily scan on.
        defaults->setValue(MailScanner::daysKey, QStringLiteral("30"));
        defaults->setValue(MailScanner::enabledKey, 0);
        defaults->setValue(MailScanner::autoDailyKey, QStringLiteral("true"));
        defaults->setValue(MailScanner::archiveMailboxKey, 5);
        // Numbers in a list of texts make the whole list count as absent. The result is no choice
        // at all, and not an empty one.
        defaults->setValue(MailScanner::selectedBoxesKey, QVariantList{1, 2});
        defaults->setValue(MailScanner::doneKey, QStringLiteral("a@b"));
        // As text the version counts as missing too, so the rules are handled like those of a
        // store without a version. Afterwards the key holds the number 2, which the last check
        // reads as an integer.
        defaults->setValue(MailScanner::rulesVersionKey, QStringLiteral("2"));
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.days(), 90);
        QVERIFY(scanner.enabled());
        QVERIFY(!scanner.autoDaily());
        QCOMPARE(scanner.archiveMailbox(), QStringLiteral("Belege abgelegt"));
        QCOMPARE(scanner.selectedBoxes(), std::nullopt);
        QVERIFY(scanner.done().isEmpty());
        // Nothing is written back but the rules and their version.
        QCOMPARE(defaults->string(MailScanner::daysKey), QStringLiteral("30"));
        QCOMPARE(defaults->integer(MailScanner::rulesVersionKey).value_or(-1), 2);
    }

    void readingStoredRules_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("names");
        QJsonObject unknownKind = MailScanner::defaultRules().at(0).toJson();
        unknownKind.insert(QStringLiteral("kind"), QStringLiteral("Quittung"));
        // The first rule in this list is valid, yet its name is not among the expected ones. One
        // entry that cannot be decoded discards the list as a whole, and the built-in rules take
        // its place.
        const QJsonArray withUnknownKind{rule(QStringLiteral("Meine"), QStringLiteral("x")).toJson(), unknownKind};
        QJsonObject bracedId = rule(QStringLiteral("Meine"), QStringLiteral("x")).toJson();
        // An id in braces is rejected and not quietly normalised, so the rule that carries it is
        // not read.
        bracedId.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithBraces));
        QTest::newRow("unbekannte Art") << QJsonDocument(withUnknownKind).toJson() << builtInNames;
        QTest::newRow("Kennung in Klammern") << QJsonDocument(QJsonArray{bracedId}).toJson() << builtInNames;
        QTest::newRow("kein JSON") << QByteArray("[{") << builtInNames;
        // An empty array is valid data and stands for a list without rules. It must not be
        // mistaken for something unreadable, or rules the user has removed would come back.
        QTest::newRow("leere Liste bleibt leer") << QByteArray("[]") << QStringList{};
    }

    void readingStoredRules()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, names);
        auto defaults = freshDefaults();
        defaults->setValue(MailScanner::rulesKey, stored);
        MailScanner scanner(*defaults);
        QCOMPARE(namesOf(scanner.rules()), names);
        // What was read, or the built-in rules in place of what was not, is written over it.
        QCOMPARE(storedRules(*defaults), scanner.rules());
        // Compares the stored bytes with the encoder's own output, so formatting or remains of the
        // input do not survive the rewrite.
        QCOMPARE(defaults->data(MailScanner::rulesKey), JsonFields::encodeList(scanner.rules()));
    }

    void absentFieldsRoundTrip()
    {
        auto defaults = freshDefaults();
        MailRule own = rule(QStringLiteral("Meine Belege"), QStringLiteral("Beleg"));
        defaults->setValue(MailScanner::rulesKey, JsonFields::encodeList(QList<MailRule>{own}));
        // With version 2 in place the migration leaves the rules alone, so what is compared below
        // is plain reading and writing.
        defaults->setValue(MailScanner::rulesVersionKey, 2);
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.rules(), QList<MailRule>{own});
        const QByteArray written = defaults->data(MailScanner::rulesKey).value_or(QByteArray());
        // Unset optional fields are left out of the JSON and not written as null or as an empty
        // text. They come back unset, which the comparison of the whole rule above confirms.
        QVERIFY(!written.contains("exclude"));
        QVERIFY(!written.contains("area"));
        QVERIFY(!written.contains("null"));
    }

    // Without a stored version the rules that carry a built-in name take its current
    // conditions and keep the user's id, switch, automatic filing and target.
    void migration()
    {
        auto defaults = freshDefaults();
        MailRule rechnungen = rule(QStringLiteral("Rechnungen"), QStringLiteral("Faktura"));
        // The fields the migration keeps (switch, automatic filing, target) and those it replaces
        // (kind, keywords, senders, exclude, area) all differ from the built-in rule here. Each
        // check below can thus tell which side won.
        rechnungen.enabled = false;
        rechnungen.automatic = true;
        rechnungen.kind = MailDocKind::zahlung;
        rechnungen.senders = QStringLiteral("firma");
        rechnungen.area = MailArea::geschaeftlich;
        // The first name contains a built-in name and the one after it is the shortened form of
        // another. Matching goes by the whole name, so both rules come through unchanged.
        const MailRule mine = rule(QStringLiteral("Meine Rechnungen"), QStringLiteral("Rechnung"));
        const MailRule renamed = rule(QStringLiteral("PayPal"), QString());
        defaults->setValue(MailScanner::rulesKey, JsonFields::encodeList(QList<MailRule>{mine, rechnungen, renamed}));
        MailScanner scanner(*defaults);

        // Index 2 is the built-in rule for invoices. Its id is a new one on each read, so the
        // refreshed rule is compared field by field and its id with that of the stored rule.
        const MailRule builtIn = MailScanner::defaultRules().at(2);
        QCOMPARE(namesOf(scanner.rules()), (QStringList{"Meine Rechnungen", "Rechnungen", "PayPal"}));
        QCOMPARE(scanner.rules().at(0), mine);
        QCOMPARE(scanner.rules().at(2), renamed);
        const MailRule& refreshed = scanner.rules().at(1);
        QCOMPARE(refreshed.id, rechnungen.id);
        QVERIFY(!refreshed.enabled);
        QVERIFY(refreshed.automatic);
        QCOMPARE(refreshed.target, rechnungen.target);
        QCOMPARE(refreshed.kind, builtIn.kind);
        QCOMPARE(refreshed.keywords, builtIn.keywords);
        QCOMPARE(refreshed.senders, builtIn.senders);
        QCOMPARE(refreshed.exclude, builtIn.exclude);
        // The built-in rule has no area, so the business area set above is dropped along with the
        // old conditions.
        QCOMPARE(refreshed.area, std::nullopt);
        QCOMPARE(storedRules(*defaults), scanner.rules());
        QCOMPARE(defaults->integer(MailScanner::rulesVersionKey).value_or(-1), 2);

        // Once done, the user's changes stay.
        MailRule changed = refreshed;
        changed.keywords = QStringLiteral("nur das");
        scanner.replaceRule(changed);
        // The file now holds version 2. The restarted scanner leaves the keywords as changed,
        // although the rule still bears a built-in name.
        auto again = reopened(*defaults);
        MailScanner restarted(*again);
        QCOMPARE(restarted.rules().at(1), changed);
    }

    // The rule has the same built-in name and foreign keywords as in migration(). It stays
    // untouched because the stored version decides about a refresh, and not the contents of the
    // rule.
    void versionTwoLeftAlone()
    {
        auto defaults = freshDefaults();
        MailRule rechnungen = rule(QStringLiteral("Rechnungen"), QStringLiteral("Faktura"));
        defaults->setValue(MailScanner::rulesKey, JsonFields::encodeList(QList<MailRule>{rechnungen}));
        defaults->setValue(MailScanner::rulesVersionKey, 2);
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.rules(), QList<MailRule>{rechnungen});
    }

    // The migration refreshes rules that are there and adds none. An empty list stays empty, while
    // the version still moves on to 2.
    void emptyListSurvivesMigration()
    {
        auto defaults = freshDefaults();
        defaults->setValue(MailScanner::rulesKey, QByteArray("[]"));
        MailScanner scanner(*defaults);
        QVERIFY(scanner.rules().isEmpty());
        QCOMPARE(defaults->data(MailScanner::rulesKey), QByteArray("[]"));
        QCOMPARE(defaults->integer(MailScanner::rulesVersionKey).value_or(-1), 2);
    }

    void suggestArea_data()
    {
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("senders");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("ruleArea"); // empty: the rule has none
        QTest::addColumn<QString>("area");
        // A hit in the business accounts outweighs the area of the rule: the rule says Privat, but
        // "firma" is found in "Firma Nord" without regard to case.
        QTest::newRow("Konto als Firma, Regel privat") << "firma" << "" << "Firma Nord" << "x" << "Privat"
                                                      << "Geschäftlich";
        // The list is split at the comma and its first entry is found within the sender text,
        // which holds both the display name and the address.
        QTest::newRow("Absender als Firma") << "" << "Google Ads, Meta" << "Privat" << "Google Ads <ads@google.com>"
                                           << "" << "Geschäftlich";
        // Neither "firma" nor "meta" occurs in this account and sender, so the area of the rule is
        // used. With no area there either, the result is Privat, as in the next row.
        QTest::newRow("Regel entscheidet") << "firma" << "meta" << "Privat" << "Bäckerei" << "Geschäftlich"
                                          << "Geschäftlich";
        QTest::newRow("nichts gesetzt") << "" << "" << "Firma Nord" << "Meta" << "" << "Privat";
        // Entries that are blank after trimming have to be dropped. An empty text is contained in
        // any other text, so a stray comma would otherwise turn each mail into a business one.
        QTest::newRow("nur Kommas") << " , " << "," << "Firma" << "Meta" << "" << "Privat";
        // Ignoring case has to work beyond ASCII: the second entry "müller" is found in "MÜLLER
        // GmbH".
        QTest::newRow("Umlaut ohne Großschreibung") << "büro, müller" << "" << "MÜLLER GmbH" << "x" << ""
                                                   << "Geschäftlich";
    }

    void suggestArea()
    {
        QFETCH(QString, accounts);
        QFETCH(QString, senders);
        QFETCH(QString, account);
        QFETCH(QString, sender);
        QFETCH(QString, ruleArea);
        QFETCH(QString, area);
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        scanner.setBusinessAccounts(accounts);
        scanner.setBusinessSenders(senders);
        MailRule matched = rule(QStringLiteral("R"), QStringLiteral("x"));
        // An empty cell in the table means a rule without an area and is not handed to the parser.
        matched.area = ruleArea.isEmpty() ? std::nullopt : mailAreaFromText(ruleArea);
        QCOMPARE(toText(scanner.suggestArea(account, sender, matched)), area);
    }

    // Two comparisons meet here. The names of inboxes have to match exactly, while receipt folders
    // are compared as whole names, after trimming and without regard to case.
    void defaultSelection_data()
    {
        QTest::addColumn<QString>("extraFolders");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");
        QTest::newRow("INBOX") << "" << "INBOX" << true;
        QTest::newRow("Posteingang") << "" << "Posteingang" << true;
        // "INBOX" is an inbox name but "inbox" is not. In the last row the same name is selected
        // because it is listed as a receipt folder.
        QTest::newRow("inbox klein ist kein Posteingang") << "" << "inbox" << false;
        QTest::newRow("Belegordner ohne Großschreibung") << "01_Rechnungen, 00_Buchungen" << "01_rechnungen" << true;
        QTest::newRow("inbox nicht unter den Belegordnern") << "01_Rechnungen, 00_Buchungen" << "inbox" << false;
        QTest::newRow("Belegordner mit Leerzeichen") << " belege " << "BELEGE" << true;
        // The listed folder is part of this name but not all of it, so the mailbox is not
        // selected.
        QTest::newRow("nur ein Teil des Namens") << " belege " << "Belege 2024" << false;
        QTest::newRow("inbox als Belegordner") << "inbox" << "inbox" << true;
    }

    void defaultSelection()
    {
        QFETCH(QString, extraFolders);
        QFETCH(QString, name);
        QFETCH(bool, selected);
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        scanner.setExtraFolders(extraFolders);
        // The default goes by the mailbox name alone, so both accounts give the same answer.
        // Without a stored choice isSelected() falls back to isDefaultSelected(), which is why the
        // two calls agree.
        for (const QString& account : {QStringLiteral("Privat"), QStringLiteral("Firma")}) {
            const MailBoxRef box{account, name};
            QCOMPARE(scanner.isDefaultSelected(box), selected);
            QCOMPARE(scanner.isSelected(box), selected);
        }
    }

    // The first switch turns the default into an explicit choice of every listed
    // mailbox it selects, in every account.
    void selectionFromTheDefault()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        scanner.setExtraFolders(QStringLiteral("Belege"));
        // By default three of these four are selected: "INBOX" and "Posteingang" as inboxes, and
        // "belege" through the extra folder "Belege", which is compared without case. "Archiv" is
        // not among them.
        const MailBoxRef privatInbox{"Privat", "INBOX"};
        const MailBoxRef privatBelege{"Privat", "belege"};
        const MailBoxRef firmaInbox{"Firma", "Posteingang"};
        const MailBoxRef firmaArchiv{"Firma", "Archiv"};
        scanner.setAvailableBoxes({privatInbox, privatBelege, firmaInbox, firmaArchiv});
        QSignalSpy changed(&scanner, &MailScanner::selectedBoxesChanged);

        // Taking the first inbox out of the three default mailboxes leaves two ids. Archiv was not
        // selected before and does not slip into the explicit choice. The expansion and the change
        // together are announced once.
        scanner.setSelected(privatInbox, false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scanner.selectedBoxes(), (QSet<QString>{privatBelege.id(), firmaInbox.id()}));
        QVERIFY(!scanner.isSelected(privatInbox));
        QVERIFY(scanner.isSelected(firmaInbox));
        QVERIFY(!scanner.isSelected(firmaArchiv));

        scanner.setSelected(firmaArchiv, true);
        QVERIFY(scanner.isSelected(firmaArchiv));
        // The stored list is sorted by id, as the order of a QSet can change from run to run.
        // Firma comes before Privat, and within Firma Archiv comes before Posteingang.
        QCOMPARE(defaults->stringList(MailScanner::selectedBoxesKey),
                 (QStringList{firmaArchiv.id(), firmaInbox.id(), privatBelege.id()}));

        // Mailboxes the store no longer lists stay chosen.
        scanner.setAvailableBoxes({});
        scanner.setSelected(privatInbox, true);
        // The three ids chosen so far plus the inbox make four, although the list of available
        // mailboxes is empty by now.
        QCOMPARE(scanner.selectedBoxes()->size(), 4);
    }

    void selectionWithNothingListed()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        const MailBoxRef inbox{"Privat", "INBOX"};
        // With nothing listed, the default expands to no mailbox at all. Switching one off
        // therefore stores an empty choice, and from then on the inbox of the other account counts
        // as not selected either.
        scanner.setSelected(inbox, false);
        QCOMPARE(scanner.selectedBoxes(), QSet<QString>{});
        QVERIFY(!scanner.isSelected(inbox));
        QVERIFY(!scanner.isSelected({"Firma", "INBOX"}));
        QCOMPARE(defaults->stringList(MailScanner::selectedBoxesKey), QStringList{});

        // An empty choice is no absent one: it is what the next start reads.
        auto again = reopened(*defaults);
        MailScanner restarted(*again);
        QCOMPARE(restarted.selectedBoxes(), QSet<QString>{});
    }

    void absentSelectionRemovesTheKey()
    {
        auto defaults = freshDefaults();
        {
            MailScanner scanner(*defaults);
            scanner.setSelectedBoxes(QSet<QString>{QStringLiteral("Privat\tArchiv")});
            QVERIFY(defaults->contains(MailScanner::selectedBoxesKey));
            // Clearing the choice has to remove the key. An empty list left in its place would be
            // read at the next start as a choice of no mailbox, whereas an absent key brings the
            // default back.
            scanner.setSelectedBoxes(std::nullopt);
            QVERIFY(!defaults->contains(MailScanner::selectedBoxesKey));
        }
        auto again = reopened(*defaults);
        MailScanner restarted(*again);
        QCOMPARE(restarted.selectedBoxes(), std::nullopt);
        QVERIFY(restarted.isSelected({"Privat", "INBOX"}));
    }

    void mailboxList_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("Konten in ihrer Reihenfolge")
            << "Privat\tINBOX\nPrivat\tArchiv\nFirma\tPosteingang\nFirma\t01_Rechnungen\n"
            << QStringList{"Privat\tINBOX", "Privat\tArchiv", "Firma\tPosteingang", "Firma\t01_Rechnungen"};
        // Within an account the inbox moves to the front and the other mailboxes follow by name,
        // whatever order the helper gave them in.
        QTest::newRow("Posteingang zuerst, dann nach Namen")
            << "Privat\tArchiv\nPrivat\tINBOX\nPrivat\tEntwürfe\n"
            << QStringList{"Privat\tINBOX", "Privat\tArchiv", "Privat\tEntwürfe"};
        // A line needs a tab to name a mailbox, so the lone "Privat" and the empty lines are
        // skipped. What follows a second tab is ignored: "INBOX", tab, "mehr" gives just INBOX.
        QTest::newRow("Zeilen ohne Tab und leere Zeilen")
            << "Privat\n\n\nPrivat\tINBOX\tmehr\n\n" << QStringList{"Privat\tINBOX"};
        // Accounts stand in the order of their first appearance and gather their later lines
        // there. B comes first and takes in z from the third line, then A follows.
        QTest::newRow("ein Konto kehrt wieder") << "B\tx\nA\ty\nB\tz\n" << QStringList{"B\tx", "B\tz", "A\ty"};
        QTest::newRow("doppelte Zeilen bleiben") << "A\tINBOX\nA\tINBOX\n" << QStringList{"A\tINBOX", "A\tINBOX"};
        QTest::newRow("leere Antwort") << "\n" << QStringList{};
    }

    void mailboxList()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        QStringList listed;
        // The id is account, tab, mailbox name, the same form in which a choice is stored and in
        // which boxLoop() takes it apart.
        for (const MailBoxRef& box : MailScanner::mailboxList(answer))
            listed.append(box.id());
        QCOMPARE(listed, ids);
    }

    void boxLoop_data()
    {
        QTest::addColumn<QString>("extraFolders");
        QTest::addColumn<std::optional<QSet<QString>>>("selected");
        QTest::addColumn<QStringList>("arguments");
        // What the helper is given when no choice was made: the option and its value alternate,
        // with one pair for each of the three spellings of the inbox.
        const QStringList inboxes{"--inbox", "INBOX", "--inbox", "Posteingang", "--inbox", "Inbox"};
        QTest::newRow("Vorgabe") << "" << std::optional<QSet<QString>>() << inboxes;
        QTest::newRow("Vorgabe mit Belegordnern")
            << "01_Rechnungen, 00_Buchungen" << std::optional<QSet<QString>>()
            << inboxes + QStringList{"--folder", "01_Rechnungen", "--folder", "00_Buchungen"};
        // Quotes and backslashes are removed from folder names before they become arguments, so
        // C:\Scan arrives as C:Scan. The option and the value remain separate arguments.
        QTest::newRow("Anführungszeichen und Backslash fallen weg")
            << "\"Belege\" 2024, C:\\Scan" << std::optional<QSet<QString>>()
            << inboxes + QStringList{"--folder", "Belege 2024", "--folder", "C:Scan"};
        // An explicit choice replaces the inboxes and the receipt folders alike; 01_Rechnungen is
        // set here but does not appear. The pairs are sorted by id, so Home comes before Work
        // whatever order the set has.
        QTest::newRow("Paare nach ihren Kennungen")
            << "01_Rechnungen" << std::optional<QSet<QString>>(QSet<QString>{"Work\tINBOX", "Home\tINBOX"})
            << QStringList{"--box", "Home", "INBOX", "--box", "Work", "INBOX"};
        // An empty choice gives no arguments, whereas an absent one gives the inbox pairs. The two
        // must not be mixed up.
        QTest::newRow("leere Auswahl") << "" << std::optional<QSet<QString>>(QSet<QString>{}) << QStringList{};
        // An id has to consist of exactly two parts. One without a tab and one with two tabs are
        // both skipped, since they name no clear pair of account and mailbox.
        QTest::newRow("nur Kennungen ohne Tab")
            << "" << std::optional<QSet<QString>>(QSet<QString>{"Privat", "a\tb\tc"}) << QStringList{};
        // The cleaning applies to the account as well as to the mailbox name.
        QTest::newRow("Paar mit Anführungszeichen")
            << "" << std::optional<QSet<QString>>(QSet<QString>{"Pri\"vat\tRe\\chnungen"})
            << QStringList{"--box", "Privat", "Rechnungen"};
    }

    void boxLoop()
    {
        QFETCH(QString, extraFolders);
        QFETCH(std::optional<QSet<QString>>, selected);
        QFETCH(QStringList, arguments);
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        scanner.setExtraFolders(extraFolders);
        scanner.setSelectedBoxes(selected);
        QCOMPARE(scanner.boxLoop(), arguments);
    }

    // Without a mail store (the fresh test home) there is nothing to check; a test
    // may say otherwise.
    void mailInstalledFollowsTheStores()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QVERIFY(!scanner.mailInstalled());
        // A set value overrides the look at the mail stores. Setting no value takes the override
        // away, and the answer comes from the stores again.
        scanner.setMailInstalled(true);
        QVERIFY(scanner.mailInstalled());
        scanner.setMailInstalled(std::nullopt);
        QVERIFY(!scanner.mailInstalled());
    }

    // --- Naming ---

    void namingWithoutTheModel_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("company");
        QTest::newRow("Stadtwerke") << QStringLiteral("Ihre Stromrechnung Oktober 2026")
                                    << QStringLiteral("Stadtwerke Nordhafen <rechnung@stadtwerke-nordhafen.de>")
                                    << QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Ihre Stromrechnung Oktober 2026")
                                    << QStringLiteral("Stadtwerke Nordhafen");
        // The subject is cut to 40 characters: "Ihre Rechnung Nummer 2026-4711 vom Oktob" is
        // exactly that long, even if a word breaks off.
        QTest::newRow("Betreff über 40 Zeichen")
            << QStringLiteral("Ihre Rechnung Nummer 2026-4711 vom Oktober mit Anlagen")
            << QStringLiteral("Muster Handel <rechnung@muster-handel.de>")
            << QStringLiteral("2026-10-14 Muster Handel – Ihre Rechnung Nummer 2026-4711 vom Oktob")
            << QStringLiteral("Muster Handel");
        // Slash and colon become hyphens in the file name, so "Re: 1/2" turns into "Re- 1-2". The
        // company keeps its characters, because it is text for the overview and not part of a
        // path.
        QTest::newRow("Schrägstrich und Doppelpunkt") << QStringLiteral("Re: 1/2")
                                                      << QStringLiteral("\"A/B: Service\" <x@ab.de>")
                                                      << QStringLiteral("2026-10-14 A-B- Service – Re- 1-2")
                                                      << QStringLiteral("A/B: Service");
        // A control character becomes a blank in the file name. Two in a row leave two blanks, and
        // the one at the end disappears with the trimming. The company is passed on as it was
        // received.
        QTest::newRow("Steuerzeichen") << QStringLiteral("Rechnung\u0007\u001bNr. 1\u0085")
                                       << QStringLiteral("Muster\u0001Handel <r@muster.de>")
                                       << QStringLiteral("2026-10-14 Muster Handel – Rechnung  Nr. 1")
                                       << QStringLiteral("Muster\u0001Handel");
        // Without a display name the company is taken from the domain of the address and gets a
        // capital first letter.
        QTest::newRow("ohne Anzeigename") << QStringLiteral("Beleg") << QStringLiteral("service@paypal.de")
                                          << QStringLiteral("2026-10-14 Paypal – Beleg") << QStringLiteral("Paypal");
    }
    void namingWithoutTheModel()
    {
        QFETCH(QString, subject);
        QFETCH(QString, sender);
        QFETCH(QString, fileName);
        QFETCH(QString, company);
        // The model could answer, but a picture is never read.
        auto model = std::make_shared<ScriptedLanguageModel>();
        LanguageModel::setCurrent(model);
        const MailNaming::Description description =
            MailNaming::describe(QStringLiteral("/nirgends/Rechnung.JPG"), stromHit(subject, sender), true);
        QCOMPARE(description.fileName, fileName);
        QCOMPARE(description.company, company);
        QVERIFY(description.amount.isEmpty());
        // Without a reading by the model there is no amount and no date of the document. The day
        // in the file name is then the one on which the mail arrived.
        QCOMPARE(description.date, std::nullopt);
        QVERIFY(model->requests().isEmpty());
    }

    void aLongSenderIsCutToTheFileSystem()
    {
        // 150 letters of two bytes and 150 of one byte make 450 bytes. The limit therefore has to
        // be counted in UTF-8 bytes and not in characters.
        const QString sender = QStringLiteral("ü").repeated(150) + QStringLiteral("x").repeated(150);
        const QString name = MailNaming::fileName(QDate(2026, 10, 14), sender, QStringLiteral("84,20 €"), QString());
        QVERIFY(name.toUtf8().size() <= MailNaming::maxNameBytes);
        // A two-byte letter that no longer fits is left out as a whole, so the name may end one
        // byte below the limit. A shorter name would mean that more was cut than needed.
        QVERIFY(name.toUtf8().size() >= MailNaming::maxNameBytes - 1);
        QVERIFY(name.startsWith(QStringLiteral("2026-10-14 üüü")));
        // U+FFFD would show up here if the cut had gone through the middle of a character.
        QVERIFY(!name.contains(QChar(0xFFFD)));
        // Room for ".pdf" and " (99)" within the file system's 255 bytes.
        QVERIFY((name + QStringLiteral(" (99).pdf")).toUtf8().size() <= 255);
    }

    void unavailableModelIsNotAsked()
    {
        auto model = std::make_shared<ScriptedLanguageModel>(LanguageModel::Availability::unsupportedSystem);
        // An answer is queued even though the model reports itself as unavailable. A request made
        // all the same would therefore succeed and be noticed, both in the result and in the list
        // of requests.
        model->enqueue(QStringLiteral("Stadtwerke | 84,20 € | 14.10.2026"));
        LanguageModel::setCurrent(model);
        QCOMPARE(MailScanner::extract(QStringLiteral("Rechnung"), QStringLiteral("Betreff"), QStringLiteral("X")),
                 std::nullopt);
        // A PDF is not even opened: a missing one is named like any other file.
        const MailNaming::Description description =
            MailNaming::describe(QStringLiteral("/nirgends/Rechnung.pdf"), stromHit(), true);
        QCOMPARE(description.fileName,
                 QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Ihre Stromrechnung Oktober 2026"));
        // Covers both calls above: neither the direct extraction nor the naming of a file reached
        // the model.
        QVERIFY(model->requests().isEmpty());
    }

    void modelRequest()
    {
        auto model = std::make_shared<ScriptedLanguageModel>();
        model->enqueue(QStringLiteral("Stadtwerke | 84,20 € | 14.10.2026\nDie Rechnung stammt von …"));
        LanguageModel::setCurrent(model);
        // Runs of white space become one blank; 2,500 user-perceived characters go,
        // an "Ä" of letter and combining mark counting once.
        const QString text = QStringLiteral("Rechnung\n\n\t Nr. 1  ") + QStringLiteral("A\u0308").repeated(3000);
        const std::optional<MailNaming::Extracted> extracted =
            MailScanner::extract(text, QStringLiteral("Ihre Stromrechnung"), QStringLiteral("Stadtwerke Nordhafen"));
        QVERIFY(extracted);
        // The reader takes the first line of the answer and ignores the sentence the model added
        // below it. The company, amount and date come from the parts between the vertical bars.
        QCOMPARE(extracted->company, QStringLiteral("Stadtwerke"));
        QCOMPARE(extracted->amount, QStringLiteral("84,20 €"));
        QCOMPARE(extracted->date, QDate(2026, 10, 14));
        const QList<ScriptedLanguageModel::Request> requests = model->requests();
        QCOMPARE(requests.size(), 1);
        // The text asks for one line with company, amount and date separated by vertical bars,
        // which is the form MailNaming::readAnswer() takes apart. Whoever changes one has to
        // change the other.
        QCOMPARE(requests.first().instructions.toUtf8(),
                 QByteArray("Du liest Rechnungen und Zahlungsbelege. Antworte ausschlie\xC3\x9F"
                            "lich in einer Zeile im Format:\n"
                            "Firma | Betrag | Datum\n"
                            "Firma = kurzer Name des Ausstellers. Betrag = Gesamtbetrag mit Komma und \xE2\x82\xAC-Zeichen, "
                            "z. B. 84,20 \xE2\x82\xAC. Datum = JJJJ-MM-TT.\n"
                            "Unbekanntes leer lassen. Keine Erkl\xC3\xA4rung."));
        // "Rechnung Nr. 1 " is 15 characters long with its final blank, so 2485 of the 3000
        // letters fit into the excerpt of 2500.
        const QString excerpt = QStringLiteral("Rechnung Nr. 1 ") + QStringLiteral("A\u0308").repeated(2500 - 15);
        QCOMPARE(requests.first().prompt, QStringLiteral("Absender: Stadtwerke Nordhafen\nBetreff: Ihre Stromrechnung\n"
                                                         "Beleg (Auszug): ")
                                              + excerpt);
        // A failed request gives nothing.
        model->enqueue(std::nullopt);
        QCOMPARE(MailScanner::extract(QStringLiteral("x"), QString(), QString()), std::nullopt);
    }

    void modelAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QDate>("date");
        // The answer ends at the first line break, here a CR LF. The second line has vertical bars
        // too, but neither its parts nor the CR may reach the date.
        QTest::newRow("zweite Zeile") << QStringLiteral("Stadtwerke | 84,20 € | 14.10.2026\r\nErklärung | 1 | 2")
                                      << true << QStringLiteral("Stadtwerke") << QStringLiteral("84,20 €")
                                      << QDate(2026, 10, 14);
        // Asterisks and quotes around a field are removed. The third field is missing, which
        // leaves the date unset but does not spoil the answer.
        QTest::newRow("Sternchen und Anführungszeichen")
            << QStringLiteral("**\"Stadtwerke\"** | \"12 €\"") << true << QStringLiteral("Stadtwerke")
            << QStringLiteral("12 €") << QDate();
        // An empty company is allowed, and the amount and the date are still used.
        QTest::newRow("leere Firma") << QStringLiteral(" | 84,20 € | 2026-10-14") << true << QString()
                                     << QStringLiteral("84,20 €") << QDate(2026, 10, 14);
        // An amount without a digit is no amount and becomes empty. The fields beside it are kept.
        QTest::newRow("Betrag ohne Ziffer") << QStringLiteral("Stadtwerke | unbekannt | 2026-10-14") << true
                                            << QStringLiteral("Stadtwerke") << QString() << QDate(2026, 10, 14);
        // The company is cut to 40 and the amount to 16 characters, so a talkative answer cannot
        // make names and rows grow without bound.
        QTest::newRow("lange Felder") << QStringLiteral("%1 | %2").arg(QStringLiteral("F").repeated(50),
                                                                        QStringLiteral("1").repeated(20))
                                      << true << QStringLiteral("F").repeated(40) << QStringLiteral("1").repeated(16)
                                      << QDate();
        // Kept as read; the overview guards it (overviewRows).
        QTest::newRow("Formel als Betrag") << QStringLiteral("Shop | =HYPERLINK(\"http://x.de/1\") | 2026-10-14")
                                           << true << QStringLiteral("Shop") << QStringLiteral("=HYPERLINK(\"http")
                                           << QDate(2026, 10, 14);
        // Without a vertical bar there are no fields. The result is no reading at all, and not one
        // with the whole line as the company.
        QTest::newRow("ohne Trennstrich") << QStringLiteral("Stadtwerke 84,20 €") << false << QString() << QString()
                                          << QDate();
        // A bar further down does not help, since the first line alone is looked at.
        QTest::newRow("Trennstrich erst in Zeile 2") << QStringLiteral("Stadtwerke\n| 84,20 €") << false << QString()
                                                     << QString() << QDate();
    }
    void modelAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, read);
        const std::optional<MailNaming::Extracted> extracted = MailNaming::readAnswer(answer);
        QCOMPARE(bool(extracted), read);
        // Without a reading there is nothing to dereference, and the remaining columns of such a
        // row carry no meaning.
        if (!read)
            return;
        QFETCH(QString, company);
        QFETCH(QString, amount);
        QFETCH(QDate, date);
        QCOMPARE(extracted->company, company);
        QCOMPARE(extracted->amount, amount);
        // An invalid QDate stands in the table for a missing date, so both sides are brought to
        // that form.
        QCOMPARE(extracted->date.value_or(QDate()), date);
    }

    void modelDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("yyyy-MM-dd") << QStringLiteral("2026-10-04") << QDate(2026, 10, 4);
        QTest::newRow("dd.MM.yyyy") << QStringLiteral("04.10.2026") << QDate(2026, 10, 4);
        QTest::newRow("d.M.yyyy") << QStringLiteral("4.1.2026") << QDate(2026, 1, 4);
        // Two digits are taken as a year in this century: 26 is 2026, and 99 in the next row is
        // 2099 and not 1999.
        QTest::newRow("dd.MM.yy als 20yy") << QStringLiteral("04.10.26") << QDate(2026, 10, 4);
        QTest::newRow("dd.MM.yy 99") << QStringLiteral("31.12.99") << QDate(2099, 12, 31);
        QTest::newRow("unlesbar") << QStringLiteral("Oktober 2026") << QDate();
        // The form is right but February has no 31st. The text is refused and not moved on to a
        // day in March.
        QTest::newRow("kein Tag") << QStringLiteral("31.02.2026") << QDate();
    }
    void modelDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(MailNaming::readDate(text).value_or(QDate()), date);
    }

    void modelNamesTheFile()
    {
        const MailHit hit = stromHit();
        // With an amount the name consists of day, company and amount, and the subject is left out
        // although it is passed in. Without an amount the subject follows after a dash, as in
        // namingWithoutTheModel().
        QCOMPARE(MailNaming::fileName(QDate(2026, 10, 14), QStringLiteral("Stadtwerke"), QStringLiteral("84,20 €"),
                                      hit.subject),
                 QStringLiteral("2026-10-14 Stadtwerke 84,20 €"));
        // No date from the model: the day the mail arrived, in local time.
        QCOMPARE(MailNaming::receiptDay(std::nullopt, QDateTime(QDate(2026, 12, 31), QTime(23, 30))),
                 QDate(2026, 12, 31));
        // A date the model has read wins over the arrival: 2 January is used although the mail
        // came on 14 October.
        QCOMPARE(MailNaming::receiptDay(QDate(2026, 1, 2), hit.date), QDate(2026, 1, 2));
    }

    // --- Reading the helper's answers ---

    void readingTheMailList()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        MailRule disabled = rule(QStringLiteral("Aus"), QStringLiteral("Rechnung"));
        disabled.enabled = false;
        MailRule first = rule(QStringLiteral("Erste"), QStringLiteral("Rechnung"));
        MailRule second = rule(QStringLiteral("Zweite"), QStringLiteral("Rechnung, Beleg"));
        second.kind = MailDocKind::zahlung;
        // The disabled rule stands first and has a keyword that would match. If its switch were
        // ignored, its name would appear among the rules found below.
        scanner.setRules({disabled, first, second});
        scanner.setExtraFolders(QStringLiteral("01_Rechnungen"));
        scanner.setDone({QStringLiteral("erledigt@x")});
        // A line holds message id, subject, sender, date, mailbox and account, separated by tabs.
        // Mailbox and account may be missing, as in the last line; the line of kurz@x ends after
        // the sender and is too short to be used.
        const QString answer = QStringLiteral(
            "a@x\tIhre Rechnung\tShop <s@x>\t2026-10-14T09:30:00\tINBOX\tGmail\n"
            "kurz@x\tRechnung\tShop\n"
            "erledigt@x\tRechnung\tShop\t2026-10-14T09:30:00\tINBOX\tGmail\n"
            "b@x\tBeleg\tShop\t14.10.2026\tINBOX\tFirma\n"
            "c@x\tHallo\tShop\t2026-10-13T08:00:00\t01_rechnungen\tiCloud\n"
            "d@x\tHallo\tShop\t2026-10-13T08:00:00\tINBOX\tiCloud\n"
            "\n"
            "e@x\tRechnung\tShop\t2026-10-12T07:00:00\n");
        const MailScanRun::Listing listing = MailScanRun::readList(answer, scanner);
        // Counted are a, erledigt, b, c, d and e. The short line and the empty one drop out. A
        // mail already filed still counts as checked, and e has no account, so the numbers by
        // account add up to 2 + 1 + 2 = 5 and not to 6.
        QCOMPARE(listing.mails, 6);
        QCOMPARE(listing.perAccount, (QHash<QString, int>{{"Gmail", 2}, {"Firma", 1}, {"iCloud", 2}}));
        QStringList ids;
        QStringList rules;
        for (const MailScanRun::Candidate& candidate : listing.candidates) {
            ids.append(candidate.messageID);
            rules.append(candidate.rule.name);
        }
        // c and d have the same subject, which matches no rule. c is taken because it lies in the
        // receipt folder, compared without case, while d lies in the inbox and is left out. The
        // filed mail is missing because its id is in done().
        QCOMPARE(ids, (QStringList{"a@x", "b@x", "c@x", "e@x"}));
        // The earlier rule wins, a disabled one never matches, the receipt folder takes
        // the first enabled rule for invoices.
        QCOMPARE(rules, (QStringList{"Erste", "Zweite", "Erste", "Erste"}));
        QCOMPARE(listing.candidates.at(0).date, QDateTime(QDate(2026, 10, 14), QTime(9, 30)));
        QCOMPARE(listing.candidates.at(0).date.timeSpec(), Qt::LocalTime);
        // "14.10.2026" is not in the form the other lines use, so the mail gets the current time
        // and is not dropped. The 60 seconds leave room for a slow run.
        QVERIFY(qAbs(listing.candidates.at(1).date.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(listing.candidates.at(3).account, QString());

        // The accounts are sorted by name, since a hash has no fixed order. The number of receipts
        // is the one passed in, here 3, and does not come from the four candidates. The last
        // argument adds the closing part, which is missing in the second summary.
        QCOMPARE(MailScanRun::summary(listing, 3, true),
                 QStringLiteral("6 Mails geprüft (Firma 1, Gmail 2, iCloud 2) · 3 Belege gefunden · bereits abgelegte "
                                "werden übersprungen"));
        QCOMPARE(MailScanRun::summary(MailScanRun::Listing{}, 0, false), QStringLiteral("0 Mails geprüft · 0 Belege gefunden"));

        // Without an enabled rule for invoices the receipt folder takes nothing.
        scanner.setRules({disabled, second});
        ids.clear();
        for (const MailScanRun::Candidate& candidate : MailScanRun::readList(answer, scanner).candidates)
            ids.append(candidate.messageID);
        // a and e now fall to the second rule, which lists Rechnung as well. c is gone, because
        // the one enabled rule left is for payments and the receipt folder asks for an invoice
        // rule.
        QCOMPARE(ids, (QStringList{"a@x", "b@x", "e@x"}));
    }

    void readingAttachments()
    {
        // Each file name ends with a slash. A file name cannot contain one, so splitting there
        // does not cut a name apart.
        const QHash<QString, QStringList> table = MailScanRun::readAttachments(QStringLiteral(
            "a@x\tRechnung.pdf/AGB.pdf/logo.png/\n"
            "b@x\t\n"
            "c\n"
            "d@x\tFoto.jpg/image001.png/\textra\n"
            "a@x\tNeu.pdf/\n"));
        // The last line for a@x replaces the first one. The two lists are not merged.
        QCOMPARE(table.value(QStringLiteral("a@x")), QStringList{QStringLiteral("Neu.pdf")});
        // b@x is present with an empty list, while c has no tab and gets no entry. The table thus
        // keeps a mail without usable attachments apart from one about which nothing was said.
        QVERIFY(table.contains(QStringLiteral("b@x")));
        QVERIFY(table.value(QStringLiteral("b@x")).isEmpty());
        QVERIFY(!table.contains(QStringLiteral("c")));
        // image001.png is filtered out while Foto.jpg stays, and the field after the second tab is
        // ignored.
        QCOMPARE(table.value(QStringLiteral("d@x")), QStringList{QStringLiteral("Foto.jpg")});
    }

    // --- Overview ---

    void overviewRows_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("row");
        // The plain case shows the order of the columns, which has to agree with that of
        // MailOverview::header(): date, kind, company, amount, file, subject, sender. Each field
        // is put in quotes, whether it needs them or not.
        QTest::newRow("schlicht") << QStringLiteral("Stadtwerke") << QStringLiteral("84,20 €")
                                  << QStringLiteral("Ihre Rechnung") << QStringLiteral("Stadtwerke <r@sw.de>")
                                  << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"Stadtwerke\";\"84,20 €\";"
                                                    "\"Rechnungen/2026/a.pdf\";\"Ihre Rechnung\";\"Stadtwerke <r@sw.de>\"");
        // A double quote within a field becomes a single one, so in a row written here a double
        // quote marks the start or the end of a field. The semicolons can stay, because they stand
        // inside quotes.
        QTest::newRow("Anführungszeichen und Semikolon")
            << QStringLiteral("A;B") << QStringLiteral("84,20 €") << QStringLiteral("Ihr \"Abo\"; Oktober")
            << QStringLiteral("\"Shop\" <s@x.de>")
            << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"A;B\";\"84,20 €\";\"Rechnungen/2026/a.pdf\";"
                              "\"Ihr 'Abo'; Oktober\";\"'Shop' <s@x.de>\"");
        // A field that begins with =, + or @ gets an apostrophe in front, and so does one that
        // begins with a minus (next row). A spreadsheet would otherwise take such a text for a
        // formula and evaluate it.
        QTest::newRow("Formeln") << QStringLiteral("=HYPERLINK(1)") << QStringLiteral("84,20 €")
                                 << QStringLiteral("+49 Rechnung") << QStringLiteral("@shop")
                                 << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"'=HYPERLINK(1)\";\"84,20 €\";"
                                                   "\"Rechnungen/2026/a.pdf\";\"'+49 Rechnung\";\"'@shop\"");
        QTest::newRow("Minus") << QStringLiteral("-Shop") << QStringLiteral("84,20 €") << QStringLiteral("x")
                               << QStringLiteral("y")
                               << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"'-Shop\";\"84,20 €\";"
                                                 "\"Rechnungen/2026/a.pdf\";\"x\";\"y\"");
        // The amount comes from the model's reading of an outside PDF.
        QTest::newRow("Betrag als Formel") << QStringLiteral("Shop") << QStringLiteral("=1+1") << QStringLiteral("x")
                                           << QStringLiteral("y")
                                           << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"Shop\";\"'=1+1\";"
                                                             "\"Rechnungen/2026/a.pdf\";\"x\";\"y\"");
        // What the answer "Shop | =HYPERLINK(\"http://x.de/1\") | 2026-10-14" leaves of it.
        QTest::newRow("Betrag als Verweis") << QStringLiteral("Shop") << QStringLiteral("=HYPERLINK(\"http")
                                            << QStringLiteral("x") << QStringLiteral("y")
                                            << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"Shop\";"
                                                              "\"'=HYPERLINK('http\";"
                                                              "\"Rechnungen/2026/a.pdf\";\"x\";\"y\"");
        // The rule makes no exception for a real negative amount: -12,50 € gets the apostrophe
        // too.
        QTest::newRow("Gutschrift mit Minus") << QStringLiteral("Shop") << QStringLiteral("-12,50 €")
                                              << QStringLiteral("x") << QStringLiteral("y")
                                              << QStringLiteral("\"2026-10-14\";\"Rechnung\";\"Shop\";\"'-12,50 €\";"
                                                                "\"Rechnungen/2026/a.pdf\";\"x\";\"y\"");
    }
    void overviewRows()
    {
        QFETCH(QString, company);
        QFETCH(QString, amount);
        QFETCH(QString, subject);
        QFETCH(QString, sender);
        QFETCH(QString, row);
        // The row comes without a line break. append() adds the one that suits the file.
        QCOMPARE(MailOverview::row(QDate(2026, 10, 14), MailDocKind::rechnung, company, amount,
                                   QStringLiteral("Rechnungen/2026/a.pdf"), subject, sender),
                 row);
    }

    void overviewFile()
    {
        // The 49 bytes are 3 for the byte-order mark, 39 for the seven names, 6 for the semicolons
        // between them and 1 for the line break.
        QCOMPARE(MailOverview::header().size(), 49);
        // The literal is split after the mark because a hex escape takes in the hex digits that
        // follow it, and the D of Datum is one.
        QCOMPARE(MailOverview::header(), QByteArray("\xEF\xBB\xBF" "Datum;Art;Firma;Betrag;Datei;Betreff;Absender\n"));
        // The file is noted relative to the folder given as the second argument and without a
        // leading slash. The entry stays right when that folder is moved as a whole.
        QCOMPARE(MailOverview::fileField(QStringLiteral("/a/b/Rechnungen/2026/x.pdf"), QStringLiteral("/a/b")),
                 QStringLiteral("Rechnungen/2026/x.pdf"));
        QCOMPARE(MailOverview::fileField(QStringLiteral("/eigen/x.pdf"), QStringLiteral("/eigen")),
                 QStringLiteral("x.pdf"));

        const QString folder = TestSupport::makeFolder(QStringLiteral("uebersicht"));
        const QString fresh = folder + QStringLiteral("/neu.csv");
        // The file does not exist yet, so append() writes the mark and the header before the rows.
        // The second call finds them there and adds its row alone.
        QVERIFY(MailOverview::append(fresh, {QStringLiteral("\"1\""), QStringLiteral("\"2\"")}));
        QCOMPARE(TestSupport::readFile(fresh), MailOverview::header() + "\"1\"\n\"2\"\n");
        QVERIFY(MailOverview::append(fresh, {QStringLiteral("\"3\"")}));
        QCOMPARE(TestSupport::readFile(fresh), MailOverview::header() + "\"1\"\n\"2\"\n\"3\"\n");

        // Bytes that are no UTF-8 stay, the new line is written in their encoding, and a
        // missing final line break comes first.
        const QString latin1 = TestSupport::writeFile(folder + QStringLiteral("/alt.csv"), "Datum;Firma\n\"M\xFC" "ller\"");
        // The byte 0xFC followed by ASCII letters is not valid UTF-8, so the file is treated as a
        // one-byte encoding and the new Ä becomes the single byte 0xC4.
        QVERIFY(MailOverview::append(latin1, {QStringLiteral("\"Ä\"")}));
        QCOMPARE(TestSupport::readFile(latin1), QByteArray("Datum;Firma\n\"M\xFC" "ller\"\n\"\xC4\"\n"));

        // The parent folder does not exist. append() reports a failure and does not create the
        // folder.
        const Expected<void> missing =
            MailOverview::append(folder + QStringLiteral("/fehlt/x.csv"), {QStringLiteral("x")});
        QVERIFY(!missing);
        // Hidden files are listed as well, so a temporary file left over from one of the calls
        // would be noticed here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("alt.csv"), QStringLiteral("neu.csv")}));
    }

    // An overview a spreadsheet saved back keeps its form when a filing adds a row: its
    // encoding (Windows-1252, UTF-8 with or without byte-order mark, UTF-16 of either
    // byte order with or without the mark), its line breaks and its separator, so the
    // file never holds two encodings; a row that Windows-1252 cannot hold, and UTF-16
    // that is cut short or holds rows in another encoding, turn the whole file into
    // UTF-8 with the mark. Every row reads right.
    void overviewKeepsItsForm_data()
    {
        // The columns are the bytes of the file before, the company of the row to add, and the
        // bytes expected afterwards. The company decides whether the row fits the file's encoding.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QByteArray>("after");
        const QByteArray header = "Datum;Art;Firma;Betrag;Datei;Betreff;Absender";
        // "München" and "12,00 €" in Windows-1252 ("ü" 0xFC, "€" 0x80) and in UTF-8.
        const QByteArray oldRow1252 = "2026-09-01;Rechnung;M\xFCnchner Verkehr;12,00 \x80;Rechnungen/2026/a.pdf;Abo;v@mvg.de";
        const QByteArray oldRowUtf8 = "2026-09-01;Rechnung;M\xC3\xBCnchner Verkehr;12,00 \xE2\x82\xAC;Rechnungen/2026/a.pdf;Abo;v@mvg.de";
        // %1 takes the company and %2 the euro sign, both as bytes in the encoding the row is to
        // have. The rest of the row is ASCII and the same in UTF-8 and Windows-1252.
        const QByteArray fields = "\"2026-10-14\";\"Rechnung\";\"%1\";\"3,20 %2\";\"Rechnungen/2026/b.pdf\";\"Kaffee\";\"c@cafe.de\"";
        // Another separator replaces every semicolon of the finished row, so the companies passed
        // in must not contain one.
        const auto row = [&fields](const QByteArray& company, const QByteArray& euro, char separator = ';') {
            QByteArray made = fields;
            made.replace("%1", company).replace("%2", euro);
            return separator == ';' ? made : made.replace(';', separator);
        };
        // The "é", "Ü" and "€" of the new row are expected as the single bytes 0xE9, 0xDC and
        // 0x80. The literal is split after \xDC, since the b that follows would be read as part of
        // the hex escape.
        QTest::newRow("Windows-1252, CR LF")
            << header + "\r\n" + oldRow1252 + "\r\n" << QStringLiteral("Café Übel")
            << header + "\r\n" + oldRow1252 + "\r\n" + row("Caf\xE9 \xDC" "bel", "\x80") + "\r\n";
        // The old last row first gets the line break it lacks, in the style of the line above.
        // Otherwise the new row would be glued to it.
        QTest::newRow("Windows-1252, letzte Zeile ohne Umbruch")
            << header + "\n" + oldRow1252 << QStringLiteral("Café Übel")
            << header + "\n" + oldRow1252 + "\n" + row("Caf\xE9 \xDC" "bel", "\x80") + "\n";
        QTest::newRow("UTF-8 mit Byte-Order-Mark")
            << "\xEF\xBB\xBF" + header + "\n" + oldRowUtf8 + "\n" << QStringLiteral("Café Übel")
            << "\xEF\xBB\xBF" + header + "\n" + oldRowUtf8 + "\n" + row("Caf\xC3\xA9 \xC3\x9C" "bel", "\xE2\x82\xAC") + "\n";
        // The separator here is the comma, so "12,00 €" is in quotes in the old row. The new row
        // is quoted throughout and can use the comma without further care. No mark is added, as
        // the file had none.
        QTest::newRow("UTF-8 ohne Byte-Order-Mark, Komma, CR LF")
            << QByteArray(header).replace(';', ',') + "\r\n2026-09-01,Rechnung,\"M\xC3\xBCnchner Verkehr\",\"12,00 \xE2\x82\xAC\","
                   "Rechnungen/2026/a.pdf,Abo,v@mvg.de\r\n"
            << QStringLiteral("Café Übel")
            << QByteArray(header).replace(';', ',') + "\r\n2026-09-01,Rechnung,\"M\xC3\xBCnchner Verkehr\",\"12,00 \xE2\x82\xAC\","
                   "Rechnungen/2026/a.pdf,Abo,v@mvg.de\r\n"
                   + row("Caf\xC3\xA9 \xC3\x9C" "bel", "\xE2\x82\xAC", ',') + "\r\n";
        // The new row is separated by tabs like the rows above it, and keeps its quotes.
        QTest::newRow("Windows-1252, Tabulator")
            << QByteArray(header).replace(';', '\t') + "\n" + QByteArray(oldRow1252).replace(';', '\t') + "\n"
            << QStringLiteral("Café Übel")
            << QByteArray(header).replace(';', '\t') + "\n" + QByteArray(oldRow1252).replace(';', '\t') + "\n"
                   + row("Caf\xE9 \xDC" "bel", "\x80", '\t') + "\n";
        // What earlier versions left: a row in UTF-8 below the spreadsheet's rows.
        QTest::newRow("Windows-1252 mit einer Zeile in UTF-8")
            << header + "\r\n" + oldRow1252 + "\r\n" + row("Caf\xC3\xA9", "\xE2\x82\xAC") + "\r\n"
            << QStringLiteral("Café Übel")
            << header + "\r\n" + oldRow1252 + "\r\n" + row("Caf\xE9", "\x80") + "\r\n"
                   + row("Caf\xE9 \xDC" "bel", "\x80") + "\r\n";
        // "Ł" and "ź" do not exist in Windows-1252. The old row is therefore converted too: its
        // 0xFC becomes C3 BC and its 0x80 becomes E2 82 AC. The mark goes in front, and the CR LF
        // stays.
        QTest::newRow("Windows-1252, Zeichen, die es nicht hat")
            << header + "\r\n" + oldRow1252 + "\r\n" << QStringLiteral("Kawiarnia Łódź")
            << "\xEF\xBB\xBF" + header + "\r\n" + oldRowUtf8 + "\r\n" + row("Kawiarnia \xC5\x81\xC3\xB3" "d\xC5\xBA", "\xE2\x82\xAC")
                   + "\r\n";
        // "Unicode text" as spreadsheets save it: UTF-16 with the byte-order mark, tabs, CR LF.
        const auto utf16 = [](QStringConverter::Encoding order, const QByteArray& utf8) -> QByteArray {
            // QStringEncoder writes no byte-order mark unless it is asked to. The rows that are to
            // have one put its two bytes in front themselves.
            return QStringEncoder(order).encode(QString::fromUtf8(utf8));
        };
        const QByteArray unicodeText = QByteArray(header).replace(';', '\t') + "\r\n"
                                       + QByteArray(oldRowUtf8).replace(';', '\t') + "\r\n";
        const QByteArray lodz = "Kawiarnia \xC5\x81\xC3\xB3" "d\xC5\xBA";
        // UTF-16 can hold the "Ł" and "ź" that forced the Windows-1252 file into UTF-8, so this
        // file keeps its encoding with the same company.
        QTest::newRow("UTF-16 LE mit Byte-Order-Mark, Tabulator, CR LF")
            << "\xFF\xFE" + utf16(QStringConverter::Utf16LE, unicodeText) << QStringLiteral("Kawiarnia Łódź")
            << "\xFF\xFE" + utf16(QStringConverter::Utf16LE, unicodeText + row(lodz, "\xE2\x82\xAC", '\t') + "\r\n");
        QTest::newRow("UTF-16 BE mit Byte-Order-Mark")
            << "\xFE\xFF" + utf16(QStringConverter::Utf16BE, header + "\n" + oldRowUtf8 + "\n")
            << QStringLiteral("Café Übel")
            << "\xFE\xFF"
                   + utf16(QStringConverter::Utf16BE, header + "\n" + oldRowUtf8 + "\n"
                                                          + row("Caf\xC3\xA9 \xC3\x9C" "bel", "\xE2\x82\xAC") + "\n");
        // Nothing but the NUL bytes beside the ASCII characters gives the encoding away here. The
        // file is written back without a mark, as it was found.
        QTest::newRow("UTF-16 LE ohne Byte-Order-Mark")
            << utf16(QStringConverter::Utf16LE, unicodeText) << QStringLiteral("Café Übel")
            << utf16(QStringConverter::Utf16LE,
                     unicodeText + row("Caf\xC3\xA9 \xC3\x9C" "bel", "\xE2\x82\xAC", '\t') + "\r\n");
        // What earlier versions left: a row in Windows-1252 after the last line break,
        // which makes the byte count odd.
        QTest::newRow("UTF-16 mit einer Zeile in Windows-1252")
            << "\xFF\xFE" + utf16(QStringConverter::Utf16LE, unicodeText) + "\n"
                   + row("Caf\xE9 \xDC" "bel", "\x80", '\t') + "\n"
            << QStringLiteral("Kawiarnia Łódź")
            << "\xEF\xBB\xBF" + unicodeText + "\n" + row("Caf\xC3\xA9 \xC3\x9C" "bel", "\xE2\x82\xAC", '\t') + "\n"
                   + row(lodz, "\xE2\x82\xAC", '\t') + "\r\n";
        // Cut short inside the last character: a replacement character stands for it.
        QTest::newRow("UTF-16, abgeschnitten")
            << QByteArray("\xFF\xFE" + utf16(QStringConverter::Utf16LE, unicodeText.chopped(2))).chopped(1)
            << QStringLiteral("Café Übel")
            << "\xEF\xBB\xBF" + unicodeText.chopped(3) + "\xEF\xBF\xBD\r\n"
                   + row("Caf\xC3\xA9 \xC3\x9C" "bel", "\xE2\x82\xAC", '\t') + "\r\n";
    }

    // Checks one file in four ways: byte by byte, through MailOverview::records(), through
    // mention(), and through Qt's own decoders, which stand for another program.
    void overviewKeepsItsForm()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, company);
        QFETCH(QByteArray, after);
        const QString path = TestSupport::writeFile(
            TestSupport::makeFolder(QStringLiteral("form")) + QStringLiteral("/Belege-Übersicht.csv"), before);
        const QString added = MailOverview::row(QDate(2026, 10, 14), MailDocKind::rechnung, company,
                                                QStringLiteral("3,20 €"), QStringLiteral("Rechnungen/2026/b.pdf"),
                                                QStringLiteral("Kaffee"), QStringLiteral("c@cafe.de"));
        QVERIFY(MailOverview::append(path, {added}));
        const QByteArray written = TestSupport::readFile(path);
        // Compares the whole file, so a change to an old row, a second mark or a different line
        // break is noticed as well as a wrong new row.
        QCOMPARE(written, after);

        // Empty lines hold no record.
        const QList<QStringList> records = MailOverview::records(written);
        // A record ends with one line feed here, and in the UTF-16 files too the byte 0x0A occurs
        // once for each. The row with mixed encodings has an empty line, which shows as two line
        // feeds in a row and is taken off.
        QCOMPARE(records.size(), after.count('\n') - after.count("\n\n"));
        QCOMPARE(records.first(), (QStringList{QStringLiteral("Datum"), QStringLiteral("Art"), QStringLiteral("Firma"),
                                               QStringLiteral("Betrag"), QStringLiteral("Datei"),
                                               QStringLiteral("Betreff"), QStringLiteral("Absender")}));
        // The same text is expected whatever the file held: 0xFC in Windows-1252, C3 BC in UTF-8
        // and a two-byte unit in UTF-16 all have to come out as "ü".
        QCOMPARE(records.at(1).value(2), QStringLiteral("Münchner Verkehr"));
        QCOMPARE(records.at(1).value(3), QStringLiteral("12,00 €"));
        QCOMPARE(records.last(), (QStringList{QStringLiteral("2026-10-14"), QStringLiteral("Rechnung"), company,
                                              QStringLiteral("3,20 €"), QStringLiteral("Rechnungen/2026/b.pdf"),
                                              QStringLiteral("Kaffee"), QStringLiteral("c@cafe.de")}));
        // The row is found again as the filed file's own.
        QCOMPARE(int(MailOverview::mention(path, added)), int(MailOverview::Mention::line));

        // Another program reads the file right too: by its byte-order mark (or, without
        // one, by the NUL bytes beside the first letter), else as UTF-8 where it is that,
        // else as Windows-1252. No NUL byte is read from a file in UTF-8 or Windows-1252.
        const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(written, u'D');
        QStringDecoder utf8(QStringConverter::Utf8);
        // hasError() speaks about the decoding done so far, so this line has to come before the
        // check below. For a file with a mark the text is then replaced.
        QString text = utf8.decode(written);
        if (marked)
            text = QStringDecoder(*marked).decode(written);
        else if (utf8.hasError())
            text = QStringDecoder("Windows-1252").decode(written);
        QVERIFY(text.contains(QStringLiteral("Münchner Verkehr")));
        QVERIFY(text.contains(QStringLiteral("12,00 €")));
        QVERIFY(text.contains(company));
        // A NUL in the decoded text would mean that bytes of UTF-16 were read as another encoding,
        // that is, that the file holds two.
        QVERIFY(!text.contains(QChar(0)));
        // In UTF-16 NUL bytes belong to the ASCII characters, so the raw bytes are searched just
        // in the other cases.
        if (!marked || *marked == QStringConverter::Utf8)
            QVERIFY(!written.contains('\0'));
    }

    // The overview as a spreadsheet saves it back: quotes only where a field needs them,
    // doubled quotes, line breaks inside quoted fields, CR LF; and as the program writes it.
    void overviewRecords_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QStringList>>("records");
        const QStringList header{QStringLiteral("Datum"), QStringLiteral("Art"), QStringLiteral("Firma"),
                                 QStringLiteral("Betrag"), QStringLiteral("Datei"), QStringLiteral("Betreff"),
                                 QStringLiteral("Absender")};
        const QStringList strom{QStringLiteral("2026-10-14"), QStringLiteral("Rechnung"),
                                QStringLiteral("Stadtwerke"), QStringLiteral("84,20 €"),
                                QStringLiteral("Rechnungen/2026/a.pdf"), QStringLiteral("Ihre Rechnung"),
                                QStringLiteral("Stadtwerke <r@sw.de>")};
        // What header() and row() write has to come back as the plain values, without the mark and
        // the quotes.
        QTest::newRow("wie das Programm schreibt")
            << MailOverview::header()
                   + MailOverview::row(QDate(2026, 10, 14), MailDocKind::rechnung, strom.at(2), strom.at(3),
                                       strom.at(4), strom.at(5), strom.at(6))
                         .toUtf8()
                   + '\n'
            << QList<QStringList>{header, strom};
        QTest::newRow("ohne Anführungszeichen, CR LF")
            << QByteArray("Datum;Art;Firma;Betrag;Datei;Betreff;Absender\r\n"
                          "2026-10-14;Rechnung;Stadtwerke;84,20 \xE2\x82\xAC;Rechnungen/2026/a.pdf;Ihre Rechnung;"
                          "Stadtwerke <r@sw.de>\r\n")
            << QList<QStringList>{header, strom};
        // Inside a quoted field a doubled quote stands for a single one. Two separators in a row
        // give an empty field, here the amount, so the columns behind it do not shift.
        QTest::newRow("Anführungszeichen nur wo nötig")
            << QByteArray("2026-10-14;Rechnung;\"A;B\";;Rechnungen/2026/b.pdf;\"Ihr \"\"Abo\"\"\";x\n")
            << QList<QStringList>{{QStringLiteral("2026-10-14"), QStringLiteral("Rechnung"), QStringLiteral("A;B"),
                                   QString(), QStringLiteral("Rechnungen/2026/b.pdf"), QStringLiteral("Ihr \"Abo\""),
                                   QStringLiteral("x")}};
        // A line break inside quotes belongs to the field and is kept as CR LF. The empty line
        // between the two records gives no record of its own, and the last row counts although no
        // line break ends it.
        QTest::newRow("Zeilenumbruch im Feld, letzte Zeile ohne Umbruch")
            << QByteArray("2026-10-14;Rechnung;Shop;;\"Rechnungen/2026/c.pdf\";\"Zeile 1\r\nZeile 2\";x\r\n\r\n"
                          "2026-10-15;Rechnung;Shop;;Rechnungen/2026/d.pdf;y;z")
            << QList<QStringList>{{QStringLiteral("2026-10-14"), QStringLiteral("Rechnung"), QStringLiteral("Shop"),
                                   QString(), QStringLiteral("Rechnungen/2026/c.pdf"),
                                   QStringLiteral("Zeile 1\r\nZeile 2"), QStringLiteral("x")},
                                  {QStringLiteral("2026-10-15"), QStringLiteral("Rechnung"), QStringLiteral("Shop"),
                                   QString(), QStringLiteral("Rechnungen/2026/d.pdf"), QStringLiteral("y"),
                                   QStringLiteral("z")}};
        // Saved as Windows-1252 ("–" 0x96, "ü" 0xFC), a row the program added since in UTF-8.
        QTest::newRow("Windows-1252 und UTF-8")
            << QByteArray("2026-10-14;Rechnung;M\xFCller;;Rechnungen/2026/M\xFCller \x96 a.pdf;x;y\n"
                          "\"2026-10-15\";\"Rechnung\";\"M\xC3\xBCller\";\"\";\"b.pdf\";\"x\";\"y\"\n")
            << QList<QStringList>{{QStringLiteral("2026-10-14"), QStringLiteral("Rechnung"), QStringLiteral("Müller"),
                                   QString(), QStringLiteral("Rechnungen/2026/Müller – a.pdf"), QStringLiteral("x"),
                                   QStringLiteral("y")},
                                  {QStringLiteral("2026-10-15"), QStringLiteral("Rechnung"), QStringLiteral("Müller"),
                                   QString(), QStringLiteral("b.pdf"), QStringLiteral("x"), QStringLiteral("y")}};
        // No content gives no record, and not one record with an empty field.
        QTest::newRow("leer") << QByteArray() << QList<QStringList>{};
    }

    void overviewRecords()
    {
        QFETCH(QByteArray, content);
        // QTEST fetches the expected value from the column "records" of the current row itself.
        QTEST(MailOverview::records(content), "records");
    }

    // Whether the overview names a filed file, read from the file as the program wrote
    // it and as a spreadsheet saved it back.
    void overviewMentions_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mention");
        // overviewMentions() builds the same row once more to search for it. The two have to stay
        // equal, or the rows that expect Mention::line lose their meaning.
        const QString own = MailOverview::row(QDate(2026, 10, 14), MailDocKind::rechnung, QStringLiteral("A;B"),
                                              QStringLiteral("84,20 €"), QStringLiteral("Rechnungen/2026/a.pdf"),
                                              QStringLiteral("Ihre Rechnung"), QStringLiteral("A <r@a.de>"));
        QTest::newRow("die eigene Zeile") << MailOverview::header() + own.toUtf8() + '\n'
                                          << int(MailOverview::Mention::line);
        // The spreadsheet has dropped the quotes that were not needed and changed the line breaks.
        // The row is still recognised as the same, so the fields are compared and not the bytes of
        // the line.
        QTest::newRow("die eigene Zeile, aus der Tabellenkalkulation")
            << QByteArray("Datum;Art;Firma;Betrag;Datei;Betreff;Absender\r\n"
                          "2026-10-14;Rechnung;\"A;B\";84,20 \xE2\x82\xAC;Rechnungen/2026/a.pdf;Ihre Rechnung;"
                          "A <r@a.de>\r\n")
            << int(MailOverview::Mention::line);
        // Date, company, amount and file agree but the sender differs. The file is named in the
        // overview, yet by the row of another mail, which is why the answer is neither line nor
        // none.
        QTest::newRow("die Datei in der Zeile einer anderen Mail, aus der Tabellenkalkulation")
            << QByteArray("Datum;Art;Firma;Betrag;Datei;Betreff;Absender\r\n"
                          "2026-10-14;Rechnung;\"A;B\";84,20 \xE2\x82\xAC;Rechnungen/2026/a.pdf;Ihre Rechnung;"
                          "A <service@a.de>\r\n")
            << int(MailOverview::Mention::other);
        QTest::newRow("andere Dateien") << QByteArray("2026-10-14;Rechnung;A;;Rechnungen/2026/b.pdf;x;y\r\n")
                                        << int(MailOverview::Mention::none);
        // The path that is looked for stands in the subject column here. What counts is the column
        // for the file, and that one names b.pdf.
        QTest::newRow("Dateiname nur im Betreff")
            << QByteArray("2026-10-14;Rechnung;A;;Rechnungen/2026/b.pdf;Rechnungen/2026/a.pdf;y\n")
            << int(MailOverview::Mention::none);
    }

    void overviewMentions()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mention);
        const QString path = TestSupport::writeFile(
            TestSupport::makeFolder(QStringLiteral("erwaehnt")) + QStringLiteral("/Belege-Übersicht.csv"), content);
        const QString own = MailOverview::row(QDate(2026, 10, 14), MailDocKind::rechnung, QStringLiteral("A;B"),
                                              QStringLiteral("84,20 €"), QStringLiteral("Rechnungen/2026/a.pdf"),
                                              QStringLiteral("Ihre Rechnung"), QStringLiteral("A <r@a.de>"));
        QCOMPARE(int(MailOverview::mention(path, own)), mention);
    }

    // Something planted at the overview's name is neither followed nor waited on: the
    // row is refused with a clear reason, the planted thing and what a link points to
    // stay as they were, and no text of another file reaches an overview.
    void hostileOverviewTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Link auf eine fremde Datei") << "link";
        QTest::newRow("Link ins Leere") << "dangling";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("Ordner") << "folder";
    }

    void hostileOverviewTargets()
    {
        QFETCH(QString, kind);
        const QString folder = TestSupport::makeFolder(QStringLiteral("feindlich-") + kind);
        const QString overview = folder + QStringLiteral("/Belege-Übersicht.csv");
        const QString secret = TestSupport::writeFile(folder + QStringLiteral("/geheim.txt"), "Kennwort: 1234\n");
        // symlink(), mkfifo() and open() take bytes, so the name with its umlaut has to be brought
        // into the encoding of file names first.
        const QByteArray path = QFile::encodeName(overview);
        if (kind == u"link")
            QCOMPARE(::symlink(QFile::encodeName(secret).constData(), path.constData()), 0);
        else if (kind == u"dangling")
            QCOMPARE(::symlink("fehlt.csv", path.constData()), 0);
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(overview));

        // On a worker: a reader that waits on the FIFO would hold the test for ever.
        QFuture<Expected<void>> appended = QtConcurrent::run(
            [overview] { return MailOverview::append(overview, {QStringLiteral("\"2026-10-14\";\"Rechnung\"")}); });
        // qWaitFor() keeps processing events and returns as soon as the worker is done. The 60
        // seconds are used up just when append() hangs.
        const bool answered = QTest::qWaitFor([&appended] { return appended.isFinished(); }, 60000);
        if (!answered) {
            // Lets a reader stuck on the FIFO go before the test fails.
            const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            // Opening the FIFO for writing wakes a reader that waits in open(), and closing it
            // gives that reader an end of file. Because of O_NONBLOCK the open fails at once when
            // nobody reads, hence the check.
            if (writer >= 0)
                ::close(writer);
            // The worker is waited for even when the test is going to fail, so that it does not go
            // on running beside the next row.
            appended.waitForFinished();
        }
        QVERIFY2(answered, "the overview waited on what lies at its name");
        const Expected<void> result = appended.result();
        QVERIFY(!result);
        QCOMPARE(result.errorText(),
                 QStringLiteral("„Belege-Übersicht.csv“ ist keine gewöhnliche Datei – die Übersicht bleibt unverändert."));
        QCOMPARE(TestSupport::readFile(secret), QByteArray("Kennwort: 1234\n"));
        const QFileInfo planted(overview);
        // isSymLink() looks at the link itself. A link that had been replaced by a regular file
        // would be noticed here.
        QCOMPARE(planted.isSymLink(), kind == u"link" || kind == u"dangling");
        // This is the name the dangling link points to. Writing through the link would have
        // created the file.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/fehlt.csv")));
        // QDir::System is needed for the FIFO and the dangling link, which QDir::Files alone
        // leaves out. Exactly two names show that no temporary file was left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Belege-Übersicht.csv"), QStringLiteral("geheim.txt")}));
    }

    // --- Hiding ---

    void hideAndForget()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        // stromHit() gives each hit an id of its own but the same message id. The other two get
        // different message ids, because previews and the list of filed mails go by the message
        // id, while hide() goes by the id.
        const MailHit first = stromHit();
        MailHit second = stromHit();
        second.messageID = QStringLiteral("zweite@x.de");
        MailHit third = stromHit();
        third.messageID = QStringLiteral("dritte@x.de");
        scanner.setHits({first, second, third});
        scanner.setChosen({first.id, third.id});
        // The first hit's files lie in its own preview folder, the second's in a folder
        // elsewhere (as the demo's samples do), the third's list is empty.
        const QString own = MailScanner::previewFolder(first.messageID);
        // The folder is named by a hash and not by the message id itself, so characters of the id
        // do not become part of a path.
        QCOMPARE(own, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                          + QStringLiteral("/Orvalis-Belege-Vorschau/") + RecipeBook::shortHash(first.messageID));
        const QString ownFile = TestSupport::writeFile(own + QStringLiteral("/Rechnung.pdf"), "%PDF");
        const QString elsewhere = TestSupport::makeFolder(QStringLiteral("beispiele"));
        const QString foreignFile = TestSupport::writeFile(elsewhere + QStringLiteral("/Beleg.pdf"), "%PDF");
        scanner.setPreviews({{first.messageID, {ownFile}}, {second.messageID, {foreignFile}}, {third.messageID, {}}});

        // The last id belongs to no hit. It still counts in the status, which says 4, while done()
        // receives the three message ids of the hits that were found.
        scanner.hide({first.id, second.id, third.id, QUuid::createUuid()});
        QVERIFY(scanner.hits().isEmpty());
        QVERIFY(scanner.chosen().isEmpty());
        QVERIFY(scanner.previews().isEmpty());
        // Hiding deletes the hit's own preview folder with its contents. The file of the second
        // hit lies elsewhere and just drops out of the map, as it may belong to someone else.
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY(QFileInfo::exists(foreignFile));
        QCOMPARE(scanner.status(), QStringLiteral("4 ausgeblendet – werden nicht mehr angezeigt."));
        QCOMPARE(scanner.done(), (QSet<QString>{first.messageID, second.messageID, third.messageID}));
        QCOMPARE(reopened(*defaults)->stringList(MailScanner::doneKey).value_or(QStringList()).size(), 3);

        // Nothing matches: the key is stored all the same, the count is that of the ids.
        scanner.hide({QUuid::createUuid()});
        QCOMPARE(scanner.status(), QStringLiteral("1 ausgeblendet – werden nicht mehr angezeigt."));

        scanner.forgetDone();
        QVERIFY(scanner.done().isEmpty());
        // Looks at the file on disk: the key is removed as a whole, and no empty list remains.
        QVERIFY(!storedKeys(*defaults).contains(MailScanner::doneKey));
    }

    // --- Scan without mail ---

    void emptyChoiceAsksNoHelper()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        const QString marker = TestSupport::makeFolder(QStringLiteral("marke")) + QStringLiteral("/starts");
        // The helper leaves a file at the marker's path when it is started. That the marker is
        // absent at the end shows that no process was run, which the status alone could not prove.
        MailScanner::setMailProgram(MailFixture::failingHelper(marker, "Ablage \"Privat\" kaputt"));
        scanner.setSelectedBoxes(QSet<QString>());
        QFuture<void> scan = scanner.scan();
        // The future is finished on return, so a caller may wait for it without events being
        // processed.
        QVERIFY(scan.isFinished());
        QVERIFY(!scanner.running());
        QCOMPARE(scanner.status(), QStringLiteral("Keine Postfächer gewählt – unter „Regeln“ › „Postfächer“ auswählen."));
        QVERIFY(!QFileInfo::exists(marker));
        // cleanup() removes a folder in this class and does not touch the mail program. Without
        // this line later cases would start the failing helper.
        MailScanner::setMailProgram(QString());
    }

    void errorTexts()
    {
        // A plain message is wrapped, and its quotes, backslash and line break are escaped, so it
        // stays on one line in the status. A system error is passed on without wrapping, as the
        // second check shows.
        QCOMPARE(MailScanner::errorText(Error::message(QStringLiteral("a \"b\" \\ c\nd"))),
                 QStringLiteral("AgentError(message: \"a \\\"b\\\" \\\\ c\\nd\")"));
        QCOMPARE(MailScanner::errorText(Error::system(ENOENT)), Error::system(ENOENT).text);
    }

    // The agent's daily chain: its timed scan, then the receipt scan while the
    // scanner is on and set to daily. A helper that fails shows where the scan got.
    void dailyChain_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoDaily");
        QTest::newRow("an und täglich") << true << true;
        QTest::newRow("nicht täglich") << true << false;
        QTest::newRow("ausgeschaltet") << false << true;
    }
    void dailyChain()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, autoDaily);
        auto agentDefaults = freshDefaults();
        // Stored before the agent is built, so that the agent finds an interval of 0 when it
        // starts. The 24 hours are set further down, after the clock, the rules and the last run.
        agentDefaults->setValue(QStringLiteral("agentInterval"), 0);
        CleanupAgent agent(*agentDefaults);
        const QDateTime start(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
        QDateTime now = start;
        // The lambda holds a reference, so a later assignment to now moves the agent's clock
        // without another call.
        agent.setClock([&now] { return now; });
        // Without rules and duplicate folders the agent's own scan finds no work, and what remains
        // to be seen is whether the receipt scan follows.
        agent.setRules({});
        agent.setDuplicateFolders({});
        agent.setLastRun(start);
        agent.setIntervalHours(24);

        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        scanner.setAgent(&agent);
        scanner.setEnabled(enabled);
        scanner.setAutoDaily(autoDaily);
        const MailHit earlier = stromHit();
        scanner.setHits({earlier});
        const QString marker = TestSupport::makeFolder(QStringLiteral("marke")) + QStringLiteral("/starts");
        MailScanner::setMailProgram(MailFixture::failingHelper(marker, "Ablage \"Privat\" kaputt"));
        MailScanner::attachToAgentSchedule(agent, scanner);

        // 25 hours after the last run is past the interval of 24, so the handler called next finds
        // the scan due.
        now = start.addSecs(25 * 3600);
        QFuture<void> firing = agent.handleScheduleTimer();
        // Processes events while waiting. The chain may need them to go on, so a plain wait on
        // this thread could stand still.
        QTRY_VERIFY(firing.isFinished());
        // The agent's own run is recorded in all three rows, whether the receipt scan follows or
        // not.
        QCOMPARE(agent.lastRun(), std::optional<QDateTime>(now));
        // Both switches have to be on. The start then shows twice, in the marker file and in the
        // error in the status; in the other two rows the marker is absent and the status stays
        // empty.
        const bool scans = enabled && autoDaily;
        QCOMPARE(QFileInfo::exists(marker), scans);
        QCOMPARE(scanner.status(), scans ? unreadable : QString());
        // A failed list keeps the hits of the last scan.
        QCOMPARE(scanner.hits(), QList<MailHit>{earlier});
        QVERIFY(!scanner.running());
        MailScanner::setMailProgram(QString());
    }

    // The agent's schedule and its window rely on these: a scan while switched off or
    // running does nothing, and awaiting a scan finishes.
    void scanKeepsItsPromises()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QSignalSpy running(&scanner, &MailScanner::runningChanged);
        scanner.setEnabled(false);
        // A scanner that is switched off answers with a finished future and does not announce a
        // change of running, so code that waits for the scan goes straight on.
        QVERIFY(scanner.scan().isFinished());
        QCOMPARE(running.size(), 0);

        scanner.setEnabled(true);
        QFuture<void> scan = scanner.scan();
        // running() is true as soon as scan() returns, before events are processed. The second
        // call depends on that, since it is how it knows to do nothing.
        QVERIFY(scanner.running());
        QVERIFY(scanner.scan().isFinished()); // a second one while the first runs
        QTRY_VERIFY(scan.isFinished());
        QVERIFY(!scanner.running());
        // One change when the scan starts and one when it ends. The refused second call adds none.
        QCOMPARE(running.size(), 2);
        QCOMPARE(&MailScanner::shared(), &MailScanner::shared());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailScanner)
#include "tst_MailScanner.moc"
