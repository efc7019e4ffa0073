#include "platform/PlaceTable.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QString tableResource = QStringLiteral(":/orvalis/places.bin");
constexpr quint16 noRegion = 0xFFFF;

// Reads the table's little-endian numbers and texts front to back; any read past the
// end marks the whole reading as broken.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool broken() const { return m_broken; }
    bool atEnd() const { return m_at == m_data.size(); }

    template <typename T>
    T number()
    {
        if (!take(sizeof(T)))
            return T{};
        return qFromLittleEndian<T>(m_data.constData() + m_at - sizeof(T));
    }

    QByteArray bytes(qsizetype count)
    {
        if (!take(count))
            return {};
        return m_data.mid(m_at - count, count);
    }

    QString text()
    {
        const quint16 length = number<quint16>();
        return QString::fromUtf8(bytes(length));
    }

    // A count of records that could fit in what is left, each at least the given size.
    quint32 count(qsizetype recordSize)
    {
        const quint32 n = number<quint32>();
        if (qint64(n) * recordSize > m_data.size() - m_at)
            m_broken = true;
        return m_broken ? 0 : n;
    }

private:
    bool take(qsizetype count)
    {
        if (m_broken || count > m_data.size() - m_at) {
            m_broken = true;
            return false;
        }
        m_at += count;
        return true;
    }

    const QByteArray& m_data;
    qsizetype m_at = 0;
    bool m_broken = false;
};

int cellKey(int row, int column)
{
    return row * 360 + column;
}

// Degrees beyond the grid are clamped before they become whole numbers, so that no
// value is too large for an int.
int rowOf(double latitude)
{
    return int(std::clamp(std::floor(latitude) + 90, 0.0, 179.0));
}

int columnOf(double longitude)
{
    return int(std::clamp(std::floor(longitude) + 180, 0.0, 359.0));
}

Error broken()
{
    return Error::message(QStringLiteral("Die Ortstabelle ist beschädigt."));
}

} // namespace

Expected<PlaceTable> PlaceTable::parse(const QByteArray& data)
{
    Reader reader(data);
    if (reader.bytes(8) != "ORVPLAC1")
        return broken();

    struct Country {
        QString code;
        QString name;
    };
    QList<Country> countries;
    for (quint32 i = 0, n = reader.count(4); i < n && !reader.broken(); ++i) {
        const QString code = QString::fromLatin1(reader.bytes(2));
        countries.append({code, reader.text()});
    }
    struct Region {
        QString code;
        QString name;
    };
    QList<Region> regions;
    for (quint32 i = 0, n = reader.count(6); i < n && !reader.broken(); ++i) {
        reader.number<quint16>(); // the region's country, which each place names itself
        const QString code = reader.text();
        regions.append({code, reader.text()});
    }

    PlaceTable table;
    struct Cell {
        qint32 key;
        quint32 first;
        quint32 count;
    };
    QList<Cell> cells;
    for (quint32 i = 0, n = reader.count(12); i < n && !reader.broken(); ++i) {
        const qint32 key = reader.number<qint32>();
        const quint32 first = reader.number<quint32>();
        cells.append({key, first, reader.number<quint32>()});
    }

    const quint32 placeCount = reader.count(24);
    table.m_places.reserve(placeCount);
    for (quint32 i = 0; i < placeCount && !reader.broken(); ++i) {
        Place place;
        place.geonameId = reader.number<quint32>();
        place.position.latitude = reader.number<qint32>() / 1e5;
        place.position.longitude = reader.number<qint32>() / 1e5;
        place.population = reader.number<quint32>();
        const quint16 country = reader.number<quint16>();
        const quint16 region = reader.number<quint16>();
        place.name = reader.text();
        place.germanName = reader.text();
        if (place.germanName.isEmpty())
            place.germanName = place.name;
        if (country >= countries.size() || (region != noRegion && region >= regions.size()))
            return broken();
        place.countryCode = countries[country].code;
        place.country = countries[country].name;
        if (region != noRegion)
            place.region = regions[region].name;
        table.m_places.push_back(std::move(place));
    }
    if (reader.broken() || !reader.atEnd())
        return broken();

    for (const Cell& cell : cells) {
        if (quint64(cell.first) + cell.count > table.m_places.size())
            return broken();
        table.m_cells.insert(cell.key, {qsizetype(cell.first), qsizetype(cell.first + cell.count)});
    }
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Place& place = table.m_places[size_t(i)];
        table.m_byName.insert(foldName(place.germanName), i);
        if (place.name != place.germanName)
            table.m_byName.insert(foldName(place.name), i);
    }
    return table;
}

const Expected<PlaceTable>& PlaceTable::builtIn()
{
    // A function-local static: the first caller reads it, any other waits for it.
    static const Expected<PlaceTable> table = [] () -> Expected<PlaceTable> {
        QFile file(tableResource);
        if (!file.open(QIODevice::ReadOnly))
            return Error::message(QStringLiteral("Keine Ortsdaten vorhanden."));
        return parse(file.readAll());
    }();
    return table;
}

const PlaceTable::Place* PlaceTable::nearest(const GeoPosition& position, double within) const
{
    // An endless reach would take the whole earth in cells no integer can count.
    if (!position.isOnEarth() || !(within >= 0) || !std::isfinite(within))
        return nullptr;
    // The places within reach lie in a cap around the position: the rows from the
    // cap's southern to its northern edge, and in them the columns of the longitudes
    // the cap spans. A cap of angular radius d around latitude p spans asin(sin d /
    // cos p) of longitude to either side, wherever in it a place lies; when d reaches
    // a pole (sin d >= cos p) the cap holds every longitude. Measuring the span at a
    // row's edge instead misses places in the rows nearer the equator, and a cap that
    // spans the ±180° line goes on in the columns on its other side.
    constexpr double toDegrees = 180.0 / std::numbers::pi;
    // A reach of half the earth's circumference or more holds the whole earth.
    const double angle = std::min(within / GeoPosition::earthRadius, std::numbers::pi);
    const double degrees = angle * toDegrees;
    const int firstRow = rowOf(position.latitude - degrees);
    const int lastRow = rowOf(position.latitude + degrees);
    const double ratio = angle >= std::numbers::pi / 2 ? 2.0 : std::sin(angle) / std::cos(position.latitude / toDegrees);
    const bool allColumns = !(ratio < 1.0);
    const double spanDegrees = allColumns ? 180.0 : std::asin(ratio) * toDegrees;
    const int span = allColumns ? 180 : std::min(180, int(std::ceil(spanDegrees)) + 1);
    const double longitude = std::remainder(position.longitude, 360.0);
    const int centre = columnOf(longitude == 180.0 ? -180.0 : longitude);
    const Place* best = nullptr;
    double bestDistance = within;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int step = -span; step < span || (step == span && !allColumns); ++step) {
            const int column = ((centre + step) % 360 + 360) % 360;
            const auto cell = m_cells.constFind(cellKey(row, column));
            if (cell == m_cells.cend())
                continue;
            for (qsizetype i = cell->first; i < cell->second; ++i) {
                const Place& place = m_places[size_t(i)];
                const double distance = position.distance(place.position);
                if (distance <= bestDistance
                    && (!best || distance < bestDistance || place.population > best->population)) {
                    best = &place;
                    bestDistance = distance;
                }
            }
        }
    }
    return best;
}

QList<const PlaceTable::Place*> PlaceTable::named(const QString& text) const
{
    const QString key = foldName(text);
    if (key.isEmpty())
        return {};
    QList<qsizetype> found = m_byName.values(key);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    QList<const Place*> places;
    for (qsizetype i : found)
        places.append(&m_places[size_t(i)]);
    std::stable_sort(places.begin(), places.end(),
                     [](const Place* a, const Place* b) { return a->population > b->population; });
    return places;
}

QString PlaceTable::foldName(const QString& text)
{
    // Decomposed, the accents are marks of their own and can be left out.
    const QString decomposed = text.trimmed().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return folded.toCaseFolded();
}
