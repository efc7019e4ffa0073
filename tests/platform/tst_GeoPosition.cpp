/*
 * Checks GeoPosition's distance in metres against known lengths, each with its own tolerance, and
 * its equality and hash.
 */
#include "platform/GeoPosition.h"
#include "support/TestMain.h"

// QTest's columns and QFETCH carry values through QVariant, which needs the type declared here.
Q_DECLARE_METATYPE(GeoPosition)

class tst_GeoPosition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void distance_data()
    {
        QTest::addColumn<GeoPosition>("from");
        QTest::addColumn<GeoPosition>("to");
        QTest::addColumn<double>("metres");
        QTest::addColumn<double>("tolerance");
        // One degree along a meridian is the mean radius times π/180.
        QTest::newRow("derselbe Ort") << GeoPosition{48.1374, 11.5755} << GeoPosition{48.1374, 11.5755} << 0.0 << 0.0;
        QTest::newRow("ein Grad nach Norden") << GeoPosition{10, 20} << GeoPosition{11, 20} << 111195.08 << 0.01;
        QTest::newRow("München nach Berlin")
            << GeoPosition{48.1374, 11.5755} << GeoPosition{52.5200, 13.4050} << 504400.0 << 1000.0;
        // The two points are one degree apart across the 180° meridian, though their longitudes
        // differ by 359.
        QTest::newRow("über die Datumsgrenze") << GeoPosition{0, 179.5} << GeoPosition{0, -179.5} << 111195.08 << 0.01;
        // Opposite points are the longest distance there is: π times the mean radius.
        QTest::newRow("halbe Erde") << GeoPosition{0, 0} << GeoPosition{0, 180} << 20015114.35 << 1.0;
    }

    void distance()
    {
        QFETCH(GeoPosition, from);
        QFETCH(GeoPosition, to);
        QFETCH(double, metres);
        QFETCH(double, tolerance);
        QVERIFY2(std::abs(from.distance(to) - metres) <= tolerance, qPrintable(QString::number(from.distance(to))));
        // Swapping the ends must give the same distance.
        QCOMPARE(from.distance(to), to.distance(from));
    }

    void comparedByValue()
    {
        QCOMPARE(GeoPosition({1.5, -2}), GeoPosition({1.5, -2}));
        QVERIFY(GeoPosition({1.5, -2}) != GeoPosition({-2, 1.5}));
        // Equal positions need equal hashes, or lookups in a QHash or QSet would miss them.
        QCOMPARE(qHash(GeoPosition{1.5, -2}), qHash(GeoPosition{1.5, -2}));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_GeoPosition)
#include "tst_GeoPosition.moc"
