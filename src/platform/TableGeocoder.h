#pragma once

#include "platform/Geocoder.h"
#include "platform/PlaceTable.h"

// The program's geocoder on this platform: it answers from the offline place table,
// never from the network. A position names the nearest town within 25 km with its
// region, country and the town's own position; farther out only that town's country;
// nothing where no town lies within 100 km (open sea, a receiver's 0,0). A typed name
// finds the towns called so, the most populous first. Names are German where the
// table knows them.
class TableGeocoder final : public Geocoder {
public:
    static constexpr double townRadius = 25000;
    static constexpr double countryRadius = 100000;

    // Over the table the program carries; every lookup fails when it cannot be read.
    TableGeocoder();
    // Over a table of one's own, kept alive by the geocoder.
    explicit TableGeocoder(std::shared_ptr<const PlaceTable> table);

    Answer reverseLookup(const GeoPosition& position) override;
    Answer forwardLookup(const QString& address) override;

    // The place as a placemark of its town.
    static Placemark town(const PlaceTable::Place& place);

private:
    Expected<const PlaceTable*> table() const;

    std::shared_ptr<const PlaceTable> m_table;
};
