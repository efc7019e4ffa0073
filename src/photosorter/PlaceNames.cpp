/*
 * Gives picture groups their names, in two halves that share no state. The lookup half asks the
 * geocoder for a position and remembers the answer in the object's cache under the rounded
 * coordinates. The naming half is static and works on its arguments alone, so a caller first
 * collects placemarks through the callbacks and then passes them to the naming rules. These rules
 * fall back from town to wider areas and end in fixed German words, so a missing field still
 * yields a name.
 */
#include "photosorter/PlaceNames.h"

#include <QLocale>
#include <QSet>

namespace {

const QString unterwegs = QStringLiteral("Unterwegs");

// The administrative words that stand in front of region names, in the order they
// are taken off.
const QStringList& placePrefixes()
{
    // The trailing space keeps a name such as "Kreisstadt" whole, since only a separate word
    // matches. Order counts because clean passes once: "Bezirk Region X" becomes "X", but "Region
    // Bezirk X" becomes "Bezirk X".
    static const QStringList prefixes = {
        QStringLiteral("Bezirk "), QStringLiteral("Landkreis "), QStringLiteral("Kreis "),
        QStringLiteral("Provinz "), QStringLiteral("Metropolitanstadt "), QStringLiteral("Region "),
        QStringLiteral("Komitat "), QStringLiteral("Kanton "),
    };
    return prefixes;
}

// The number of different texts the field gives over the places, those without it
// left out.
template <typename Field>
qsizetype countDifferent(const QList<Placemark>& places, Field field)
{
    QSet<QString> texts;
    for (const Placemark& place : places)
        if (const std::optional<QString> text = field(place))
            texts.insert(*text);
    return texts.size();
}

// The district wins over the larger administrative area, which stands in only when the district is
// absent.
std::optional<QString> region(const Placemark& place)
{
    return place.subAdministrativeArea ? place.subAdministrativeArea : place.administrativeArea;
}

} // namespace

// A null geocoder is replaced by the current one, so lookups need no null check.
PlaceNames::PlaceNames(std::shared_ptr<Geocoder> geocoder, QObject* parent)
    : QObject(parent)
    , m_geocoder(geocoder ? std::move(geocoder) : Geocoder::current())
{
}

void PlaceNames::placemark(const GeoPosition& position, std::function<void(std::optional<Placemark>)> done)
{
    const QString key = coordinateKey(position);
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.cend()) {
        // A cached place comes back queued like a looked-up one, so a run that walks
        // many positions of one cell never nests its steps.
        QMetaObject::invokeMethod(
            this, [place = *cached, done = std::move(done)] { done(place); }, Qt::QueuedConnection);
        return;
    }
    m_geocoder->reverse(position, this, [this, key, done = std::move(done)](Geocoder::Answer answer) {
        if (!answer || answer->isEmpty()) {
            done(std::nullopt);
            return;
        }
        const Placemark place = answer->first();
        // Stored before the callback runs, so a callback that asks for the same cell at once
        // already finds it.
        m_cache.insert(key, place);
        done(place);
    });
}

QString PlaceNames::coordinateKey(const GeoPosition& position)
{
    // asprintf formats in the C locale whatever the program's locale: never a comma.
    return QString::asprintf("%.2f,%.2f", position.latitude, position.longitude);
}

QString PlaceNames::clean(const QString& text)
{
    QString cleaned = text;
    for (const QString& prefix : placePrefixes())
        if (cleaned.startsWith(prefix))
            cleaned.remove(0, prefix.size());
    return cleaned;
}

QString PlaceNames::monthName(const std::optional<QDateTime>& date)
{
    if (!date)
        return QStringLiteral("Ohne Datum");
    // Converted before the month is read: 31 March 23:30 UTC is already April in Berlin.
    const QDate day = date->toLocalTime().date();
    const QLocale german(QLocale::German, QLocale::Germany);
    return german.standaloneMonthName(day.month(), QLocale::LongFormat) + u' '
           + QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
}

QString PlaceNames::localPlaceName(const Placemark& place)
{
    return place.locality.value_or(place.subAdministrativeArea.value_or(QStringLiteral("Zuhause")));
}

QString PlaceNames::journeyPlaceName(const QList<Placemark>& places)
{
    if (places.isEmpty())
        return unterwegs;
    const Placemark& first = places.first();
    // A count of zero also lands here, when no place has a town; the district or country then
    // names the journey.
    if (countDifferent(places, [](const Placemark& p) { return p.locality; }) <= 1) {
        if (first.locality)
            return *first.locality;
        return clean(first.subAdministrativeArea.value_or(first.country.value_or(unterwegs)));
    }
    // Districts "Provinz Siena" and "Provinz Lucca" count as two, so the country is used; without
    // districts, a shared "Toskana" counts as one.
    if (countDifferent(places, region) <= 1)
        return clean(region(first).value_or(first.country.value_or(unterwegs)));
    return first.country.value_or(unterwegs);
}

QStringList PlaceNames::journeyPlaces(const QList<Placemark>& places)
{
    QStringList towns;
    for (const Placemark& place : places)
        if (place.locality && !towns.contains(*place.locality))
            towns.append(*place.locality);
    // Keeps the list from ever being empty: even without places it holds "Unterwegs".
    if (towns.isEmpty())
        towns.append(journeyPlaceName(places));
    return towns;
}
