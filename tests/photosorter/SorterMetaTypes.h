#pragma once

#include "photosorter/PhotoGroup.h"
#include "platform/GeoPosition.h"
#include "platform/Geocoder.h"

#include <QMetaType>

// The sorter's values as columns of test data, declared once for the tests compiled
// together.
Q_DECLARE_METATYPE(GeoPosition)
Q_DECLARE_METATYPE(Placemark)
Q_DECLARE_METATYPE(PhotoGroup::Kind)
