#include "platform/GeoPosition.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <numbers>

bool GeoPosition::isOnEarth() const
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

double GeoPosition::distance(const GeoPosition& other) const
{
    // The haversine form stays exact for the short distances the sorter mostly
    // measures, where the spherical law of cosines loses its digits.
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double lat1 = latitude * toRadians;
    const double lat2 = other.latitude * toRadians;
    const double dLat = lat2 - lat1;
    const double dLon = (other.longitude - longitude) * toRadians;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earthRadius * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

size_t qHash(const GeoPosition& position, size_t seed)
{
    return qHashMulti(seed, position.latitude, position.longitude);
}
