/*
 * Checks, row by row, the text made from a byte count: units in steps of 1000, a decimal comma and
 * no trailing zeros.
 */
#include "platform/ByteCount.h"
#include "support/TestMain.h"

class tst_ByteCount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << qint64(0) << "0 Byte";
        QTest::newRow("eins") << qint64(1) << "1 Byte";
        QTest::newRow("999") << qint64(999) << "999 Byte";
        QTest::newRow("1000") << qint64(1000) << "1 KB";
        // KB shows no decimals: 1.5 rounds up to 2, while 999.499 below stays 999.
        QTest::newRow("1500 rundet auf") << qint64(1500) << "2 KB";
        QTest::newRow("999 499") << qint64(999499) << "999 KB";
        // Rounding 999.999 KB would give 1000 KB, so the text moves on to the next unit.
        QTest::newRow("999 999 wird MB") << qint64(999999) << "1 MB";
        QTest::newRow("1,5 MB") << qint64(1500000) << "1,5 MB";
        QTest::newRow("glatte MB") << qint64(3000000) << "3 MB";
        // GB keeps two decimals, where MB above shows one.
        QTest::newRow("1,23 GB") << qint64(1234567890) << "1,23 GB";
        QTest::newRow("1,2 GB ohne Null") << qint64(1200000000) << "1,2 GB";
        QTest::newRow("4,5 TB") << qint64(4500000000000) << "4,5 TB";
        QTest::newRow("negativ") << qint64(-1500000) << "-1,5 MB";
    }
    void format()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ByteCount::format(bytes), text);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_ByteCount)
#include "tst_ByteCount.moc"
