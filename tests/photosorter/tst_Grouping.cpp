/*
 * Feeds hand-made media items to a PhotoSorter and checks the names, details, kinds and order of
 * the groups that come back. A test sets up a Fixture, may store a home and fill the table of
 * places, then calls build, which waits for the sorter's callback. Positions are looked up through
 * the process-wide current Geocoder, which the Fixture sets and clears again, so two Fixtures must
 * not live at the same time. Tests of a rebuild set lastItems instead and watch groupsChanged.
 */
#include "photosorter/GroupingRun.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "recipes/RecipeBook.h"
#include "platform/TableGeocoder.h"
#include "support/ScriptedGeocoder.h"
#include "support/TestMain.h"
#include "SorterMetaTypes.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <cmath>
#include <memory>

namespace {

// The tests' own measure: a position's two numbers are metres on a plane, so a
// boundary lies exactly where a test puts it.
double flat(const GeoPosition& a, const GeoPosition& b)
{
    return std::hypot(a.latitude - b.latitude, a.longitude - b.longitude);
}

// Rome and Naples lie 200 km apart and Vienna and Salzburg 300 km, both over the 100 km at which
// clusters split. All four are far outside the 60 km around home.
const GeoPosition home{0, 0};
const GeoPosition rome{1000000, 0};
const GeoPosition naples{1200000, 0};
const GeoPosition vienna{0, 1000000};
const GeoPosition salzburg{0, 1300000};

// Starting at ten in the morning leaves room for a series on one day: fifteen pictures 600 seconds
// apart end at 12:20.
QDateTime march(int day, int hour = 10)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, 0));
}

// The name becomes the file path, so two pictures in one test need different names to stay
// distinguishable.
MediaItem photo(const QString& name, std::optional<QDateTime> date, std::optional<GeoPosition> at = std::nullopt,
                MediaItem::Kind kind = MediaItem::Kind::normal)
{
    MediaItem item = MediaItem::file(QStringLiteral("/bilder/") + name + QStringLiteral(".jpg"), date, at);
    item.kind = kind;
    return item;
}

// count photos from start on, one every step seconds, all at the position.
QList<MediaItem> photos(const QString& prefix, int count, const QDateTime& start, std::optional<GeoPosition> at,
                        qint64 step = 600)
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(photo(prefix + QString::number(i), start.addSecs(step * i), at));
    return items;
}

// The third field, which placesShownAreAtMostFour fills with a region, stays empty here. A journey
// through several of these towns is therefore named after its country.
Placemark town(const QString& name, const QString& country, const GeoPosition& at)
{
    return Placemark{name, std::nullopt, std::nullopt, country, at};
}

// Keeps the order of the groups, so comparing the result with a list checks their number and order
// as well as their names.
QStringList names(const QList<PhotoGroup>& groups)
{
    QStringList names;
    for (const PhotoGroup& group : groups)
        names.append(group.name);
    return names;
}

QStringList details(const QList<PhotoGroup>& groups)
{
    QStringList details;
    for (const PhotoGroup& group : groups)
        details.append(group.detail);
    return details;
}

// A sorter over fresh settings with the tests' measure, no volumes and a scripted
// geocoder that knows the places put into places.
struct Fixture {
    // Declared before the sorter, which takes a reference to it: members are built in this order
    // and destroyed in reverse, so the settings outlive the sorter.
    std::unique_ptr<Defaults> defaults = std::make_unique<Defaults>(
        TestSupport::makeFolder(QStringLiteral("einstellungen")) + QStringLiteral("/settings.json"));
    PhotoSorter sorter{*defaults};
    std::shared_ptr<ScriptedGeocoder> geocoder = std::make_shared<ScriptedGeocoder>();
    // Looked up by the exact picture position. The Placemark stored under a key may carry another
    // position, which some tests use to tell a picture's position from its town's. Fill it before
    // the build starts, since lookups read it while the build runs.
    QHash<GeoPosition, Placemark> places;
    QStringList statuses;

    Fixture()
    {
        sorter.setVolumeSource([] { return QStringList(); });
        sorter.setDistance(&flat);
        // A request holds either a position or a typed name. A name, or a position that is not in
        // places, gets an empty list, which means nothing found and not an error. The lambda keeps
        // this, so a Fixture must stay where it was made.
        geocoder->setScript([this](const ScriptedGeocoder::Request& request) -> Geocoder::Answer {
            const GeoPosition* at = std::get_if<GeoPosition>(&request);
            if (at && places.contains(*at))
                return QList<Placemark>{places.value(*at)};
            return QList<Placemark>();
        });
        Geocoder::setCurrent(geocoder);
        // Records the status texts in the order they appear, so a test can check which items were
        // announced for a lookup.
        QObject::connect(&sorter, &PhotoSorter::statusChanged, [this] { statuses.append(sorter.status()); });
    }
    ~Fixture() { Geocoder::setCurrent(nullptr); }

    // Runs the event loop until the callback has delivered. The optional tells an empty result
    // from none at all: after a timeout it is still unset, which is why callers check
    // QVERIFY(groups) before they dereference it.
    std::optional<QList<PhotoGroup>> build(const QList<MediaItem>& items)
    {
        std::optional<QList<PhotoGroup>> groups;
        sorter.buildGroups(items, [&](QList<PhotoGroup> result) { groups = std::move(result); });
        if (!QTest::qWaitFor([&] { return groups.has_value(); }, TestSupport::kPatience))
            qWarning("the grouping did not end");
        return groups;
    }

    // A home at the origin, named "Zuhause" like the local events' detail says.
    void storeHome() { sorter.setHome(QStringLiteral("Zuhause"), home); }
};

} // namespace


// Each test makes its own Fixture, so homes, places and statuses do not carry over. A slot ending
// in _data supplies the rows for the slot of the same name, which fetches the columns by name and
// type; both sides must change together.
class tst_Grouping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No items still means a finished build: the callback delivers an empty list. No status is
    // shown and no home is chosen on the way.
    void emptyInputGivesNothing()
    {
        Fixture f;
        const auto groups = f.build({});
        QVERIFY(groups);
        QVERIFY(groups->isEmpty());
        QVERIFY(f.statuses.isEmpty());
        QVERIFY(!f.sorter.home());
    }

    void withoutPlacesEverythingGoesToMonths()
    {
        Fixture f;
        // Located items whose lookups all find nothing, and items without location.
        const QList<MediaItem> items{photo(QStringLiteral("a"), march(5), rome), photo(QStringLiteral("b"), std::nullopt),
                                     photo(QStringLiteral("c"), QDateTime(QDate(2024, 4, 2), QTime(9, 0))),
                                     photo(QStringLiteral("d"), march(6), naples)};
        const auto groups = f.build(items);
        QVERIFY(groups);
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Ohne Datum"), QStringLiteral("2024/03 März"),
                                              QStringLiteral("2024/04 April")}));
        QCOMPARE(details(*groups), QStringList({QStringLiteral("Alltag Ohne Datum (ohne Reise erkannt)"),
                                                QStringLiteral("Alltag März 2024 (ohne Reise erkannt)"),
                                                QStringLiteral("Alltag April 2024 (ohne Reise erkannt)")}));
        // Pictures a and d share the March group although they lie 200 km apart: without a place
        // found, only the month counts.
        QCOMPARE(groups->at(1).items.size(), 2);
        for (const PhotoGroup& group : *groups)
            QCOMPARE(group.kind, PhotoGroup::Kind::month);
        // An automatic home needs a town, and no lookup returned one.
        QVERIFY(!f.sorter.home());
        // The numbers are places in date order with undated items first: b, a, d, c. The located
        // pictures a and d are thus second and third of four; the two without a position are
        // counted but not announced.
        QCOMPARE(f.statuses, QStringList({QStringLiteral("Bestimme Orte 2 von 4 …"),
                                          QStringLiteral("Bestimme Orte 3 von 4 …")}));
    }

    // Both limits still belong to the cluster: 172800 seconds and 100000 metres keep the pictures
    // together, one more of either splits them. A pause over two days also keeps the journeys
    // apart, so that row expects two groups.
    void clusterBoundaries_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<GeoPosition>("second");
        QTest::addColumn<QStringList>("groupNames");
        QTest::addColumn<QString>("firstDetail");
        // Days are counted by the pictures, not by the span: the 5th and the 7th of March give two
        // days, not three.
        QTest::newRow("genau zwei Tage") << qint64(172800) << rome << QStringList{QStringLiteral("Rom März 2024")}
                                         << QStringLiteral("Ausflug · Rom, Italien · 2 Tage");
        QTest::newRow("eine Sekunde mehr")
            << qint64(172801) << rome << QStringList{QStringLiteral("Rom März 2024"), QStringLiteral("Rom März 2024")}
            << QStringLiteral("Ausflug · Rom, Italien · 1 Tag");
        // One cluster takes one town, so the second picture's own town, Tivoli, does not show up
        // here. In the last row there are two clusters and both towns are listed.
        QTest::newRow("genau 100 km") << qint64(3600) << GeoPosition{rome.latitude + 100000, 0}
                                      << QStringList{QStringLiteral("Rom März 2024")}
                                      << QStringLiteral("Ausflug · Rom, Italien · 1 Tag");
        // Split into two clusters, which one journey joins again.
        QTest::newRow("einen Meter weiter")
            << qint64(3600) << GeoPosition{rome.latitude + 100001, 0} << QStringList{QStringLiteral("Italien März 2024")}
            << QStringLiteral("Ausflug · Rom, Tivoli, Italien · 1 Tag");
    }

    void clusterBoundaries()
    {
        QFETCH(qint64, gap);
        QFETCH(GeoPosition, second);
        QFETCH(QStringList, groupNames);
        QFETCH(QString, firstDetail);
        Fixture f;
        f.storeHome();
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        // Inserting under an existing key would replace Rome's entry. When both pictures are in
        // Rome, Tivoli goes under Naples, a position this test does not ask for.
        f.places.insert(second == rome ? naples : second, town(QStringLiteral("Tivoli"), QStringLiteral("Italien"), second));
        const auto groups = f.build({photo(QStringLiteral("a"), march(5), rome),
                                     photo(QStringLiteral("b"), march(5).addSecs(gap), second)});
        QVERIFY(groups);
        QCOMPARE(names(*groups), groupNames);
        QCOMPARE(groups->first().detail, firstDetail);
    }

    // Near home a cluster needs 15 pictures to become an event of its own; 14 go to the month.
    // Exactly 60000 metres still counts as near, and one metre more makes it a journey. The name
    // shows which it was: a local event carries the day, a journey only the month.
    void nearHome_data()
    {
        QTest::addColumn<double>("clusterDistance");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("groupNames");
        QTest::newRow("14 Bilder in der Nähe") << 60000.0 << 14 << QStringList{QStringLiteral("2024/03 März")};
        QTest::newRow("15 Bilder genau 60 km entfernt")
            << 60000.0 << 15 << QStringList{QStringLiteral("Dorf 5. März 2024")};
        QTest::newRow("15 Bilder etwas weiter") << 60001.0 << 15 << QStringList{QStringLiteral("Dorf März 2024")};
    }

    void nearHome()
    {
        QFETCH(double, clusterDistance);
        QFETCH(int, count);
        QFETCH(QStringList, groupNames);
        Fixture f;
        f.storeHome();
        const GeoPosition at{clusterDistance, 0};
        f.places.insert(at, town(QStringLiteral("Dorf"), QStringLiteral("Deutschland"), at));
        const auto groups = f.build(photos(QStringLiteral("fest"), count, march(5), at));
        QVERIFY(groups);
        QCOMPARE(names(*groups), groupNames);
        // Only the middle row gives a local event, so the detail text is checked there alone.
        if (groups->first().kind == PhotoGroup::Kind::local)
            QCOMPARE(groups->first().detail, QStringLiteral("In der Nähe von zuhause (Zuhause) – Ereignis, kein Urlaub"));
    }

    // The place's own position decides here, not the picture's: the village pictures stay 1000
    // metres from home in both rows. At 59999 metres Germany is the home country and a single
    // picture in Vienna is a vacation; at 60000 Austria is, and the same picture is an excursion.
    void homeCountryNeedsAPlaceCloserThanTheRadius_data()
    {
        QTest::addColumn<double>("placeDistance");
        QTest::addColumn<QString>("viennaDetail");
        // A place exactly at the radius does not name the home country; the country
        // most places name (Austria, twice) is then the home country.
        QTest::newRow("genau 60 km") << 60000.0 << QStringLiteral("Ausflug · Wien, Österreich · 1 Tag");
        QTest::newRow("knapp darunter") << 59999.0 << QStringLiteral("Urlaub · Wien, Österreich · 1 Tag");
    }

    void homeCountryNeedsAPlaceCloserThanTheRadius()
    {
        QFETCH(double, placeDistance);
        QFETCH(QString, viennaDetail);
        Fixture f;
        f.storeHome();
        const GeoPosition village{1000, 0};
        f.places.insert(village, town(QStringLiteral("Dorf"), QStringLiteral("Deutschland"), GeoPosition{placeDistance, 0}));
        f.places.insert(vienna, town(QStringLiteral("Wien"), QStringLiteral("Österreich"), vienna));
        f.places.insert(salzburg, town(QStringLiteral("Salzburg"), QStringLiteral("Österreich"), salzburg));
        // Fifteen pictures are just enough for a local event. They still count as one place for
        // the home country: counted by pictures, Germany would beat Austria 15 to 2 and the first
        // row would fail.
        QList<MediaItem> items = photos(QStringLiteral("dorf"), 15, march(1), village);
        items.append(photo(QStringLiteral("wien"), march(10), vienna));
        items.append(photo(QStringLiteral("salzburg"), march(20), salzburg));
        const auto groups = f.build(items);
        QVERIFY(groups);
        // Journeys come before local events, even though the village pictures are the oldest. The
        // ten days between Vienna and Salzburg keep them two journeys despite the shared country.
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Wien März 2024"), QStringLiteral("Salzburg März 2024"),
                                              QStringLiteral("Dorf 1. März 2024")}));
        const auto wien = std::find_if(groups->cbegin(), groups->cend(),
                                       [](const PhotoGroup& g) { return g.name.startsWith(QStringLiteral("Wien")); });
        QVERIFY(wien != groups->cend());
        QCOMPARE(wien->detail, viennaDetail);
    }

    // Within the home country a journey is a vacation only with at least 10 pictures and at least
    // 2 days. The second and third rows each miss one of the two conditions by one.
    void journeySize_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("days");
        QTest::addColumn<PhotoGroup::Kind>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("10 Bilder an 2 Tagen") << 10 << 2 << PhotoGroup::Kind::event
                                              << QStringLiteral("Urlaub · Rom, Deutschland · 2 Tage");
        QTest::newRow("9 Bilder an 2 Tagen") << 9 << 2 << PhotoGroup::Kind::trip
                                             << QStringLiteral("Ausflug · Rom, Deutschland · 2 Tage");
        QTest::newRow("10 Bilder an einem Tag") << 10 << 1 << PhotoGroup::Kind::trip
                                                << QStringLiteral("Ausflug · Rom, Deutschland · 1 Tag");
    }

    void journeySize()
    {
        QFETCH(int, count);
        QFETCH(int, days);
        QFETCH(PhotoGroup::Kind, kind);
        QFETCH(QString, detail);
        Fixture f;
        f.storeHome();
        // A town far from home in the home country (the only country named).
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Deutschland"), rome));
        // Spreads the pictures over two calendar days from 8:00 on: ten get a step of 13200
        // seconds and end 33 hours later at 17:00 the next day, nine get 14400 and end at 16:00.
        // With two days the count must be above 1, or this divides by zero.
        const qint64 step = days == 1 ? 600 : 86400 / (count - 1) + 3600;
        const auto groups = f.build(photos(QStringLiteral("reise"), count, march(5, 8), rome, step));
        QVERIFY(groups);
        QCOMPARE(groups->size(), 1);
        QCOMPARE(groups->first().kind, kind);
        QCOMPARE(groups->first().detail, detail);
    }

    // One picture on one day is enough abroad; the limits checked in journeySize hold for the home
    // country. The village close to home makes Germany the home country, and its three pictures
    // are too few for an event, so Rome comes first.
    void abroadIsAlwaysAVacation()
    {
        Fixture f;
        f.storeHome();
        const GeoPosition village{1000, 0};
        f.places.insert(village, town(QStringLiteral("Dorf"), QStringLiteral("Deutschland"), village));
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        QList<MediaItem> items = photos(QStringLiteral("dorf"), 3, march(1), village);
        items.append(photo(QStringLiteral("rom"), march(10), rome));
        const auto groups = f.build(items);
        QVERIFY(groups);
        QCOMPARE(groups->first().kind, PhotoGroup::Kind::event);
        QCOMPARE(groups->first().detail, QStringLiteral("Urlaub · Rom, Italien · 1 Tag"));
    }

    void journeysJoinAcrossHomeButNotAcrossBorders()
    {
        Fixture f;
        f.storeHome();
        const GeoPosition village{1000, 0};
        f.places.insert(village, town(QStringLiteral("Dorf"), QStringLiteral("Deutschland"), village));
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        f.places.insert(naples, town(QStringLiteral("Neapel"), QStringLiteral("Italien"), naples));
        f.places.insert(vienna, town(QStringLiteral("Wien"), QStringLiteral("Österreich"), vienna));
        // Rome, a short stop at home, Naples a day later: one journey; Vienna the
        // next day is another country and another journey.
        const QList<MediaItem> items{photo(QStringLiteral("rom"), march(5, 9), rome),
                                     photo(QStringLiteral("dorf"), march(5, 18), village),
                                     photo(QStringLiteral("neapel"), march(6, 9), naples),
                                     photo(QStringLiteral("wien"), march(7, 9), vienna)};
        const auto groups = f.build(items);
        QVERIFY(groups);
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Italien März 2024"), QStringLiteral("Wien März 2024"),
                                              QStringLiteral("2024/03 März")}));
        QCOMPARE(groups->first().detail, QStringLiteral("Urlaub · Rom, Neapel, Italien · 2 Tage"));
        // The village picture between Rome and Naples does not become part of the journey; it ends
        // up in the month group. Rome and Naples are exactly 24 hours apart.
        QCOMPARE(groups->first().items.size(), 2);
    }

    // The towns are 150 km and one hour apart, so each forms its own cluster and one journey joins
    // all six. Their common region names the group in place of the country, and the detail lists
    // the first four towns in the order visited.
    void placesShownAreAtMostFour()
    {
        Fixture f;
        f.storeHome();
        QList<MediaItem> items;
        const QStringList towns{QStringLiteral("Rom"), QStringLiteral("Neapel"), QStringLiteral("Bari"),
                                QStringLiteral("Lecce"), QStringLiteral("Tarent"), QStringLiteral("Matera")};
        for (int i = 0; i < towns.size(); ++i) {
            const GeoPosition at{1000000.0 + 150000.0 * i, 0};
            f.places.insert(at, Placemark{towns[i], std::nullopt, QStringLiteral("Süditalien"), QStringLiteral("Italien"), at});
            items.append(photo(towns[i], march(5).addSecs(3600 * i), at));
        }
        const auto groups = f.build(items);
        QVERIFY(groups);
        QCOMPARE(names(*groups), QStringList{QStringLiteral("Süditalien März 2024")});
        QCOMPARE(groups->first().detail, QStringLiteral("Ausflug · Rom, Neapel, Bari, Lecce, Italien · 1 Tag"));
    }

    // A journey over two months is named with both, but only with the year in which it ends: 28
    // December 2024 to 3 January 2025 gives "Dezember–Januar 2025".
    void journeyOverNewYear_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("name");
        QTest::newRow("Jahreswechsel") << QDateTime(QDate(2024, 12, 28), QTime(10, 0))
                                       << QDateTime(QDate(2025, 1, 3), QTime(10, 0)) << QStringLiteral("Rom Dezember–Januar 2025");
        QTest::newRow("ein Monat") << march(5) << march(8) << QStringLiteral("Rom März 2024");
    }

    void journeyOverNewYear()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, name);
        Fixture f;
        f.storeHome();
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        QList<MediaItem> items;
        // A picture every day keeps the pauses at 24 hours. With pictures only on the first and
        // last day, the six days between them would split the journey.
        for (QDateTime day = start; day <= end; day = day.addDays(1))
            items.append(photo(day.toString(Qt::ISODate), day, rome));
        const auto groups = f.build(items);
        QVERIFY(groups);
        QCOMPARE(names(*groups), QStringList{name});
    }

    // Without dates there is no pause to measure, so the undated pictures from Rome and Naples are
    // not joined, though they share a country. The undated Naples picture also stays apart from
    // the dated one, and undated groups come first.
    void undatedClustersStayApart()
    {
        Fixture f;
        f.storeHome();
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        f.places.insert(naples, town(QStringLiteral("Neapel"), QStringLiteral("Italien"), naples));
        const auto groups = f.build({photo(QStringLiteral("a"), std::nullopt, rome),
                                     photo(QStringLiteral("b"), std::nullopt, naples),
                                     photo(QStringLiteral("c"), march(5), naples)});
        QVERIFY(groups);
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Rom Ohne Datum"), QStringLiteral("Neapel Ohne Datum"),
                                              QStringLiteral("Neapel März 2024")}));
        // Days are counted from dates, so a group without any has zero.
        QCOMPARE(groups->at(0).detail, QStringLiteral("Ausflug · Rom, Italien · 0 Tage"));
    }

    void lastPositionIsCarriedAcrossClusters()
    {
        Fixture f;
        f.storeHome();
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        f.places.insert(vienna, town(QStringLiteral("Wien"), QStringLiteral("Österreich"), vienna));
        // The cluster that begins with an unlocated picture measures Vienna against
        // Rome, seen three days before, and splits.
        const MediaItem unlocated = photo(QStringLiteral("ohne"), march(8, 9));
        const auto groups = f.build({photo(QStringLiteral("rom"), march(5, 9), rome), unlocated,
                                     photo(QStringLiteral("wien"), march(8, 10), vienna)});
        QVERIFY(groups);
        // Rome and Vienna are named once each; the first met, Italy, is the home country.
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Wien März 2024"), QStringLiteral("Rom März 2024"),
                                              QStringLiteral("2024/03 März")}));
        QCOMPARE(groups->last().items, QList<MediaItem>{unlocated});
    }

    // One picture of nearly every kind, given out of order. Recipes, products and documents get
    // one group each, screenshots one per month with the undated first, and the everyday months
    // follow at the end.
    void kindGroupsAndOrder()
    {
        Fixture f;
        using K = MediaItem::Kind;
        const QList<MediaItem> items{
            photo(QStringLiteral("s-april"), QDateTime(QDate(2024, 4, 2), QTime(9, 0)), std::nullopt, K::screenshot),
            photo(QStringLiteral("beleg"), march(3), std::nullopt, K::document),
            photo(QStringLiteral("s-maerz"), march(9), std::nullopt, K::screenshot),
            photo(QStringLiteral("alltag"), march(9)),
            photo(QStringLiteral("s-ohne"), std::nullopt, std::nullopt, K::screenshot),
            photo(QStringLiteral("kuchen"), march(1), std::nullopt, K::recipe),
            photo(QStringLiteral("ohne"), std::nullopt),
            photo(QStringLiteral("schuh"), march(2), std::nullopt, K::product),
        };
        const auto groups = f.build(items);
        QVERIFY(groups);
        QCOMPARE(names(*groups),
                 QStringList({QStringLiteral("Rezepte"), QStringLiteral("Produktfotos"), QStringLiteral("Belege & Dokumente"),
                              QStringLiteral("Ohne Datum"), QStringLiteral("März 2024"), QStringLiteral("April 2024"),
                              QStringLiteral("Ohne Datum"), QStringLiteral("2024/03 März")}));
        // Without a language model that reads categories, recipes are not sorted by them.
        QVERIFY(!RecipeBook::sortsByCategory());
        QCOMPARE(groups->at(0).detail,
                 QStringLiteral("Erkannt am Text (Zutaten, Mengen, Backofen …) – wird abgelegt und durchsuchbar"));
        QCOMPARE(groups->at(1).detail, QStringLiteral("Erkannt am Bildinhalt"));
        // Documents are known here by their text, not by their look.
        QCOMPARE(groups->at(2).detail, QStringLiteral("Erkannt am Text"));
        // Screenshots without a date and everyday pictures without one both give a group called
        // "Ohne Datum", so position and kind have to tell them apart.
        for (int i = 3; i < 6; ++i) {
            QCOMPARE(groups->at(i).kind, PhotoGroup::Kind::screenshot);
            QCOMPARE(groups->at(i).detail, QStringLiteral("Bildschirmfotos"));
        }
        QCOMPARE(groups->at(6).kind, PhotoGroup::Kind::month);
        // Every group has its target: recipes go to the recipe book's folder.
        QVERIFY(groups->at(0).target.isFolder());
    }

    void automaticHome()
    {
        Fixture f;
        f.places.insert(rome, town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome));
        // The town lies 500 metres from its pictures, so the check below can tell which of the two
        // positions became the home.
        f.places.insert(naples, town(QStringLiteral("Neapel"), QStringLiteral("Italien"), GeoPosition{1200500, 0}));
        QList<MediaItem> items = photos(QStringLiteral("rom"), 3, march(1), rome);
        items.append(photos(QStringLiteral("neapel"), 5, march(10), naples));
        const auto groups = f.build(items);
        QVERIFY(groups);
        // The town of the most pictures, at the town's own position.
        QCOMPARE(f.sorter.homeName(), QStringLiteral("Neapel"));
        QCOMPARE(f.sorter.home(), std::optional<GeoPosition>(GeoPosition{1200500, 0}));
        // The home that was found is also written to the settings, not just kept in the sorter.
        QCOMPARE(f.defaults->string(QStringLiteral("photoHomeName")), std::optional<QString>(QStringLiteral("Neapel")));
        // Five pictures near the new home are no event; Rome is an excursion at home.
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Rom März 2024"), QStringLiteral("2024/03 März")}));
        // Rome is 200.5 km from the new home, so it is a journey, and three pictures on one day in
        // the home country make it an excursion.
        QCOMPARE(groups->first().kind, PhotoGroup::Kind::trip);
    }

    // A town in the answer gives the home its name; without one the typed text is kept. The typed
    // "Toskana " ends in a blank and the region in the answer does not, so the second row shows
    // which was stored. An answer without a position counts as not found, just like an error.
    void setHomeNamed_data()
    {
        QTest::addColumn<QList<Placemark>>("answer");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("storedName");
        const GeoPosition tuscany{43.4, 11.0};
        QTest::newRow("Stadt") << QList<Placemark>{town(QStringLiteral("Florenz"), QStringLiteral("Italien"), tuscany)}
                               << false << true << QStringLiteral("Florenz");
        QTest::newRow("Gegend ohne Stadt") << QList<Placemark>{Placemark{std::nullopt, std::nullopt, QStringLiteral("Toskana"),
                                                                         QStringLiteral("Italien"), tuscany}}
                                           << false << true << QStringLiteral("Toskana ");
        QTest::newRow("ohne Position") << QList<Placemark>{Placemark{QStringLiteral("Florenz"), std::nullopt, std::nullopt,
                                                                     QStringLiteral("Italien"), std::nullopt}}
                                       << false << false << QString();
        QTest::newRow("nichts gefunden") << QList<Placemark>() << false << false << QString();
        QTest::newRow("Fehler") << QList<Placemark>() << true << false << QString();
    }

    void setHomeNamed()
    {
        QFETCH(QList<Placemark>, answer);
        QFETCH(bool, failing);
        QFETCH(bool, found);
        QFETCH(QString, storedName);
        Fixture f;
        // The fixture's script answers every typed name with an empty list. It is taken out so
        // that the answer queued below decides the row.
        f.geocoder->setScript({});
        if (failing)
            f.geocoder->enqueue(Error::message(QStringLiteral("kaputt")));
        else
            f.geocoder->enqueue(answer);
        // The rebuild after a new home works on lastItems; one dated picture gives it a month
        // group to publish.
        f.sorter.lastItems = {photo(QStringLiteral("a"), march(5))};
        QSignalSpy published(&f.sorter, &PhotoSorter::groupsChanged);
        std::optional<bool> result;
        f.sorter.setHome(QStringLiteral("Toskana "), [&](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, found);
        QCOMPARE(f.geocoder->requests().value(0), ScriptedGeocoder::Request(QStringLiteral("Toskana ")));
        if (!found) {
            QVERIFY(!f.sorter.home());
            QVERIFY(!f.defaults->contains(QStringLiteral("photoHomeName")));
            // Lets a publication that is already queued arrive first, so that a count of zero
            // means something.
            QCoreApplication::processEvents();
            QCOMPARE(published.size(), 0);
            return;
        }
        QCOMPARE(f.sorter.homeName(), storedName);
        QCOMPARE(f.sorter.home(), std::optional<GeoPosition>(GeoPosition{43.4, 11.0}));
        // The rebuild follows and publishes the groups of the last items.
        QTRY_COMPARE(published.size(), 1);
        QCOMPARE(names(f.sorter.groups()), QStringList{QStringLiteral("2024/03 März")});
    }

    void lateRebuildKeepsANewerAnalysis_data()
    {
        QTest::addColumn<bool>("analysisBegins");
        QTest::newRow("neue Analyse begonnen") << true;
        QTest::newRow("keine neue Analyse") << false;
    }

    void lateRebuildKeepsANewerAnalysis()
    {
        QFETCH(bool, analysisBegins);
        Fixture f;
        f.storeHome();
        // Starts without permits, so the lookup blocks in the script until the test releases it.
        // This works only because the script does not run on the test's thread, which goes on
        // meanwhile.
        QSemaphore answer;
        // The held answer goes out also when a check fails.
        const auto letGo = qScopeGuard([&answer] { answer.release(10); });
        f.geocoder->setScript([&](const ScriptedGeocoder::Request&) -> Geocoder::Answer {
            answer.acquire();
            return QList<Placemark>{town(QStringLiteral("Rom"), QStringLiteral("Italien"), rome)};
        });
        f.sorter.lastItems = {photo(QStringLiteral("rom"), march(5), rome)};
        QSignalSpy published(&f.sorter, &PhotoSorter::groupsChanged);
        f.sorter.regroupTargets();
        // Once this status shows, the rebuild is under way and cannot finish, since its answer is
        // held back. What follows therefore falls in the middle of the run.
        QTRY_COMPARE(f.sorter.status(), QStringLiteral("Bestimme Orte 1 von 1 …"));
        // Choosing a new source is what marks a new analysis here. The rebuild that ends
        // afterwards must then drop its groups instead of publishing them.
        if (analysisBegins) {
            f.sorter.setSourceIsLibrary(true);
            f.sorter.setSourceFolder(std::nullopt);
        }
        answer.release();
        // Waiting for groupsChanged would not do, as one row expects none. The run is a child
        // object of the sorter, so when no such child is left it has ended; the events after that
        // deliver what it queued.
        QTRY_VERIFY(f.sorter.findChildren<GroupingRun*>().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(published.size(), analysisBegins ? 0 : 1);
        QCOMPARE(f.sorter.groups().isEmpty(), analysisBegins);
    }

    // The offline place table of the program, with its real distances.
    void groupsNamedThroughTheRealTable()
    {
        Fixture f;
        // An empty function takes away the plane measure, so latitudes and longitudes are measured
        // as real distances again.
        f.sorter.setDistance({});
        Geocoder::setCurrent(std::make_shared<TableGeocoder>());
        f.sorter.lastItems = {photo(QStringLiteral("a"), march(5))};
        QSignalSpy published(&f.sorter, &PhotoSorter::groupsChanged);
        std::optional<bool> found;
        f.sorter.setHome(QStringLiteral("München"), [&](bool ok) { found = ok; });
        QTRY_VERIFY(found.has_value());
        QVERIFY(*found);
        QCOMPARE(f.sorter.homeName(), QStringLiteral("München"));
        QVERIFY(f.sorter.home()->distance({48.137, 11.575}) < 1000);
        // The rebuild started by setHome has to finish before the next build begins, so the two do
        // not overlap.
        QTRY_COMPARE(published.size(), 1);

        const GeoPosition marienplatz{48.1374, 11.5755};
        const GeoPosition wuerzburg{49.7939, 9.9512};
        const GeoPosition regensburg{49.0151, 12.1016};
        const GeoPosition paris{48.8566, 2.3522};
        QList<MediaItem> items = photos(QStringLiteral("fest"), 15, march(1), marienplatz);
        // Würzburg and Regensburg are well over 100 km apart, so they form two clusters, and six
        // hours between them make one journey. Both lie in Bavaria, which names the group.
        items.append(photo(QStringLiteral("wuerzburg"), march(10, 9), wuerzburg));
        items.append(photo(QStringLiteral("regensburg"), march(10, 15), regensburg));
        items.append(photo(QStringLiteral("paris"), march(20), paris));
        const auto groups = f.build(items);
        QVERIFY(groups);
        // Vacation, excursion, local event: the kind decides the order here, as by date it would
        // be exactly the reverse.
        QCOMPARE(names(*groups), QStringList({QStringLiteral("Paris März 2024"), QStringLiteral("Bayern März 2024"),
                                              QStringLiteral("München 1. März 2024")}));
        QCOMPARE(details(*groups),
                 QStringList({QStringLiteral("Urlaub · Paris, Frankreich · 1 Tag"),
                              QStringLiteral("Ausflug · Würzburg, Regensburg, Deutschland · 1 Tag"),
                              QStringLiteral("In der Nähe von zuhause (München) – Ereignis, kein Urlaub")}));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the class.
ORVALIS_TEST_GUILESS_MAIN(tst_Grouping)
#include "tst_Grouping.moc"
