#pragma once

#include <QString>

#include <cstddef>

// A point on the earth in degrees: latitude positive to the north, longitude positive
// to the east. A plain value, compared and hashed by its two numbers; the readers of
// positions from files keep only those that isOnEarth. The photo sorter and the place table measure every distance with
// distance(), so that a cluster jump and the nearest place agree on the same metres.
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;

    // The mean radius of the earth in metres (IUGG), the sphere distance() works on.
    static constexpr double earthRadius = 6371008.8;

    // Both numbers finite, the latitude within ±90 and the longitude within ±180.
    bool isOnEarth() const;

    // The great-circle distance to other in metres, on the sphere of the mean radius.
    double distance(const GeoPosition& other) const;

    friend bool operator==(const GeoPosition&, const GeoPosition&) = default;
};

size_t qHash(const GeoPosition& position, size_t seed = 0);
