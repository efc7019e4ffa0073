#include "core/KnownFolders.h"
#include "mail/MailScanner.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace {

std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings")) +
                                      QStringLiteral("/settings.json"));
}

// The store read again from its file, as the next start sees it.
std::unique_ptr<Defaults> reopened(Defaults& defaults)
{
    defaults.sync();
    return std::make_unique<Defaults>(defaults.filePath());
}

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
    defaults.sync();
    QFile file(defaults.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
    keys.sort();
    return keys;
}

MailRule rule(const QString& name, const QString& keywords)
{
    MailRule made;
    made.name = name;
    made.keywords = keywords;
    made.target = QStringLiteral("/eigenes/Ziel/{Jahr}");
    return made;
}

const QStringList builtInNames{"PayPal-Zahlungen", "Zahlungsbelege", "Rechnungen"};

} // namespace

class tst_MailScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QDir(KnownFolders::eigeneDateien()).removeRecursively(); }

    void firstStart()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QCOMPARE(namesOf(scanner.rules()), builtInNames);
        QCOMPARE(storedRules(*defaults), scanner.rules());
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
        QCOMPARE(MailScanner::list(MailScanner::defaultExclude()).size(), 8);
        QCOMPARE(rules.at(0).kind, MailDocKind::zahlung);
        QCOMPARE(rules.at(0).senders, QStringLiteral("paypal"));
        QVERIFY(rules.at(0).keywords.isEmpty());
        QCOMPARE(rules.at(1).kind, MailDocKind::zahlung);
        QCOMPARE(MailScanner::list(rules.at(1).keywords).size(), 14);
        QCOMPARE(rules.at(2).kind, MailDocKind::rechnung);
        QCOMPARE(MailScanner::list(rules.at(2).keywords).size(), 8);
        QVERIFY(rules.at(2).matches(QStringLiteral("Ihre Rechnung"), QStringLiteral("x")));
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
        if (eigeneDateien)
            QVERIFY(QDir().mkpath(KnownFolders::eigeneDateien()));
        const QString base = eigeneDateien ? KnownFolders::eigeneDateien() : KnownFolders::documents();
        QCOMPARE(MailScanner::base(), base);
        const QList<MailRule> rules = MailScanner::defaultRules();
        QCOMPARE(rules.at(0).target, base + QStringLiteral("/Zahlungsbelege/{Jahr}"));
        QCOMPARE(rules.at(1).target, base + QStringLiteral("/Zahlungsbelege/{Jahr}"));
        QCOMPARE(rules.at(2).target, base + QStringLiteral("/Rechnungen/{Jahr}"));

        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.privatePath(), base);
        QCOMPARE(scanner.businessPath(), base + QStringLiteral("/Geschäftlich"));
        QCOMPARE(scanner.folder(MailArea::privat), base);
        QCOMPARE(scanner.overview(MailArea::geschaeftlich), base + QStringLiteral("/Geschäftlich/Belege-Übersicht.csv"));
    }

    void changedSettingsSurviveARestart()
    {
        auto defaults = freshDefaults();
        QList<MailRule> rules;
        {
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
        QCOMPARE(scanner.rules(), rules);
    }

    // Every assignment is announced and stored, also of the value already held.
    void equalAssignmentsAreStoredAndAnnounced()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QSignalSpy stored(defaults.get(), &Defaults::valueChanged);
        QSignalSpy announced(&scanner, &MailScanner::daysChanged);
        scanner.setDays(scanner.days());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(defaults->integer(MailScanner::daysKey).value_or(-1), 90);

        QSignalSpy enabled(&scanner, &MailScanner::enabledChanged);
        scanner.setEnabled(true);
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(defaults->boolValue(MailScanner::enabledKey), true);

        QSignalSpy rules(&scanner, &MailScanner::rulesChanged);
        scanner.setRules(scanner.rules());
        QCOMPARE(rules.size(), 1);
        QVERIFY(scanner.setProperty("archiveMailbox", QStringLiteral("Archiv")));
        QCOMPARE(defaults->string(MailScanner::archiveMailboxKey), QStringLiteral("Archiv"));
    }

    void oneRuleReplacedById()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QSignalSpy changed(&scanner, &MailScanner::rulesChanged);
        MailRule edited = scanner.rules().at(1);
        edited.name = QStringLiteral("Zahlungen");
        edited.area = MailArea::geschaeftlich;
        QVERIFY(scanner.replaceRule(edited));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scanner.rules().at(1), edited);
        QCOMPARE(storedRules(*defaults).at(1), edited);

        const QList<MailRule> before = scanner.rules();
        QVERIFY(!scanner.replaceRule(rule(QStringLiteral("fremd"), QStringLiteral("x"))));
        QCOMPARE(scanner.rules(), before);
        QCOMPARE(changed.size(), 1);
    }

    void wrongTypesCountAsAbsent()
    {
        auto defaults = freshDefaults();
        defaults->setValue(MailScanner::daysKey, QStringLiteral("30"));
        defaults->setValue(MailScanner::enabledKey, 0);
        defaults->setValue(MailScanner::autoDailyKey, QStringLiteral("true"));
        defaults->setValue(MailScanner::archiveMailboxKey, 5);
        defaults->setValue(MailScanner::selectedBoxesKey, QVariantList{1, 2});
        defaults->setValue(MailScanner::doneKey, QStringLiteral("a@b"));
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
        const QJsonArray withUnknownKind{rule(QStringLiteral("Meine"), QStringLiteral("x")).toJson(), unknownKind};
        QJsonObject bracedId = rule(QStringLiteral("Meine"), QStringLiteral("x")).toJson();
        bracedId.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithBraces));
        QTest::newRow("unbekannte Art") << QJsonDocument(withUnknownKind).toJson() << builtInNames;
        QTest::newRow("Kennung in Klammern") << QJsonDocument(QJsonArray{bracedId}).toJson() << builtInNames;
        QTest::newRow("kein JSON") << QByteArray("[{") << builtInNames;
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
        QCOMPARE(defaults->data(MailScanner::rulesKey), JsonFields::encodeList(scanner.rules()));
    }

    void absentFieldsRoundTrip()
    {
        auto defaults = freshDefaults();
        MailRule own = rule(QStringLiteral("Meine Belege"), QStringLiteral("Beleg"));
        defaults->setValue(MailScanner::rulesKey, JsonFields::encodeList(QList<MailRule>{own}));
        defaults->setValue(MailScanner::rulesVersionKey, 2);
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.rules(), QList<MailRule>{own});
        const QByteArray written = defaults->data(MailScanner::rulesKey).value_or(QByteArray());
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
        rechnungen.enabled = false;
        rechnungen.automatic = true;
        rechnungen.kind = MailDocKind::zahlung;
        rechnungen.senders = QStringLiteral("firma");
        rechnungen.area = MailArea::geschaeftlich;
        const MailRule mine = rule(QStringLiteral("Meine Rechnungen"), QStringLiteral("Rechnung"));
        const MailRule renamed = rule(QStringLiteral("PayPal"), QString());
        defaults->setValue(MailScanner::rulesKey, JsonFields::encodeList(QList<MailRule>{mine, rechnungen, renamed}));
        MailScanner scanner(*defaults);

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
        QCOMPARE(refreshed.area, std::nullopt);
        QCOMPARE(storedRules(*defaults), scanner.rules());
        QCOMPARE(defaults->integer(MailScanner::rulesVersionKey).value_or(-1), 2);

        // Once done, the user's changes stay.
        MailRule changed = refreshed;
        changed.keywords = QStringLiteral("nur das");
        scanner.replaceRule(changed);
        auto again = reopened(*defaults);
        MailScanner restarted(*again);
        QCOMPARE(restarted.rules().at(1), changed);
    }

    void versionTwoLeftAlone()
    {
        auto defaults = freshDefaults();
        MailRule rechnungen = rule(QStringLiteral("Rechnungen"), QStringLiteral("Faktura"));
        defaults->setValue(MailScanner::rulesKey, JsonFields::encodeList(QList<MailRule>{rechnungen}));
        defaults->setValue(MailScanner::rulesVersionKey, 2);
        MailScanner scanner(*defaults);
        QCOMPARE(scanner.rules(), QList<MailRule>{rechnungen});
    }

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
        QTest::newRow("Konto als Firma, Regel privat") << "firma" << "" << "Firma Nord" << "x" << "Privat"
                                                      << "Geschäftlich";
        QTest::newRow("Absender als Firma") << "" << "Google Ads, Meta" << "Privat" << "Google Ads <ads@google.com>"
                                           << "" << "Geschäftlich";
        QTest::newRow("Regel entscheidet") << "firma" << "meta" << "Privat" << "Bäckerei" << "Geschäftlich"
                                          << "Geschäftlich";
        QTest::newRow("nichts gesetzt") << "" << "" << "Firma Nord" << "Meta" << "" << "Privat";
        QTest::newRow("nur Kommas") << " , " << "," << "Firma" << "Meta" << "" << "Privat";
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
        matched.area = ruleArea.isEmpty() ? std::nullopt : mailAreaFromText(ruleArea);
        QCOMPARE(toText(scanner.suggestArea(account, sender, matched)), area);
    }

    void defaultSelection_data()
    {
        QTest::addColumn<QString>("extraFolders");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");
        QTest::newRow("INBOX") << "" << "INBOX" << true;
        QTest::newRow("Posteingang") << "" << "Posteingang" << true;
        QTest::newRow("inbox klein ist kein Posteingang") << "" << "inbox" << false;
        QTest::newRow("Belegordner ohne Großschreibung") << "01_Rechnungen, 00_Buchungen" << "01_rechnungen" << true;
        QTest::newRow("inbox nicht unter den Belegordnern") << "01_Rechnungen, 00_Buchungen" << "inbox" << false;
        QTest::newRow("Belegordner mit Leerzeichen") << " belege " << "BELEGE" << true;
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
        const MailBoxRef privatInbox{"Privat", "INBOX"};
        const MailBoxRef privatBelege{"Privat", "belege"};
        const MailBoxRef firmaInbox{"Firma", "Posteingang"};
        const MailBoxRef firmaArchiv{"Firma", "Archiv"};
        scanner.setAvailableBoxes({privatInbox, privatBelege, firmaInbox, firmaArchiv});
        QSignalSpy changed(&scanner, &MailScanner::selectedBoxesChanged);

        scanner.setSelected(privatInbox, false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scanner.selectedBoxes(), (QSet<QString>{privatBelege.id(), firmaInbox.id()}));
        QVERIFY(!scanner.isSelected(privatInbox));
        QVERIFY(scanner.isSelected(firmaInbox));
        QVERIFY(!scanner.isSelected(firmaArchiv));

        scanner.setSelected(firmaArchiv, true);
        QVERIFY(scanner.isSelected(firmaArchiv));
        QCOMPARE(defaults->stringList(MailScanner::selectedBoxesKey),
                 (QStringList{firmaArchiv.id(), firmaInbox.id(), privatBelege.id()}));

        // Mailboxes the store no longer lists stay chosen.
        scanner.setAvailableBoxes({});
        scanner.setSelected(privatInbox, true);
        QCOMPARE(scanner.selectedBoxes()->size(), 4);
    }

    void selectionWithNothingListed()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        const MailBoxRef inbox{"Privat", "INBOX"};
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
        QTest::newRow("Posteingang zuerst, dann nach Namen")
            << "Privat\tArchiv\nPrivat\tINBOX\nPrivat\tEntwürfe\n"
            << QStringList{"Privat\tINBOX", "Privat\tArchiv", "Privat\tEntwürfe"};
        QTest::newRow("Zeilen ohne Tab und leere Zeilen")
            << "Privat\n\n\nPrivat\tINBOX\tmehr\n\n" << QStringList{"Privat\tINBOX"};
        QTest::newRow("ein Konto kehrt wieder") << "B\tx\nA\ty\nB\tz\n" << QStringList{"B\tx", "B\tz", "A\ty"};
        QTest::newRow("doppelte Zeilen bleiben") << "A\tINBOX\nA\tINBOX\n" << QStringList{"A\tINBOX", "A\tINBOX"};
        QTest::newRow("leere Antwort") << "\n" << QStringList{};
    }

    void mailboxList()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        QStringList listed;
        for (const MailBoxRef& box : MailScanner::mailboxList(answer))
            listed.append(box.id());
        QCOMPARE(listed, ids);
    }

    void boxLoop_data()
    {
        QTest::addColumn<QString>("extraFolders");
        QTest::addColumn<std::optional<QSet<QString>>>("selected");
        QTest::addColumn<QStringList>("arguments");
        const QStringList inboxes{"--inbox", "INBOX", "--inbox", "Posteingang", "--inbox", "Inbox"};
        QTest::newRow("Vorgabe") << "" << std::optional<QSet<QString>>() << inboxes;
        QTest::newRow("Vorgabe mit Belegordnern")
            << "01_Rechnungen, 00_Buchungen" << std::optional<QSet<QString>>()
            << inboxes + QStringList{"--folder", "01_Rechnungen", "--folder", "00_Buchungen"};
        QTest::newRow("Anführungszeichen und Backslash fallen weg")
            << "\"Belege\" 2024, C:\\Scan" << std::optional<QSet<QString>>()
            << inboxes + QStringList{"--folder", "Belege 2024", "--folder", "C:Scan"};
        QTest::newRow("Paare nach ihren Kennungen")
            << "01_Rechnungen" << std::optional<QSet<QString>>(QSet<QString>{"Work\tINBOX", "Home\tINBOX"})
            << QStringList{"--box", "Home", "INBOX", "--box", "Work", "INBOX"};
        QTest::newRow("leere Auswahl") << "" << std::optional<QSet<QString>>(QSet<QString>{}) << QStringList{};
        QTest::newRow("nur Kennungen ohne Tab")
            << "" << std::optional<QSet<QString>>(QSet<QString>{"Privat", "a\tb\tc"}) << QStringList{};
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
        scanner.setMailInstalled(true);
        QVERIFY(scanner.mailInstalled());
        scanner.setMailInstalled(std::nullopt);
        QVERIFY(!scanner.mailInstalled());
    }

    // The agent's schedule and its window rely on these: a scan while switched off or
    // running does nothing, and awaiting a scan finishes.
    void scanKeepsItsPromises()
    {
        auto defaults = freshDefaults();
        MailScanner scanner(*defaults);
        QSignalSpy running(&scanner, &MailScanner::runningChanged);
        scanner.setEnabled(false);
        QVERIFY(scanner.scan().isFinished());
        QCOMPARE(running.size(), 0);

        scanner.setEnabled(true);
        QFuture<void> scan = scanner.scan();
        QVERIFY(scanner.running());
        QVERIFY(scanner.scan().isFinished()); // a second one while the first runs
        QTRY_VERIFY(scan.isFinished());
        QVERIFY(!scanner.running());
        QCOMPARE(running.size(), 2);
        QCOMPARE(&MailScanner::shared(), &MailScanner::shared());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailScanner)
#include "tst_MailScanner.moc"
