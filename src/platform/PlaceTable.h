#pragma once

#include "platform/Expected.h"
#include "platform/GeoPosition.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <vector>

// The towns of the world that the photo sorter names its places after: GeoNames'
// places of 15,000 inhabitants and more with their German names, regions and
// countries, built into the program at build time (tools/placetable.py) and read from
// its resources on first use. The places are kept by cells of one degree, so that the
// nearest one is found among a few cells. The table never changes once read and may
// be asked from several threads.
class PlaceTable final {
public:
    struct Place {
        quint32 geonameId = 0;
        // GeoNames' main name ("Munich") and the German one ("München"), which is the
        // main name where no German one is known.
        QString name;
        QString germanName;
        QString countryCode;
        // The country's German name.
        QString country;
        // The first-level region's German name ("Bayern"); empty where unknown.
        QString region;
        GeoPosition position;
        quint32 population = 0;
    };

    // Reads a table from its bytes; an error names what is broken.
    static Expected<PlaceTable> parse(const QByteArray& data);
    // The table the program carries, read once on first use.
    static const Expected<PlaceTable>& builtIn();

    qsizetype size() const { return qsizetype(m_places.size()); }
    // Every place, in the table's order.
    const std::vector<Place>& places() const { return m_places; }

    // The place nearest to the position within the distance in metres; nullptr when
    // none lies that near, the position is no place on the earth, or the distance is
    // negative, infinite or no number. Distances are
    // GeoPosition::distance, over the poles and across the ±180° line alike.
    const Place* nearest(const GeoPosition& position, double within) const;

    // The places called so in German or by their main name, compared without regard
    // to case, accents and blanks at the ends; the most populous first. Nothing for a
    // text that is empty or blank.
    QList<const Place*> named(const QString& text) const;

    // The form in which named() compares names: "  MÜNCHEN " and "munchen" agree.
    static QString foldName(const QString& text);

private:
    std::vector<Place> m_places;
    // Cell key (row * 360 + column of the degree the place lies in) to the range of
    // its places.
    QHash<int, std::pair<qsizetype, qsizetype>> m_cells;
    QMultiHash<QString, qsizetype> m_byName;
};
