#include "features/LinkedFiles.h"
#include "support/TestMain.h"

#include <algorithm>

class tst_LinkedFiles : public QObject {
    Q_OBJECT

    using File = FolderSizes::SharedFile;

    // Three rows: a file of 100 bytes held by all three, one of 10 bytes by the last two,
    // one of 1 byte (its other name elsewhere) by the last alone.
    static QList<File> heldBy(int row)
    {
        const File everywhere{{1, 11}, 100};
        const File lastTwo{{1, 12}, 10};
        const File lastOnly{{1, 13}, 1};
        switch (row) {
        case 0: return {everywhere};
        case 1: return {everywhere, lastTwo};
        default: return {everywhere, lastTwo, lastOnly};
        }
    }

private Q_SLOTS:
    // Whatever order the rows report in, and however often, the first row that holds a
    // file counts it and the later ones give it away.
    void firstRowCounts_data()
    {
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<QList<int>>("emptied");
        QTest::addColumn<QList<qint64>>("given");
        QTest::newRow("in der Reihenfolge der Zeilen") << QList<int>{0, 1, 2} << QList<int>{} << QList<qint64>{0, 100, 110};
        QTest::newRow("umgekehrt") << QList<int>{2, 1, 0} << QList<int>{} << QList<qint64>{0, 100, 110};
        QTest::newRow("durcheinander") << QList<int>{1, 2, 0} << QList<int>{} << QList<qint64>{0, 100, 110};
        QTest::newRow("eine Zeile meldet sich erneut") << QList<int>{0, 1, 2, 1, 0} << QList<int>{}
                                                       << QList<qint64>{0, 100, 110};
        QTest::newRow("die erste Zeile hält nichts mehr") << QList<int>{0, 1, 2} << QList<int>{0}
                                                          << QList<qint64>{0, 0, 110};
        QTest::newRow("die mittlere Zeile hält nichts mehr") << QList<int>{0, 1, 2} << QList<int>{1}
                                                             << QList<qint64>{0, 0, 100};
        QTest::newRow("erst eine Zeile") << QList<int>{2} << QList<int>{} << QList<qint64>{0, 0, 0};
    }
    void firstRowCounts()
    {
        QFETCH(QList<int>, reports);
        QFETCH(QList<int>, emptied);
        QFETCH(QList<qint64>, given);
        LinkedFiles linked;
        for (const int row : reports)
            linked.report(row, heldBy(row));
        for (const int row : emptied)
            linked.report(row, {});
        for (int row = 0; row < 3; ++row)
            QCOMPARE(linked.givenAway(row), given.at(row));
        QCOMPARE(linked.isEmpty(), std::all_of(given.cbegin(), given.cend(), [](qint64 bytes) { return bytes == 0; }));
        linked.clear();
        QVERIFY(linked.isEmpty());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_LinkedFiles)
#include "tst_LinkedFiles.moc"
