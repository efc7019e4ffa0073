/*
 * Checks when a cleanup agent starts a scan by itself: which intervals create a timer, when a
 * firing is due, and when a missed scan is caught up. init() builds an agent whose clock reads
 * m_now, so a test moves time by assigning that member. Tests set lastRun and the interval, call
 * handleScheduleTimer() or let queued work run through settle(), then read lastRun, which changes
 * when a scan has finished. lastRun has to be set before the interval, because setting an interval
 * may queue a catch-up scan at once.
 */
#include "AgentTestSupport.h"
#include "agent/AgentSchedule.h"
#include "support/TestMain.h"

#include <QTimer>

#include <limits>
#include <memory>

namespace {

// Fixed and in UTC, so adding hours or days never crosses a change of local time.
const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);

} // namespace

// The schedule is driven by a fake clock and by calling the timer's slot directly, so
// no test waits for 600 seconds to pass.
class tst_AgentSchedule : public QObject {
    Q_OBJECT

    std::unique_ptr<Defaults> m_defaults;
    // Declared after m_defaults, which it was built from, so it is also destroyed first when the
    // members go.
    std::unique_ptr<CleanupAgent> m_agent;
    // The clock lambda captures this and reads the member at each call, so an assignment takes
    // effect without another setClock().
    QDateTime m_now;

    CleanupAgent& agent() { return *m_agent; }

    // Lets queued work (a catch-up scan) start, then waits until nothing runs.
    void settle()
    {
        // Without this pass a queued scan would not have begun, running() would still be false,
        // and the wait below would end too early.
        QCoreApplication::processEvents();
        QTRY_VERIFY(!agent().running());
    }

    // An agent without a schedule, with no rules and no duplicate folders, so scans
    // are quick and every scan leaves its trace in lastRun.
    void makeAgent()
    {
        m_defaults = AgentTestSupport::quietDefaults();
        m_agent = std::make_unique<CleanupAgent>(*m_defaults);
        m_now = kNow;
        agent().setClock([this] { return m_now; });
        agent().setRules({});
        agent().setDuplicateFolders({});
    }

    // Looks among the agent's child timers for an active one and returns null if there is none; a
    // stopped timer that still exists does not count.
    const QTimer* liveTimer() const
    {
        for (const QTimer* timer : m_agent->findChildren<QTimer*>()) {
            if (timer->isActive())
                return timer;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init() { makeAgent(); }
    void cleanup()
    {
        m_agent.reset();
        m_defaults.reset();
    }

    void noScheduleBelowOneHour_data()
    {
        QTest::addColumn<qint64>("hours");
        QTest::newRow("nur von Hand") << qint64(0);
        QTest::newRow("negativ") << qint64(-5);
    }
    void noScheduleBelowOneHour()
    {
        QFETCH(qint64, hours);
        agent().setIntervalHours(hours);
        QVERIFY(!liveTimer());
        QCOMPARE(agent().scheduledIntervalSeconds(), std::nullopt);
        // Gives a wrongly queued catch-up the chance to run before lastRun is checked.
        settle();
        // No catch-up although no scan has ever run.
        QCOMPARE(agent().lastRun(), std::nullopt);
        QVERIFY(agent().status().isEmpty());
        // A stray firing does nothing either.
        QVERIFY(agent().handleScheduleTimer().isFinished());
        QCOMPARE(agent().lastRun(), std::nullopt);
    }

    void oneRepeatingTimerEvery600Seconds()
    {
        // A run at the current time means nothing is due, so no scan disturbs the timer checks.
        agent().setLastRun(kNow);
        agent().setIntervalHours(24);
        const QTimer* timer = liveTimer();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 600 * 1000);
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(agent().scheduledIntervalSeconds(), std::optional<double>(24 * 3600));
        agent().setIntervalHours(6);
        // Changing the interval must reuse the timer; a second child would make the schedule fire
        // twice.
        QCOMPARE(agent().findChildren<QTimer*>().size(), 1);
        QCOMPARE(agent().scheduledIntervalSeconds(), std::optional<double>(6 * 3600));
        // Back to "Nur von Hand": the timer stops at once.
        agent().setIntervalHours(0);
        QVERIFY(!liveTimer());
    }

    // With an interval of 1 hour, 59 minutes (3540 s) is too early and exactly 60 minutes (3600 s)
    // is due, so the limit itself counts. An early firing returns a future that is already
    // finished.
    void firingScansOnlyWhenDue()
    {
        agent().setLastRun(kNow);
        agent().setIntervalHours(1);
        settle();
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(kNow));
        m_now = kNow.addSecs(59 * 60);
        QVERIFY(agent().handleScheduleTimer().isFinished());
        settle();
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(kNow));
        m_now = kNow.addSecs(60 * 60);
        QFuture<void> firing = agent().handleScheduleTimer();
        QTRY_VERIFY(firing.isFinished());
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(m_now));
        QCOMPARE(agent().status(), QStringLiteral("0 Regeln aktiv · 0 Dateien geprüft · 0 Vorschläge"));
    }

    // No lastRun is set here, so the missing value alone makes the scan due.
    void neverScannedCatchesUpAtOnce()
    {
        agent().setIntervalHours(24);
        settle();
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(kNow));
    }

    void changingTheInterval_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<bool>("scans");
        QTest::newRow("24 auf 6 nach 7 Stunden") << qint64(24) << qint64(6) << true;
        QTest::newRow("6 auf 24 nach 7 Stunden") << qint64(6) << qint64(24) << false;
    }
    // The last run is at 02:30 and the interval is first set at 03:30, one hour later, which is
    // due for neither 6 nor 24 hours. The change comes at 09:30, after 7 hours: 6 is exceeded and
    // scans, 24 is not.
    void changingTheInterval()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(bool, scans);
        const QDateTime sevenHoursAgo = kNow.addSecs(-7 * 3600);
        agent().setLastRun(sevenHoursAgo);
        m_now = sevenHoursAgo.addSecs(3600);
        agent().setIntervalHours(from);
        settle();
        m_now = kNow;
        agent().setIntervalHours(to);
        settle();
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(scans ? kNow : sevenHoursAgo));
    }

    // Three days have passed on a 24-hour interval, so the scan is due and only the running flag
    // holds it back.
    void firingWhileRunningDoesNothing()
    {
        agent().setLastRun(kNow.addDays(-3));
        m_now = kNow.addDays(-3);
        agent().setIntervalHours(24);
        settle();
        m_now = kNow;
        agent().setRunning(true);
        QVERIFY(agent().handleScheduleTimer().isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(kNow.addDays(-3)));
        agent().setRunning(false);
    }

    // The last run is at 10:30 while the clock says 09:30. The interval counts from that future
    // time, so 11:29 is still too early and 11:30 scans.
    void lastRunInTheFutureHoldsScansBack()
    {
        const QDateTime future = kNow.addSecs(3600);
        agent().setLastRun(future);
        agent().setIntervalHours(1);
        settle();
        m_now = future.addSecs(59 * 60);
        QVERIFY(agent().handleScheduleTimer().isFinished());
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(future));
        m_now = future.addSecs(3600);
        QFuture<void> firing = agent().handleScheduleTimer();
        QTRY_VERIFY(firing.isFinished());
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(m_now));
    }

    // The largest qint64 times 3600 is about 3.3e22 seconds, beyond 64-bit integers but within a
    // double. A century is only about 3.2e9 seconds.
    void hugeIntervalCannotOverflow()
    {
        agent().setLastRun(kNow.addYears(-100));
        agent().setIntervalHours(std::numeric_limits<qint64>::max());
        const std::optional<double> seconds = agent().scheduledIntervalSeconds();
        QVERIFY(seconds);
        QVERIFY(*seconds > 1e18);
        settle();
        // A century is far less than that interval: nothing is due.
        QCOMPARE(agent().lastRun(), std::optional<QDateTime>(kNow.addYears(-100)));
    }

    // Pins order, hours and titles together; 0 is the entry for no schedule.
    void intervalOptions()
    {
        QStringList offered;
        for (const AgentSchedule::IntervalOption& option : AgentSchedule::intervalOptions())
            offered << QString::number(option.hours) + u'=' + option.title;
        QCOMPARE(offered, (QStringList{QStringLiteral("0=Nur von Hand"), QStringLiteral("1=Stündlich"),
                                       QStringLiteral("6=Alle 6 Stunden"), QStringLiteral("24=Täglich"),
                                       QStringLiteral("168=Wöchentlich")}));
    }

    void startRunsTheSchedule()
    {
        agent().setLastRun(kNow.addDays(-2));
        m_defaults->setValue(AgentSettings::intervalKey, 24);
        // Built after the interval is stored, because this agent gets it from the settings and not
        // from setIntervalHours().
        CleanupAgent other(*m_defaults);
        other.setClock([this] { return m_now; });
        other.setRules({});
        other.setDuplicateFolders({});
        other.start();
        QCOMPARE(other.scheduledIntervalSeconds(), std::optional<double>(24 * 3600));
        QCoreApplication::processEvents();
        // Both conditions are needed: running() is also false before the scan starts, and lastRun
        // shows that it took place.
        QTRY_VERIFY(!other.running() && other.lastRun() == kNow);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below.
ORVALIS_TEST_GUILESS_MAIN(tst_AgentSchedule)
#include "tst_AgentSchedule.moc"
