#include "agent/AgentTestSupport.h"
#include "app/AgentToolbarButton.h"
#include "core/BrowserModel.h"
#include "support/HeldPool.h"
#include "support/WidgetTestMain.h"

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A pane, an agent and a sorter of their own, and the button over them.
struct Fixture {
    std::unique_ptr<Defaults> settings = AgentTestSupport::quietDefaults();
    CleanupAgent agent{*settings};
    PhotoSorter sorter;
    BrowserModel model{TestSupport::makeFolder(QStringLiteral("ordner"))};
    AgentToolbarButton button{model, agent, sorter};

    Fixture() { button.show(); }
    void click() { QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center()); }
};

} // namespace

class tst_AgentToolbarButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("nichts Neues") << qint64(0) << QString();
        QTest::newRow("ein Ergebnis") << qint64(1) << QStringLiteral("1");
        QTest::newRow("größte Zahl") << qint64(99) << QStringLiteral("99");
        QTest::newRow("hundert") << qint64(100) << QStringLiteral("99+");
        QTest::newRow("weit darüber") << qint64(250) << QStringLiteral("99+");
    }

    void badge()
    {
        QFETCH(qint64, count);
        QFETCH(QString, badge);
        QCOMPARE(AgentToolbarButton::badgeText(count), badge);
    }

    void helpText_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<qint64>("fresh");
        QTest::addColumn<int>("proposals");
        QTest::addColumn<QString>("text");
        QTest::newRow("ruhig, nichts da") << false << qint64(0) << 0 << QStringLiteral("Aufräum-Agent");
        QTest::newRow("Neues und Vorschläge")
            << false << qint64(3) << 12
            << QStringLiteral("Aufräum-Agent – 3 neu seit dem letzten Öffnen · 12 Vorschläge");
        QTest::newRow("nur Neues") << false << qint64(1) << 0
                                   << QStringLiteral("Aufräum-Agent – 1 neu seit dem letzten Öffnen");
        QTest::newRow("nur Vorschläge") << false << qint64(0) << 1 << QStringLiteral("Aufräum-Agent · 1 Vorschläge");
        QTest::newRow("Zahlen ohne Tausenderpunkt")
            << false << qint64(1234) << 2500
            << QStringLiteral("Aufräum-Agent – 1234 neu seit dem letzten Öffnen · 2500 Vorschläge");
        QTest::newRow("arbeitet, trotz Zahlen")
            << true << qint64(3) << 12 << QStringLiteral("Aufräum-Agent arbeitet …");
        QTest::newRow("arbeitet, ohne Zahlen") << true << qint64(0) << 0 << QStringLiteral("Aufräum-Agent arbeitet …");
    }

    void helpText()
    {
        QFETCH(bool, running);
        QFETCH(qint64, fresh);
        QFETCH(int, proposals);
        QFETCH(QString, text);
        QCOMPARE(AgentToolbarButton::helpText(running, fresh, proposals), text);
    }

    void tooltipFollowsTheAgent()
    {
        Fixture f;
        QCOMPARE(f.button.toolTip(), QStringLiteral("Aufräum-Agent"));
        f.agent.setNewSinceViewed(3);
        f.agent.setProposals(AgentTestSupport::trashProposals(12));
        QCOMPARE(f.button.toolTip(), QStringLiteral("Aufräum-Agent – 3 neu seit dem letzten Öffnen · 12 Vorschläge"));
        f.agent.setRunning(true);
        QCOMPARE(f.button.toolTip(), QStringLiteral("Aufräum-Agent arbeitet …"));
        f.agent.setRunning(false);
        f.agent.setProposals({});
        QCOMPARE(f.button.toolTip(), QStringLiteral("Aufräum-Agent – 3 neu seit dem letzten Öffnen"));
    }

    void pulsesWhileAgentOrSorterWorks()
    {
        Fixture f;
        QVERIFY(!f.button.isPulsing());

        // The sorter alone makes the wand pulse, but the help text does not claim work.
        f.sorter.setRunning(true);
        QVERIFY(f.button.isPulsing());
        QCOMPARE(f.button.toolTip(), QStringLiteral("Aufräum-Agent"));

        f.agent.setRunning(true);
        f.sorter.setRunning(false);
        QVERIFY(f.button.isPulsing());
        f.agent.setRunning(false);
        QVERIFY(!f.button.isPulsing());
        // Repeated announcements of an unchanged state change nothing.
        f.sorter.setRunning(false);
        QVERIFY(!f.button.isPulsing());
    }

    // While the agent or the sorter works the wand pulses, many frames a second. A frame
    // draws only the wand over a picture of the rest, made when the button's look changes:
    // it hands nothing to Qt's pool, which a window's larger fills wait on and which other
    // work may keep busy. A frame is drawn while every thread of that pool is held.
    void pulseFramesKeepOffQtsPool()
    {
        Fixture f;
        f.agent.setNewSinceViewed(3);
        f.sorter.setRunning(true);
        QVERIFY(f.button.isPulsing());
        QVERIFY(!f.button.grab().isNull());
        HeldPool held;
        QVERIFY(held.holding());
        QSemaphore drawn;
        std::atomic<bool> waited = false;
        std::jthread watch([&] {
            if (!drawn.tryAcquire(1, TestSupport::kPatience)) {
                waited = true;
                held.letGo();
            }
        });
        const QPixmap frame = f.button.grab();
        drawn.release();
        watch.join();
        QVERIFY2(!waited, "a frame of the pulse waited for Qt's pool");
        QVERIFY(!frame.isNull());
    }

    void clickOpensAndMarksViewedSecondClickCloses()
    {
        Fixture f;
        f.agent.setNewSinceViewed(5);
        f.click();
        QVERIFY(f.model.showAgent());
        QCOMPARE(f.agent.newSinceViewed(), 0);

        // Results that arrive while the agent is shown raise the badge again, and
        // closing with the button keeps them.
        f.agent.setNewSinceViewed(2);
        f.click();
        QVERIFY(!f.model.showAgent());
        QCOMPARE(f.agent.newSinceViewed(), 2);
        QCOMPARE(f.button.toolTip(), QStringLiteral("Aufräum-Agent – 2 neu seit dem letzten Öffnen"));
    }

    void clickLeavesOtherScreens()
    {
        Fixture f;
        f.model.setShowNetwork(true);
        f.click();
        QVERIFY(f.model.showAgent());
        QVERIFY(!f.model.showNetwork());
    }

    void openingElsewhereDoesNotMarkViewed()
    {
        Fixture f;
        f.agent.setNewSinceViewed(4);
        // The menu item and the sidebar open the agent through the pane.
        f.model.setShowAgent(true);
        QCOMPARE(f.agent.newSinceViewed(), 4);
        // The next click closes it; only opening with the button clears the badge.
        f.click();
        QVERIFY(!f.model.showAgent());
        QCOMPARE(f.agent.newSinceViewed(), 4);
        f.click();
        QCOMPARE(f.agent.newSinceViewed(), 0);
    }
};

ORVALIS_TEST_MAIN(tst_AgentToolbarButton)
#include "tst_AgentToolbarButton.moc"
