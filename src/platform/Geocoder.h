#pragma once

#include "platform/Expected.h"
#include "platform/GeoPosition.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One place a geocoder found: the town, the district or county, the state or province
// and the country, in German, and the place's own position. Any of them may be missing.
struct Placemark {
    std::optional<QString> locality;
    std::optional<QString> subAdministrativeArea;
    std::optional<QString> administrativeArea;
    std::optional<QString> country;
    std::optional<GeoPosition> location;

    friend bool operator==(const Placemark&, const Placemark&) = default;
};

// Turns positions into places and place names into places. A lookup answers with the
// places found, best first (an empty list when none), or with an error. Lookups block
// while they work; reverse() and forward() run them on the background pool and hand the
// answer to a context object's thread, once, while that object lives (a geocoder is
// always held by a shared_ptr, which keeps it alive while it works). The program uses
// current(), the offline place table (TableGeocoder); tests install a scripted geocoder
// in its place.
class Geocoder : public std::enable_shared_from_this<Geocoder> {
public:
    using Answer = Expected<QList<Placemark>>;
    using Done = std::function<void(Answer)>;

    virtual ~Geocoder() = default;

    // The places at a position, names in German. Safe to call from several threads.
    virtual Answer reverseLookup(const GeoPosition& position) = 0;
    // The places a typed name or address stands for. Safe to call from several threads.
    virtual Answer forwardLookup(const QString& address) = 0;

    // The same, off the calling thread; done runs on context's thread.
    void reverse(const GeoPosition& position, QObject* context, Done done);
    void forward(const QString& address, QObject* context, Done done);

    // The geocoder the program uses: the built-in one unless a test replaced it.
    static std::shared_ptr<Geocoder> current();
    // Replaces it for the rest of the process; nothing restores the built-in one.
    static void setCurrent(std::shared_ptr<Geocoder> geocoder);
};
