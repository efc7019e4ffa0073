/*
 * Both lookups fetch the place table through table() and pass on its error if there is none.
 * Matching places then become placemarks through town(), except that a distant reverse match
 * yields its country alone.
 */
#include "platform/TableGeocoder.h"

TableGeocoder::TableGeocoder() = default;

TableGeocoder::TableGeocoder(std::shared_ptr<const PlaceTable> table)
    : m_table(std::move(table))
{
}

Expected<const PlaceTable*> TableGeocoder::table() const
{
    // A null pointer given to the constructor also ends up at the built-in table.
    if (m_table)
        return m_table.get();
    // The program's table is read on the first lookup, on the worker that asks.
    const Expected<PlaceTable>& builtIn = PlaceTable::builtIn();
    if (!builtIn)
        return builtIn.error();
    return &*builtIn;
}

Placemark TableGeocoder::town(const PlaceTable::Place& place)
{
    Placemark mark;
    mark.locality = place.germanName;
    if (!place.region.isEmpty())
        mark.administrativeArea = place.region;
    mark.country = place.country;
    mark.location = place.position;
    return mark;
}

Geocoder::Answer TableGeocoder::reverseLookup(const GeoPosition& position)
{
    const Expected<const PlaceTable*> places = table();
    if (!places)
        return places.error();
    const PlaceTable::Place* nearest = (*places)->nearest(position, countryRadius);
    // Finding nothing in range is a successful, empty answer, distinct from the error above.
    if (!nearest)
        return QList<Placemark>();
    // A place exactly 25 km away still counts as the town; one at 40 km gives a placemark without
    // locality or position.
    if (position.distance(nearest->position) <= townRadius)
        return QList<Placemark>{town(*nearest)};
    Placemark country;
    country.country = nearest->country;
    return QList<Placemark>{country};
}

Geocoder::Answer TableGeocoder::forwardLookup(const QString& address)
{
    const Expected<const PlaceTable*> places = table();
    if (!places)
        return places.error();
    QList<Placemark> found;
    // Keeps the order in which named() returns the places.
    for (const PlaceTable::Place* place : (*places)->named(address))
        found.append(town(*place));
    return found;
}
