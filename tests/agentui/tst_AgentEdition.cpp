#include "agentui/AgentGuide.h"
#include "agentui/AgentViewFixture.h"
#include "agentui/ProposalsArea.h"
#include "core/Edition.h"
#include "platform/ImageClassifier.h"
#include "platform/LanguageModel.h"
#include "support/ScriptedLanguageModel.h"
#include "support/WidgetTestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

// What the agent window shows differently in this program's edition: the guide's
// hint on scripts and its product name, and the hand-over to the outside assistant.
class tst_AgentEdition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cards()
    {
        const QList<AgentGuide::Part> parts = AgentGuide::makeParts(true);
        QStringList titles;
        for (const AgentGuide::Part& part : parts)
            titles.append(part.title);
        QCOMPARE(titles, (QStringList{"Was der Agent ist", "Vorschläge", "Regeln", "Fotos & Videos", "Rezepte",
                                      "E-Mail-Belege", "Projekte & Schutz", "Verlauf & Rückgängig",
                                      "Einstellungen & Ausschalten"}));
        QCOMPARE(parts.at(0).icon, QStringLiteral("wand.and.sparkles"));
        QCOMPARE(parts.at(0).color, AgentGuide::Tint::accent);
        QCOMPARE(parts.at(7).icon, QStringLiteral("clock.arrow.circlepath"));
        QVERIFY(parts.at(7).steps.isEmpty());
        QVERIFY(parts.at(0).id != parts.at(1).id);

        // The hint on scripts follows the edition.
        QCOMPARE(parts.at(1).steps.size(), 4);
        const QString hint = parts.at(1).steps.at(3);
        QVERIFY(hint.startsWith(QStringLiteral("⚠️ bei Skripten (.py, .sh): Der Agent prüft genau, ob etwas "
                                               "darauf verweist")));
        // The buttons it names are the ones the agent window has.
        QCOMPARE(parts.at(1).steps.at(0), QStringLiteral("„Jetzt prüfen“ (auf der Startseite „Alles prüfen“) schaut "
                                                         "in die Ordner deiner Regeln (z. B. Downloads, Schreibtisch)."));
        // What the folder analysis may propose for the Trash is said, not denied.
        QVERIFY(!parts.at(6).text.contains(QStringLiteral("höchstens in ein Archiv")));
        QVERIFY(parts.at(6).text.contains(QStringLiteral("Für den Papierkorb schlägt er nur leere Ordner, alte "
                                                         "Sicherungs-, Archiv- und Temp-Ordner")));
        if (Edition::kelvora())
            QVERIFY(hint.endsWith(QStringLiteral("– im Zweifel lieber nicht verschieben.")));
        else
            QVERIFY(hint.endsWith(QStringLiteral("Im Zweifel „Prüfung an Claude übergeben“.")));

        // The last card names the program.
        QVERIFY(parts.at(8).text.endsWith(QStringLiteral("Er läuft nur, solange ") + Edition::appName()
                                          + QStringLiteral(" geöffnet ist.")));
        // The texts speak of this computer and the things a user here has: the phone
        // is a "Handy", the receipt overview opens in any spreadsheet program.
        QVERIFY(parts.at(4).steps.at(0).startsWith(QStringLiteral("Instagram-Rezepte: am Handy ein Bildschirmfoto")));
        QVERIFY(parts.at(5).steps.last().endsWith(
            QStringLiteral("Dazu die Belege-Übersicht (CSV, öffnet in jeder Tabellenkalkulation).")));
    }

    // The guide promises only what this machine does: reading and naming by a language
    // model only where one is ready, never a server that may not exist, product photos
    // only where pictures are seen.
    void guideSaysWhatThisMachineDoes_data()
    {
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("receiptNaming");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        QTest::newRow("ohne KI-Modell")
            << false << true
            << QStringList{"Er arbeitet nur auf diesem Rechner – nichts geht ins Internet.",
                           "Titel und Zutaten liest er mit festen Mustern heraus.",
                           "Ziel „Rezepte-Ordner“: je Rezept Bild + Textdatei im Ordner „Sonstiges“, dazu eine "
                           "Rezepte-Übersicht.",
                           "benannt nach Datum, Absender und Betreff.",
                           "Aktion (verschieben, kopieren, umbenennen, Papierkorb) wählen."}
            << QStringList{"Die KI", "sortiert nach Kategorie", "Firma und Betrag", "mit KI einsortieren"};
        QTest::newRow("mit KI-Modell")
            << true << true
            << QStringList{"Die KI läuft nur auf diesem Rechner – nichts geht ins Internet.",
                           "Die KI liest Titel, Kategorie, Zeit, Zutaten und Zubereitung heraus.",
                           "je Rezept Bild + Textdatei, sortiert nach Kategorie",
                           "benannt nach Datum, Firma und Betrag.",
                           "Aktion (verschieben, kopieren, umbenennen, Papierkorb, mit KI einsortieren) wählen."}
            << QStringList{"festen Mustern", "„Sonstiges“", "Absender und Betreff"};
        QTest::newRow("mit KI-Modell, „KI benennt Belege“ aus")
            << true << false
            << QStringList{"Die KI liest Titel, Kategorie, Zeit, Zutaten und Zubereitung heraus.",
                           "benannt nach Datum, Absender und Betreff."}
            << QStringList{"Firma und Betrag"};
    }

    void guideSaysWhatThisMachineDoes()
    {
        QFETCH(bool, model);
        QFETCH(bool, receiptNaming);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        if (model)
            LanguageModel::setCurrent(std::make_shared<ScriptedLanguageModel>());
        const auto restore = qScopeGuard([] { LanguageModel::setCurrent(nullptr); });
        QString all;
        for (const AgentGuide::Part& part : AgentGuide::makeParts(receiptNaming))
            all += part.text + u'\n' + part.steps.join(u'\n') + u'\n';
        for (const QString& text : said)
            QVERIFY2(all.contains(text), qPrintable(text));
        for (const QString& text : unsaid)
            QVERIFY2(!all.contains(text), qPrintable(text));
        QVERIFY(!all.contains(QStringLiteral("Server")));
        QVERIFY(all.contains(QStringLiteral("auf einem verbundenen Netzlaufwerk")));
        QCOMPARE(all.contains(QStringLiteral("Produktfotos")), ImageClassifier::seesThings());
        // The receipt switch is named as the rules sheet labels it.
        QVERIFY(all.contains(QStringLiteral("Schalter „Belege-Suche an“: aus = keine Mails werden geprüft")));
        QVERIFY(!all.contains(QStringLiteral("Belege-Scan")));
    }

    void guideSheet()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setShowGuide(true);
        auto* guide = qobject_cast<AgentGuide*>(view.guideDialog());
        QVERIFY(guide);
        QTRY_VERIFY(guide->isVisible());
        QCOMPARE(guide->size(), QSize(720, 680));
        QCOMPARE(guide->cards().size(), 9);
        // Card 8 has no step rows; every other card one per step.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(guide->cards().at(i)->findChildren<QLabel*>(QStringLiteral("step")).size(),
                     guide->parts().at(i).steps.size());
        QVERIFY(guide->doneButton()->isDefault());

        // Return closes it like "Fertig".
        QTest::keyClick(guide, Qt::Key_Return);
        QVERIFY(!view.showGuide());
        QVERIFY(!view.guideDialog());
    }

    void handOverButton()
    {
        AgentViewFixture fixture;
        fixture.agent.setProposals(AgentTestSupport::trashProposals(2));
        AgentView& view = fixture.show();
        view.setArea(AgentArea::cleanup);
        auto* area = qobject_cast<ProposalsArea*>(view.page());
        QCOMPARE(area->handOverButton() != nullptr, !Edition::kelvora());
        if (QPushButton* button = area->handOverButton()) {
            QCOMPARE(button->text(), QStringLiteral("Prüfung an Claude übergeben"));
            QCOMPARE(button->toolTip(), QStringLiteral("Erstellt einen Prüfbericht, kopiert eine Anfrage und öffnet Claude"));
        }
    }
};

ORVALIS_TEST_MAIN(tst_AgentEdition)
#include "tst_AgentEdition.moc"
