/*
 * Checks the home page of the agent: how many card columns fit a width, what the cards say for
 * given data, and where clicks on them lead. The caption and mail tests build an AgentHome
 * straight from the fixture's models and change the data afterwards, so they pass if the cards
 * follow later changes. The click and hover tests go through fixture.show(), because a click takes
 * effect in the area and sheet of the surrounding AgentView. Cards are addressed by position
 * throughout: cleanup, photos, receipts, recipes, projects, history.
 */
#include "agentui/AgentCard.h"
#include "agentui/AgentHome.h"
#include "agentui/AgentViewFixture.h"
#include "support/WidgetTestMain.h"

#include <QEnterEvent>
#include <QToolButton>

class tst_AgentHome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The widths sit on both sides of a step. A card needs at least 230, and the steps lie 244
    // apart, which leaves 14 between cards: two columns need 2 * 230 + 14 = 474, three need 3 *
    // 230 + 2 * 14 = 718, six need 6 * 230 + 5 * 14 = 1450.
    void columns_data()
    {
        QTest::addColumn<int>("innerWidth");
        QTest::addColumn<int>("columns");
        QTest::newRow("473") << 473 << 1;
        QTest::newRow("474") << 474 << 2;
        QTest::newRow("717") << 717 << 2;
        QTest::newRow("718") << 718 << 3;
        QTest::newRow("1449") << 1449 << 5;
        QTest::newRow("1450") << 1450 << 6;
        // Not even one card fits into 100, yet the count must not drop to 0.
        QTest::newRow("schmaler als eine Karte") << 100 << 1;
    }

    void columns()
    {
        QFETCH(int, innerWidth);
        QFETCH(int, columns);
        QCOMPARE(AgentHome::columns(innerWidth), columns);

        // The page lays its cards out by the width inside its padding of 16 on each side.
        AgentViewFixture fixture;
        AgentHome home(fixture.agent, fixture.photos, fixture.mail, fixture.recipes);
        home.resize(innerWidth + 32, 800);
        home.show();
        QCOMPARE(home.columnCount(), columns);
        if (columns > 1) {
            // Equal y means the second card really stands beside the first. The layout may settle
            // after show(), hence the retry.
            QTRY_COMPARE(home.cards().at(1)->y(), home.cards().at(0)->y());
            QVERIFY(home.cards().at(0)->width() >= 230);
        }
    }

    // One is the only count with singular captions; zero takes the plural like two. "Rezepte
    // gesammelt" and "geschützte Projekte" stay the same for all three counts.
    void captions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("keine") << 0
                               << QStringList{"Vorschläge", "Gruppen erkannt", "neue Belege", "Rezepte gesammelt",
                                              "geschützte Projekte", "Läufe"};
        QTest::newRow("eins") << 1
                              << QStringList{"Vorschlag", "Gruppe erkannt", "neuer Beleg", "Rezepte gesammelt",
                                             "geschützte Projekte", "Lauf"};
        QTest::newRow("zwei") << 2
                              << QStringList{"Vorschläge", "Gruppen erkannt", "neue Belege", "Rezepte gesammelt",
                                             "geschützte Projekte", "Läufe"};
    }

    void captions()
    {
        QFETCH(int, count);
        QFETCH(QStringList, captions);
        AgentViewFixture fixture;
        AgentHome home(fixture.agent, fixture.photos, fixture.mail, fixture.recipes);
        fixture.agent.setProposals(AgentTestSupport::trashProposals(count));
        // Default-constructed groups will do, since the card shows just their number; the same
        // goes for the mail hits and journal runs below.
        fixture.photos.setGroups(QList<PhotoGroup>(count));
        fixture.mail.setHits(QList<MailHit>(count));
        for (int i = 0; i < count; ++i)
            TestSupport::writeFile(fixture.recipes.folder() + QStringLiteral("/Rezept%1.md").arg(i), "# Rezept\n");
        // The book reads its folder here, so the files have to be written before this call.
        fixture.recipes.load();
        QList<FolderProfile> profiles;
        for (int i = 0; i < count; ++i)
            profiles.append(FolderProfile(QStringLiteral("/p%1").arg(i), QStringLiteral("P")));
        fixture.agent.setProfiles(profiles);
        fixture.agent.setHistory(QList<JournalRun>(count));

        const QStringList titles{"Aufräumen", "Fotos & Videos", "Belege aus Mail", "Rezepte", "Projekte", "Verlauf"};
        for (int i = 0; i < 6; ++i) {
            const AgentCard* card = home.cards().at(i);
            QCOMPARE(card->title(), titles.at(i));
            QCOMPARE(card->value(), count);
            QCOMPARE(card->caption(), captions.at(i));
        }
    }

    // Switching mail off changes the hint but keeps the hits found so far in the count.
    void mailSwitchedOffStillCounts()
    {
        AgentViewFixture fixture;
        AgentHome home(fixture.agent, fixture.photos, fixture.mail, fixture.recipes);
        fixture.mail.setHits(QList<MailHit>(3));
        const AgentCard* mail = home.cards().at(2);
        fixture.mail.setEnabled(false);
        QCOMPARE(mail->value(), 3);
        QCOMPARE(mail->hint(), QStringLiteral("ausgeschaltet"));
        fixture.mail.setEnabled(true);
        QCOMPARE(mail->hint(), QStringLiteral("Rechnungen und Zahlungsbelege"));
    }

    void cardsOpenAreasAndSheets()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        const QList<AgentCard*> cards = view.home()->cards();
        // In the order of the cards. The recipes card at index 3 has no area, it opens a sheet
        // instead.
        const QList<std::optional<AgentArea>> areas{AgentArea::cleanup, AgentArea::photos,  AgentArea::receipts,
                                                    std::nullopt,       AgentArea::projects, AgentArea::history};
        for (int i = 0; i < cards.size(); ++i) {
            // Both are cleared before the click, so a value left by the previous card cannot
            // satisfy the comparisons.
            view.setArea(std::nullopt);
            view.setSheet(std::nullopt);
            // The point has to miss the gear of cards 0 and 2, which would open a sheet and no
            // area.
            QTest::mouseClick(cards.at(i), Qt::LeftButton, {}, QPoint(40, 100));
            QCOMPARE(view.area(), areas.at(i));
            QCOMPARE(view.sheet(), i == 3 ? std::optional(AgentSheet::recipes) : std::nullopt);
        }
    }

    void theGearOpensOnlyTheSheet()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        const QList<AgentCard*> cards = view.home()->cards();
        // Cards without rules to set return a null gear button.
        for (int i : {1, 3, 4, 5})
            QVERIFY(!cards.at(i)->gearButton());
        QCOMPARE(cards.at(0)->gearButton()->toolTip(), QStringLiteral("Regeln und Einstellungen"));

        QTest::mouseClick(cards.at(0)->gearButton(), Qt::LeftButton);
        QCOMPARE(view.sheet(), AgentSheet::cleanupRules);
        // The gear lies on a clickable card, so its click must not reach the card as well and open
        // the area.
        QCOMPARE(view.area(), std::nullopt);
        view.setSheet(std::nullopt);
        QTest::mouseClick(cards.at(2)->gearButton(), Qt::LeftButton);
        QCOMPARE(view.sheet(), AgentSheet::receiptRules);
        QCOMPARE(view.area(), std::nullopt);
    }

    void hoverDarkensTheCard()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        AgentCard* card = view.home()->cards().first();
        const QImage before = card->grab().toImage();
        // The events are sent by hand, which keeps the test independent of where the real pointer
        // is.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), card->mapToGlobal(QPointF(20, 20)));
        QApplication::sendEvent(card, &enter);
        QVERIFY(card->hovered());
        const QImage hovered = card->grab().toImage();
        QVERIFY(hovered != before);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        QVERIFY(!card->hovered());
        // Leaving has to restore the card pixel for pixel, not just reset the flag.
        QCOMPARE(card->grab().toImage(), before);
    }
};

ORVALIS_TEST_MAIN(tst_AgentHome)
#include "tst_AgentHome.moc"
