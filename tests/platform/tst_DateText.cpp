/*
 * Checks the German short and long forms of a date, with and without a time, row by row against
 * fixed text.
 */
#include "platform/DateText.h"
#include "support/TestMain.h"

class tst_DateText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void forms_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("abbreviated");
        QTest::addColumn<QString>("longForm");
        QTest::addColumn<QString>("abbreviatedDate");
        QTest::addColumn<QString>("longDate");
        // The day has no leading zero, hours and minutes have two digits. The QDateTime is in
        // local time, so at UTC+1 toUTC() in forms() yields 13:05, which must be shown as 14:05
        // again.
        QTest::newRow("Februar, einstelliger Tag")
            << QDateTime(QDate(2025, 2, 3), QTime(14, 5)) << "3. Feb. 2025, 14:05" << "3. Februar 2025, 14:05"
            << "3. Feb. 2025" << "3. Februar 2025";
        // "März" is not shortened, so the short and the long form are equal, as with "Mai" below.
        QTest::newRow("März, Mitternacht") << QDateTime(QDate(2024, 3, 15), QTime(0, 0)) << "15. März 2024, 00:00"
                                           << "15. März 2024, 00:00" << "15. März 2024" << "15. März 2024";
        QTest::newRow("Mai ohne Punkt") << QDateTime(QDate(2024, 5, 31), QTime(23, 59)) << "31. Mai 2024, 23:59"
                                        << "31. Mai 2024, 23:59" << "31. Mai 2024" << "31. Mai 2024";
    }

    void forms()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, abbreviated);
        QFETCH(QString, longForm);
        QFETCH(QString, abbreviatedDate);
        QFETCH(QString, longDate);
        QCOMPARE(DateText::abbreviated(when), abbreviated);
        QCOMPARE(DateText::longForm(when), longForm);
        QCOMPARE(DateText::abbreviatedDate(when.date()), abbreviatedDate);
        QCOMPARE(DateText::longDate(when.date()), longDate);
        // A time given in UTC is shown in local time.
        QCOMPARE(DateText::abbreviated(when.toUTC()), abbreviated);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_DateText)
#include "tst_DateText.moc"
