#pragma once

#include "platform/Geocoder.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The names one grouping run gives its groups: the place of a position, looked up at
// most once per cell of 0.01 degree (its coordinate key) while the run lasts, the
// German month texts, and the rules that name a local event and a journey after its
// places. Each run makes one and drops it at its end, so a later run asks afresh; a
// lookup that fails is not kept and is asked again. Lives on the main thread.
class PlaceNames final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceNames)

public:
    explicit PlaceNames(std::shared_ptr<Geocoder> geocoder = Geocoder::current(), QObject* parent = nullptr);

    // The place at the position: the first one the geocoder names, from the cache
    // when the position's key is known. done runs later on this object's thread, also
    // for a cached place, and not at all once this object is gone. Nothing when the
    // lookup fails or finds no place.
    void placemark(const GeoPosition& position, std::function<void(std::optional<Placemark>)> done);

    // Latitude and longitude with two decimals and a point, joined by a comma:
    // "-33.87,-70.65".
    static QString coordinateKey(const GeoPosition& position);

    // The name without the administrative word in front ("Landkreis ", "Kreis ",
    // "Kanton " …), each word tried once in its turn.
    static QString clean(const QString& text);

    // "März 2024": the German month name in its stand-alone form and the year, in the
    // user's time zone; "Ohne Datum" without a date.
    static QString monthName(const std::optional<QDateTime>& date);

    // A local event's place: the town, else the district, else "Zuhause".
    static QString localPlaceName(const Placemark& place);
    // A journey's name from its places in order: the first place's town while the
    // journey touches at most one town, its region while it touches one region, else
    // its country.
    static QString journeyPlaceName(const QList<Placemark>& places);
    // The towns of a journey in order, each once; the journey's name when it has none.
    static QStringList journeyPlaces(const QList<Placemark>& places);

private:
    std::shared_ptr<Geocoder> m_geocoder;
    QHash<QString, Placemark> m_cache;
};
