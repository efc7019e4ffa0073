/*
 * Checks the dates LocalDates gives for instants in Europe/Berlin against written-out local times
 * and against Qt's own conversion. The table test gives each row a fresh object, while the list
 * test asks one object for shuffled instants from three years, so an offset carried over from
 * another season would show. Both rely on the TZ value set at the bottom; where it does not yield
 * that zone, initTestCase skips the whole class.
 */
#include "platform/LocalDates.h"
#include "support/TestMain.h"

#include <QTimeZone>

#include <algorithm>
#include <random>

namespace {

// Instants around the zone's changes and far from them, in milliseconds since 1970.
qint64 instantUtc(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

// Dates of many instants in the system's time zone, here one with summer time.
class tst_LocalDates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QTimeZone::systemTimeZoneId() != "Europe/Berlin")
            QSKIP("Die Zeitzone Europe/Berlin ist auf diesem Rechner nicht zu haben.");
    }

    void asTheLocalTime_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QDateTime>("local");
        QTest::newRow("Winter") << instantUtc(2024, 1, 15, 11, 0) << QDateTime(QDate(2024, 1, 15), QTime(12, 0));
        QTest::newRow("Sommer") << instantUtc(2024, 7, 15, 10, 0) << QDateTime(QDate(2024, 7, 15), QTime(12, 0));
        // Clocks jump from 2:00 to 3:00 here: 00:59:59.999 UTC is still an hour ahead at
        // 1:59:59.999, and one millisecond later two hours ahead gives 3:00.
        QTest::newRow("letzte Millisekunde vor der Sommerzeit")
            << instantUtc(2024, 3, 31, 0, 59, 59, 999) << QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59, 999));
        QTest::newRow("erste Millisekunde der Sommerzeit")
            << instantUtc(2024, 3, 31, 1, 0) << QDateTime(QDate(2024, 3, 31), QTime(3, 0));
        // The hour from 2:00 to 3:00 occurs twice on this day, so the local time alone cannot tell
        // the two apart; the instant and offset compared in the test do.
        QTest::newRow("letzte Millisekunde der Sommerzeit")
            << instantUtc(2024, 10, 27, 0, 59, 59, 999) << QDateTime(QDate(2024, 10, 27), QTime(2, 59, 59, 999));
        QTest::newRow("erste Millisekunde danach")
            << instantUtc(2024, 10, 27, 1, 0) << QDateTime(QDate(2024, 10, 27), QTime(2, 0));
        QTest::newRow("Neujahr 1970") << qint64(0) << QDateTime(QDate(1970, 1, 1), QTime(1, 0));
        QTest::newRow("vor 1970") << instantUtc(1950, 6, 1, 11, 0) << QDateTime(QDate(1950, 6, 1), QTime(12, 0));
        QTest::newRow("2100, Sommer") << instantUtc(2100, 7, 1, 10, 0) << QDateTime(QDate(2100, 7, 1), QTime(12, 0));
    }
    void asTheLocalTime()
    {
        QFETCH(qint64, msecs);
        QFETCH(QDateTime, local);
        LocalDates dates;
        const QDateTime date = dates.atMSecs(msecs);
        QCOMPARE(date.toMSecsSinceEpoch(), msecs);
        QCOMPARE(date.date(), local.date());
        QCOMPARE(date.time(), local.time());
        QCOMPARE(date.offsetFromUtc(), QDateTime::fromMSecsSinceEpoch(msecs).offsetFromUtc());
        // Integer division drops the milliseconds, so Qt's expected value is made from the same
        // whole second.
        QCOMPARE(dates.atSecs(msecs / 1000), QDateTime::fromSecsSinceEpoch(msecs / 1000));
    }

    void oneListInAnyOrder()
    {
        // One object serves a whole list, whose dates come in any order: each keeps the
        // offset of its own time of year.
        std::vector<qint64> instants;
        for (int day = 0; day < 3 * 365; ++day)
            instants.push_back(instantUtc(2023, 1, 1, 0, 0) + qint64(day) * 86'400'000 + qint64(day % 24) * 3'600'000);
        std::shuffle(instants.begin(), instants.end(), std::mt19937(7));
        LocalDates dates;
        for (const qint64 msecs : instants) {
            const QDateTime date = dates.atMSecs(msecs);
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(msecs);
            QCOMPARE(date.toMSecsSinceEpoch(), msecs);
            QCOMPARE(date.offsetFromUtc(), expected.offsetFromUtc());
            QCOMPARE(date.date(), expected.date());
            QCOMPARE(date.time(), expected.time());
        }
    }
};

ORVALIS_TEST_CLASS_STARTING(tst_LocalDates, QCoreApplication, qputenv("TZ", "Europe/Berlin"))
#include "tst_LocalDates.moc"
