/*
 * Checks the wording and the caching of PlaceNames, then the offline place table behind the
 * program's geocoder. The naming functions are called directly on rows of literal input. Lookups
 * by position run against a ScriptedGeocoder, whose list of requests shows whether an answer came
 * from the cache or was asked for again; those tests wait with QTRY macros, because answers arrive
 * through the event loop. The table tests go through Geocoder::current() or PlaceTable itself,
 * compare its search with a plain scan over the places, and hand it positions, reaches and bytes
 * that it must refuse.
 */
#include "photosorter/PlaceNames.h"
#include "platform/PlaceTable.h"
#include "platform/TableGeocoder.h"
#include "support/ScriptedGeocoder.h"
#include "support/TestMain.h"
#include "SorterMetaTypes.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

// Lets the type be a test data column that addColumn declares and QFETCH reads back. The macro has
// to stand outside every namespace.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

// A null pointer becomes a missing value, whereas "" would give a present but empty one; the
// naming rules are tested on missing parts. The bytes are read as UTF-8, which keeps the umlauts
// in the rows intact.
std::optional<QString> text(const char* value)
{
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// A place from its town, district, state and country (nullptr for a missing one).
Placemark place(const char* locality, const char* district, const char* state, const char* country)
{
    return Placemark{text(locality), text(district), text(state), text(country), std::nullopt};
}

// An answer as a geocoder would give it: only town, country and location are set, so tests can
// tell answers apart by locality alone.
Placemark named(const QString& town, const GeoPosition& at)
{
    return Placemark{town, std::nullopt, std::nullopt, QStringLiteral("Deutschland"), at};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot x() with a partner
// x_data() runs once for each row the partner adds, and QFETCH picks the row's values by column
// name and type, which must match the addColumn calls exactly.
class tst_PlaceNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The key is latitude, comma, longitude, each rounded to two decimals, so positions in the
    // same cell of a hundredth of a degree share one key. For example 48.1351 becomes 48.14 and
    // 11.582 becomes 11.58.
    void coordinateKey_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::addColumn<QString>("key");
        QTest::newRow("Süden und Westen") << GeoPosition{-33.8688, -70.6483} << QStringLiteral("-33.87,-70.65");
        QTest::newRow("Norden und Osten") << GeoPosition{48.1351, 11.582} << QStringLiteral("48.14,11.58");
        // Trailing zeros are kept: 52 gives 52.00, so whole degrees have the same shape of key as
        // all others.
        QTest::newRow("ganze Grade") << GeoPosition{52, 13} << QStringLiteral("52.00,13.00");
        QTest::newRow("Nullpunkt") << GeoPosition{0, 0} << QStringLiteral("0.00,0.00");
    }

    void coordinateKey()
    {
        // The check of the decimal point is a precondition of the test. Under a locale that writes
        // a point anyway, the key would come out right even if it were formatted by locale, and
        // the comma that separates the two numbers would become ambiguous unnoticed.
        QFETCH(GeoPosition, position);
        QFETCH(QString, key);
        // The program's German locale must not turn the point into a comma.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QCOMPARE(PlaceNames::coordinateKey(position), key);
    }

    // These rows pin down how words of administration are cut from the front of a name: a word
    // goes only with the blank behind it and only in its exact case.
    void clean_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("Landkreis") << QStringLiteral("Landkreis Augsburg") << QStringLiteral("Augsburg");
        // More than one word can go: "Landkreis " is removed first, then "Kreis " from what is
        // left.
        QTest::newRow("Landkreis und Kreis") << QStringLiteral("Landkreis Kreis Unna") << QStringLiteral("Unna");
        QTest::newRow("kleines kreis") << QStringLiteral("kreis Unna") << QStringLiteral("kreis Unna");
        QTest::newRow("Unterwegs") << QStringLiteral("Unterwegs") << QStringLiteral("Unterwegs");
        // This row and the next fix the order in which the words are tried. "Region " has its turn
        // before "Kanton ", and a word is not tried again later: "Kanton Region Zürich" loses only
        // "Kanton ", while "Region Kanton Zürich" loses both.
        QTest::newRow("Kanton vor Region") << QStringLiteral("Kanton Region Zürich") << QStringLiteral("Region Zürich");
        QTest::newRow("Region vor Kanton") << QStringLiteral("Region Kanton Zürich") << QStringLiteral("Zürich");
        // A name that is nothing but the word and its blank ends up empty, so callers of clean()
        // must expect an empty result.
        QTest::newRow("nur das Wort") << QStringLiteral("Kreis ") << QString();
        // Without a blank behind it, "Kreis" is part of a longer word and stays.
        QTest::newRow("ohne Blank") << QStringLiteral("Kreisstadt") << QStringLiteral("Kreisstadt");
        QTest::newRow("Metropolitanstadt") << QStringLiteral("Metropolitanstadt Rom") << QStringLiteral("Rom");
    }

    void clean()
    {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(PlaceNames::clean(name), cleaned);
    }

    // The month is written out in German with the year behind it; a missing date has a text of its
    // own instead of an empty name.
    void monthName_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("date");
        QTest::addColumn<QString>("month");
        QTest::newRow("ohne Datum") << std::optional<QDateTime>() << QStringLiteral("Ohne Datum");
        QTest::newRow("März") << std::optional<QDateTime>(QDateTime(QDate(2024, 3, 5), QTime(10, 0)))
                              << QStringLiteral("März 2024");
        QTest::newRow("Januar") << std::optional<QDateTime>(QDateTime(QDate(2023, 1, 31), QTime(23, 0)))
                                << QStringLiteral("Januar 2023");
        // Years are padded to four digits, so 987 appears as 0987.
        QTest::newRow("frühes Jahr") << std::optional<QDateTime>(QDateTime(QDate(987, 12, 1), QTime(12, 0)))
                                     << QStringLiteral("Dezember 0987");
    }

    void monthName()
    {
        QFETCH(std::optional<QDateTime>, date);
        QFETCH(QString, month);
        // German whatever the locale.
        const QLocale before;
        // The default locale is shared by the whole process, and the copy taken above holds the
        // one to return to.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString name = PlaceNames::monthName(date);
        // Restored before the comparison, because a failing QCOMPARE returns from the slot at once
        // and would leave the English locale in place for the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(name, month);
    }

    // The order of preference for a place near home: the town, then the district, then the fixed
    // word "Zuhause". State and country are not used, as the last row shows.
    void localPlaceName_data()
    {
        QTest::addColumn<Placemark>("place");
        QTest::addColumn<QString>("name");
        QTest::newRow("Stadt") << place("Augsburg", "Landkreis Augsburg", "Bayern", "Deutschland") << QStringLiteral("Augsburg");
        // Unlike the names of journeys, the district keeps its "Landkreis" here.
        QTest::newRow("Landkreis bleibt") << place(nullptr, "Landkreis Aichach", "Bayern", "Deutschland")
                                          << QStringLiteral("Landkreis Aichach");
        QTest::newRow("nur Land") << place(nullptr, nullptr, "Bayern", "Deutschland") << QStringLiteral("Zuhause");
    }

    void localPlaceName()
    {
        QFETCH(Placemark, place);
        QFETCH(QString, name);
        QCOMPARE(PlaceNames::localPlaceName(place), name);
    }

    // One list of places gives two results: a single name for the whole journey and the list of
    // its towns. The rows go from the narrowest common name to the widest, town before region
    // before country, and end with the fallback "Unterwegs".
    void journey_data()
    {
        QTest::addColumn<QList<Placemark>>("places");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("towns");
        // The same town throughout wins even where the districts differ, so the name is Lindau and
        // not a region or the country.
        QTest::newRow("eine Stadt, zwei Regionen")
            << QList<Placemark>{place("Lindau", "Landkreis Lindau", "Bayern", "Deutschland"),
                                place("Lindau", "Bodenseekreis", "Baden-Württemberg", "Deutschland")}
            << QStringLiteral("Lindau") << QStringList{QStringLiteral("Lindau")};
        // Several towns in one district take the district's name with "Landkreis " cut off. Füssen
        // comes twice but is listed once, at the place of its first appearance.
        QTest::newRow("zwei Städte, eine Region")
            << QList<Placemark>{place("Füssen", "Landkreis Ostallgäu", "Bayern", "Deutschland"),
                                place("Schwangau", "Landkreis Ostallgäu", "Bayern", "Deutschland"),
                                place("Füssen", "Landkreis Ostallgäu", "Bayern", "Deutschland")}
            << QStringLiteral("Ostallgäu") << QStringList{QStringLiteral("Füssen"), QStringLiteral("Schwangau")};
        // Without districts the state serves as the region, and it is shortened in the same way:
        // "Region Toskana" becomes "Toskana".
        QTest::newRow("Region aus dem Land")
            << QList<Placemark>{place("Florenz", nullptr, "Region Toskana", "Italien"),
                                place("Siena", nullptr, "Region Toskana", "Italien")}
            << QStringLiteral("Toskana") << QStringList{QStringLiteral("Florenz"), QStringLiteral("Siena")};
        // With different regions the name falls back to a country. The two countries differ as
        // well, and the one of the first place is taken.
        QTest::newRow("zwei Regionen")
            << QList<Placemark>{place("Bozen", "Bezirk Bozen", "Südtirol", "Italien"),
                                place("Innsbruck", "Bezirk Innsbruck", "Tirol", "Österreich")}
            << QStringLiteral("Italien") << QStringList{QStringLiteral("Bozen"), QStringLiteral("Innsbruck")};
        // A country used as the common name is not shortened: "Region Kurdistan" keeps its first
        // word although clean() would remove it. Compare the next row, where the country stands in
        // for a missing town and is shortened.
        QTest::newRow("Land ohne Kürzung")
            << QList<Placemark>{place("A", "Kreis A", nullptr, "Region Kurdistan"), place("B", "Kreis B", nullptr, nullptr)}
            << QStringLiteral("Region Kurdistan") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // Neither place has a town or district. The first place's country, shortened from "Kanton
        // Bern", becomes both the name and the only entry in the list of towns; the states do not
        // appear.
        QTest::newRow("ohne Städte und Kreise")
            << QList<Placemark>{place(nullptr, nullptr, "Provinz Nord", "Kanton Bern"),
                                place(nullptr, nullptr, "Provinz Süd", "Schweiz")}
            << QStringLiteral("Bern") << QStringList{QStringLiteral("Bern")};
        // One town known for only part of the journey does not name all of it: the shared district
        // does, while the list of towns holds just the known one.
        QTest::newRow("nur die zweite mit Stadt")
            << QList<Placemark>{place(nullptr, "Landkreis Garmisch-Partenkirchen", "Bayern", "Deutschland"),
                                place("Mittenwald", "Landkreis Garmisch-Partenkirchen", "Bayern", "Deutschland")}
            << QStringLiteral("Garmisch-Partenkirchen") << QStringList{QStringLiteral("Mittenwald")};
        // The list of towns is not empty even when nothing at all is known; it then holds the
        // fallback word.
        QTest::newRow("gar nichts") << QList<Placemark>{place(nullptr, nullptr, nullptr, nullptr)}
                                    << QStringLiteral("Unterwegs") << QStringList{QStringLiteral("Unterwegs")};
        // Towns alone offer no common name when they differ, so the journey gets the fallback
        // while both towns are still listed.
        QTest::newRow("zwei Städte ohne Regionen")
            << QList<Placemark>{place("A", nullptr, nullptr, nullptr), place("B", nullptr, nullptr, nullptr)}
            << QStringLiteral("Unterwegs") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    }

    void journey()
    {
        QFETCH(QList<Placemark>, places);
        QFETCH(QString, name);
        QFETCH(QStringList, towns);
        QCOMPARE(PlaceNames::journeyPlaceName(places), name);
        QCOMPARE(PlaceNames::journeyPlaces(places), towns);
    }

    // Two positions that round to one key cost one request: 48.1371, 11.5754 and 48.1402, 11.5801
    // both give 48.14,11.58. The cache belongs to one PlaceNames object, so a second object starts
    // empty.
    void oneLookupPerKey()
    {
        auto geocoder = std::make_shared<ScriptedGeocoder>();
        // Each position would get a place of its own if it were asked.
        geocoder->setScript([](const ScriptedGeocoder::Request& request) -> Geocoder::Answer {
            // The request is a variant; std::get throws if a lookup by text arrives instead of one
            // by position.
            const auto& at = std::get<GeoPosition>(request);
            // The latitude behind the key makes the answers for the two positions differ. If the
            // second position were looked up itself, its place would not equal the first one.
            return QList<Placemark>{named(PlaceNames::coordinateKey(at) + QString::number(at.latitude), at)};
        });
        PlaceNames names(geocoder);
        const GeoPosition first{48.1371, 11.5754};
        const GeoPosition sameCell{48.1402, 11.5801};
        std::optional<Placemark> one, two;
        bool answered = false;
        names.placemark(first, [&](std::optional<Placemark> place) {
            one = place;
            // The second lookup starts inside the callback of the first. It stays at one request
            // only if the answer for the key is already known when callbacks run, and placemark()
            // must cope with being called again from there.
            names.placemark(sameCell, [&](std::optional<Placemark> again) {
                two = again;
                answered = true;
            });
        });
        // Waits for the inner callback, which can only run after the outer one, so both results
        // are set from here on.
        QTRY_VERIFY(answered);
        QVERIFY(one.has_value());
        QCOMPARE(two, one);
        QCOMPARE(geocoder->requests().size(), 1);

        // A new run asks again.
        PlaceNames nextRun(geocoder);
        bool asked = false;
        nextRun.placemark(sameCell, [&](std::optional<Placemark> place) {
            // The name is the key "48.14,11.58" followed directly by the latitude 48.1402, which
            // shows that the new run asked with its own position. A failing QCOMPARE only leaves
            // this lambda; asked then stays false and the wait below fails too.
            QCOMPARE(place->locality, std::optional<QString>(QStringLiteral("48.14,11.5848.1402")));
            asked = true;
        });
        QTRY_VERIFY(asked);
        QCOMPARE(geocoder->requests().size(), 2);
    }

    // An error and a successful but empty answer are treated alike: the caller gets no place, and
    // nothing is remembered for the key.
    void failuresAreAskedAgain_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("Fehler") << true;
        QTest::newRow("leere Antwort") << false;
    }

    // Three lookups of one position cost two requests: the first fails, the second asks again and
    // succeeds, the third is served from the cache.
    void failuresAreAskedAgain()
    {
        QFETCH(bool, error);
        auto geocoder = std::make_shared<ScriptedGeocoder>();
        const GeoPosition rome{41.9028, 12.4964};
        if (error)
            geocoder->enqueue(Error::message(QStringLiteral("Zeitüberschreitung")));
        else
            geocoder->enqueue(QList<Placemark>());
        // The second queued answer has two places, and the first in the list is the one handed
        // out.
        geocoder->enqueue(QList<Placemark>{named(QStringLiteral("Rom"), rome), named(QStringLiteral("Vatikan"), rome)});
        PlaceNames names(geocoder);
        // Two layers of optional: the outer one is set once the callback has run, the inner one is
        // the answer itself. A single layer could not tell a callback without a place from one
        // that has not run yet.
        std::optional<std::optional<Placemark>> first, second, third;
        names.placemark(rome, [&](std::optional<Placemark> place) { first = place; });
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, std::nullopt);
        names.placemark(rome, [&](std::optional<Placemark> place) { second = place; });
        QTRY_VERIFY(second.has_value());
        QCOMPARE(second->value().locality, std::optional<QString>(QStringLiteral("Rom")));
        // By now the script is used up, so this lookup has to come from the cache; the count of 2
        // below confirms it.
        names.placemark(rome, [&](std::optional<Placemark> place) { third = place; });
        QTRY_VERIFY(third.has_value());
        QCOMPARE(*third, *second);
        QCOMPARE(geocoder->requests().size(), 2);
    }

    void noAnswerAfterTheRunIsGone()
    {
        auto geocoder = std::make_shared<ScriptedGeocoder>();
        geocoder->enqueue(QList<Placemark>{named(QStringLiteral("Rom"), {41.9, 12.5})});
        // Declared outside the block so that it outlives the run and the callback's reference to
        // it stays valid.
        bool called = false;
        {
            // The object is destroyed at the end of the block, before control returns to the event
            // loop that would deliver the answer.
            PlaceNames names(geocoder);
            names.placemark({41.9, 12.5}, [&](std::optional<Placemark>) { called = true; });
        }
        // The answer arrives for a run that is gone and is dropped.
        QTRY_COMPARE(geocoder->requests().size(), 1);
        // Gives a delivery still in the queue its chance to run. Without it the check below could
        // pass merely because nothing had been delivered yet.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // The program's own geocoder: the offline place table.
    void reverseThroughTheTable_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::addColumn<QList<Placemark>>("places");
        // The location is that of the town in the table, not the position asked for, so 52.5200,
        // 13.4050 comes back as 52.52437, 13.41053.
        const Placemark berlin{QStringLiteral("Berlin"), std::nullopt, QStringLiteral("Berlin"),
                               QStringLiteral("Deutschland"), GeoPosition{52.52437, 13.41053}};
        QTest::newRow("Berlin") << GeoPosition{52.5200, 13.4050} << QList<Placemark>{berlin};
        // Lüneburg, the nearest town, lies 33 km away.
        QTest::newRow("30 km bis zur nächsten Stadt")
            << GeoPosition{53.3, 10.9}
            << QList<Placemark>{Placemark{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Deutschland"), std::nullopt}};
        QTest::newRow("offener Atlantik") << GeoPosition{45.0, -30.0} << QList<Placemark>();
        QTest::newRow("Nullpunkt eines kaputten Empfängers") << GeoPosition{0, 0} << QList<Placemark>();
    }

    void reverseThroughTheTable()
    {
        QFETCH(GeoPosition, position);
        QFETCH(QList<Placemark>, places);
        const Geocoder::Answer answer = Geocoder::current()->reverseLookup(position);
        // Prints the geocoder's own error text when the lookup failed, and returns before the
        // answer is dereferenced.
        QVERIFY2(answer, qPrintable(answer.errorText()));
        QCOMPARE(*answer, places);
    }

    // Text is matched without regard to case, outer blanks or umlauts, by German and by other
    // names, and the result carries the German name. An empty town in a row means that no place is
    // expected.
    void forwardThroughTheTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("town");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("country");
        // The French capital is far more populous than its namesake in Texas.
        QTest::newRow("paris") << QStringLiteral("paris") << QStringLiteral("Paris") << QStringLiteral("Île-de-France")
                               << QStringLiteral("Frankreich");
        // Four spellings lead to the same entry; the last combines capitals, a missing umlaut and
        // blanks on both sides.
        for (const char* typed : {"München", "münchen", "Munich", "  MUNCHEN "})
            QTest::newRow(typed) << QString::fromUtf8(typed) << QStringLiteral("München") << QStringLiteral("Bayern")
                                 << QStringLiteral("Deutschland");
        QTest::newRow("Wien") << QStringLiteral("Vienna") << QStringLiteral("Wien") << QStringLiteral("Wien")
                              << QStringLiteral("Österreich");
        QTest::newRow("leer") << QString() << QString() << QString() << QString();
        QTest::newRow("nur Leerzeichen") << QStringLiteral("   ") << QString() << QString() << QString();
        QTest::newRow("unbekannt") << QStringLiteral("Nirgendwo am See") << QString() << QString() << QString();
    }

    void forwardThroughTheTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, town);
        QFETCH(QString, region);
        QFETCH(QString, country);
        const Geocoder::Answer answer = Geocoder::current()->forwardLookup(text);
        QVERIFY2(answer, qPrintable(answer.errorText()));
        // Text that matches nothing is a valid answer with an empty list, so the checks on a first
        // place have to be left out.
        if (town.isEmpty()) {
            QVERIFY(answer->isEmpty());
            return;
        }
        QVERIFY(!answer->isEmpty());
        // The best match stands first; further matches may follow and are not checked.
        const Placemark& first = answer->first();
        QCOMPARE(first.locality, std::optional<QString>(town));
        QCOMPARE(first.administrativeArea, std::optional<QString>(region));
        QCOMPARE(first.subAdministrativeArea, std::nullopt);
        QCOMPARE(first.country, std::optional<QString>(country));
        QVERIFY(first.location.has_value());
    }

    // The lookup by cells finds what a look at every place finds, also where the
    // cells of one degree grow narrow (near the poles) and where the longitudes wrap.
    void nearestAgreesWithEveryPlace_data()
    {
        // Positions are drawn around the centre, up to spread degrees away in latitude and four
        // times that in longitude. The first row thus covers latitudes 68 to 80 and longitudes -4
        // to 44.
        QTest::addColumn<GeoPosition>("centre");
        QTest::addColumn<double>("spread");
        QTest::newRow("Nordkap und Spitzbergen") << GeoPosition{74.0, 20.0} << 6.0;
        QTest::newRow("nahe am Nordpol") << GeoPosition{88.5, 0.0} << 1.5;
        QTest::newRow("Nordpol") << GeoPosition{90.0, 0.0} << 0.5;
        QTest::newRow("Südpol") << GeoPosition{-89.9, 45.0} << 0.1;
        QTest::newRow("Feuerland") << GeoPosition{-54.0, -68.0} << 3.0;
        QTest::newRow("Fidschi über 180°") << GeoPosition{-17.0, 179.9} << 1.5;
        QTest::newRow("Tschukotka über 180°") << GeoPosition{65.5, -179.9} << 3.0;
        QTest::newRow("Mitteleuropa") << GeoPosition{48.0, 11.0} << 2.0;
    }

    void nearestAgreesWithEveryPlace()
    {
        QFETCH(GeoPosition, centre);
        QFETCH(double, spread);
        const Expected<PlaceTable>& table = PlaceTable::builtIn();
        QVERIFY(table);
        constexpr double largestReach = 400000.0;
        // A fixed seed draws the same 300 positions on every run, so a failure can be repeated.
        QRandomGenerator random(4711);
        for (int i = 0; i < 300; ++i) {
            // Near the poles the draw can pass 90 degrees, as with centre 90 and spread 0.5;
            // clamping puts such positions on the pole itself.
            GeoPosition position{std::clamp(centre.latitude + (random.generateDouble() * 2 - 1) * spread, -90.0, 90.0),
                                 centre.longitude + (random.generateDouble() * 2 - 1) * spread * 4};
            // Brings the longitude back into -180 to 180: 181 becomes -179. Without this the rows
            // at 180 degrees would test positions out of range, for which nearest() finds nothing.
            position.longitude = std::remainder(position.longitude, 360.0);
            // The nearest place within the largest reach, the first of the table where
            // several are as near: within any reach it is the one a look at the places in
            // that reach finds, or there is none in reach. No place is nearer than its
            // difference in latitude alone, so a place whose latitude lies well beyond
            // the largest reach is not measured.
            const PlaceTable::Place* nearest = nullptr;
            double nearestDistance = 0;
            for (const PlaceTable::Place& place : table->places()) {
                // Difference in latitude as a distance along the meridian, one degree being about
                // 111 km. Places more than roughly 3.6 degrees away are skipped; the extra one
                // percent keeps rounding from dropping a place right at the limit.
                const double latitudeApart =
                    std::abs(place.position.latitude - position.latitude) * std::numbers::pi / 180 * GeoPosition::earthRadius;
                if (latitudeApart > largestReach * 1.01)
                    continue;
                const double distance = position.distance(place.position);
                // The strict comparison keeps the first of equally near places.
                if (distance <= largestReach && (!nearest || distance < nearestDistance)) {
                    nearest = &place;
                    nearestDistance = distance;
                }
            }
            // The scan knows nothing beyond largestReach, so a reach tested here must not be
            // larger than that.
            for (const double within : {TableGeocoder::townRadius, TableGeocoder::countryRadius, largestReach}) {
                // If the scan found nothing, nearestDistance is still 0 and passes this test, but
                // nearest is null then and so is the expectation.
                const PlaceTable::Place* expected = nearestDistance <= within ? nearest : nullptr;
                const PlaceTable::Place* found = table->nearest(position, within);
                QVERIFY2(bool(found) == bool(expected),
                         qPrintable(QStringLiteral("%1, %2 im Umkreis von %3 m: %4 statt %5")
                                        .arg(position.latitude)
                                        .arg(position.longitude)
                                        .arg(within)
                                        .arg(found ? found->germanName : QStringLiteral("nichts"))
                                        .arg(expected ? expected->germanName : QStringLiteral("nichts"))));
                // Distances are compared, not places, since two places can be equally near. The
                // check above has made sure that expected is set whenever found is.
                if (found)
                    QCOMPARE(position.distance(found->position), position.distance(expected->position));
            }
        }
    }

    // Positions no file may name: nothing is near them.
    void nearestOfNoPlace_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::newRow("Breite 2147483647") << GeoPosition{2147483647.0, 11.0};
        QTest::newRow("Breite 90,5") << GeoPosition{90.5, 0.0};
        QTest::newRow("Länge 190") << GeoPosition{-17.0, 190.0};
        QTest::newRow("keine Zahl") << GeoPosition{std::nan(""), 11.0};
        QTest::newRow("unendlich") << GeoPosition{48.0, std::numeric_limits<double>::infinity()};
    }

    void nearestOfNoPlace()
    {
        QFETCH(GeoPosition, position);
        const Expected<PlaceTable>& table = PlaceTable::builtIn();
        QVERIFY(table);
        // A reach of 10,000 km would take in towns from almost anywhere, so the null result is due
        // to the position and not to the distance.
        QCOMPARE(table->nearest(position, 1e7), nullptr);
        // Through the geocoder the same position gives an empty list and not an error.
        const Geocoder::Answer answer = Geocoder::current()->reverseLookup(position);
        QVERIFY(answer);
        QVERIFY(answer->isEmpty());
    }

    // A reach that is no finite distance finds nothing, even beside a town.
    void nearestWithinNoReach_data()
    {
        QTest::addColumn<double>("within");
        QTest::newRow("unendlich") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus unendlich") << -std::numeric_limits<double>::infinity();
        QTest::newRow("keine Zahl") << std::nan("");
        QTest::newRow("negativ") << -1.0;
    }

    void nearestWithinNoReach()
    {
        QFETCH(double, within);
        const Expected<PlaceTable>& table = PlaceTable::builtIn();
        QVERIFY(table);
        const GeoPosition munich{48.137, 11.575};
        // Shows that a town is there to be found with an ordinary reach; otherwise the null below
        // would prove nothing.
        QVERIFY(table->nearest(munich, 25000.0));
        QCOMPARE(table->nearest(munich, within), nullptr);
    }

    // A finite reach larger than the earth takes in the whole earth: the nearest
    // place of all is found.
    void nearestWithinHugeReach_data()
    {
        QTest::addColumn<double>("within");
        // No two points on the globe lie farther apart than half its circumference, so this reach
        // and the larger ones exclude no place. The largest double checks that computing with the
        // reach does not spoil the search.
        QTest::newRow("halber Erdumfang") << 20037509.0;
        QTest::newRow("1e9 m") << 1e9;
        QTest::newRow("1e15 m") << 1e15;
        QTest::newRow("größte Zahl") << std::numeric_limits<double>::max();
    }

    void nearestWithinHugeReach()
    {
        QFETCH(double, within);
        const Expected<PlaceTable>& table = PlaceTable::builtIn();
        QVERIFY(table);
        for (const GeoPosition& position : {GeoPosition{48.137, 11.575}, GeoPosition{-33.9, 151.2}, GeoPosition{89.9, 0.0}}) {
            // Serves as the yardstick: if something lies within 4,000 km, the nearest place within
            // that reach is also the nearest on earth, and a larger reach must not change the
            // distance.
            const PlaceTable::Place* nearby = table->nearest(position, 4e6);
            QVERIFY(nearby);
            const PlaceTable::Place* found = table->nearest(position, within);
            QVERIFY(found);
            QCOMPARE(position.distance(found->position), position.distance(nearby->position));
        }
    }

    // Parsing accepts the table only as a whole; all kinds of damage give the same message.
    void brokenTableIsRefused()
    {
        QFile file(QStringLiteral(":/orvalis/places.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray table = file.readAll();
        const Expected<PlaceTable> whole = PlaceTable::parse(table);
        // The undamaged bytes must parse first, so that the refusals below are caused by the
        // changes made to them.
        QVERIFY(whole);
        QVERIFY(whole->size() > 20000);
        // No bytes at all, a table cut in half, one byte too many, and a start followed by four
        // 0xff bytes with nothing behind them. The length 12 is those eight characters plus the
        // four bytes.
        for (const QByteArray& broken : QList<QByteArray>{QByteArray(), table.left(table.size() / 2), table + "x",
                                         QByteArray("ORVPLAC1\xff\xff\xff\xff", 12)}) {
            const Expected<PlaceTable> parsed = PlaceTable::parse(broken);
            QVERIFY(!parsed);
            QCOMPARE(parsed.errorText(), QStringLiteral("Die Ortstabelle ist beschädigt."));
        }
    }
};

// A class with Q_OBJECT in a .cpp file needs its generated code included after the class, hence
// the .moc line that follows.
ORVALIS_TEST_GUILESS_MAIN(tst_PlaceNames)
#include "tst_PlaceNames.moc"
