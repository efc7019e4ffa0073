/*
 * Makes photo and video items, turns their kinds into text and back, and hashes items for use as
 * keys. file() and asset() both go through the one constructor and differ in which of url and
 * assetID they fill. The texts from toText() also feed kindFromText() and qHash(), so changing one
 * changes what is recognised and how items hash.
 */
#include "core/MediaItem.h"

#include <QHashFunctions>

namespace {

// The optional fields hash their presence first, so that none differs from a value.
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

} // namespace

QString MediaItem::toText(Kind kind)
{
    switch (kind) {
    case Kind::normal:
        return QStringLiteral("normal");
    case Kind::product:
        return QStringLiteral("product");
    case Kind::screenshot:
        return QStringLiteral("screenshot");
    case Kind::document:
        return QStringLiteral("document");
    case Kind::recipe:
        return QStringLiteral("recipe");
    }
    return {};
}

// Tries toText() of each entry in allKinds, so a kind left out there is never found. The match is
// exact: "recipe" gives Kind::recipe, "Recipe" gives nothing.
std::optional<MediaItem::Kind> MediaItem::kindFromText(const QString& text)
{
    for (const Kind kind : allKinds)
        if (toText(kind) == text)
            return kind;
    return std::nullopt;
}

MediaItem::MediaItem(QString id, std::optional<QString> url, std::optional<QString> assetID,
                     std::optional<QDateTime> date, std::optional<GeoPosition> location, bool isVideo, Kind kind,
                     std::optional<QString> text)
    : kind(kind)
    , text(std::move(text))
    , m_id(std::move(id))
    , m_url(std::move(url))
    , m_assetID(std::move(assetID))
    , m_date(std::move(date))
    , m_location(location)
    , m_isVideo(isVideo)
{
}

// The path serves as id and as url; assetID stays empty.
MediaItem MediaItem::file(const QString& path, std::optional<QDateTime> date, std::optional<GeoPosition> location,
                          bool isVideo)
{
    return MediaItem(path, path, std::nullopt, std::move(date), location, isVideo);
}

MediaItem MediaItem::asset(const QString& assetID, std::optional<QDateTime> date,
                           std::optional<GeoPosition> location, bool isVideo)
{
    return MediaItem(assetID, std::nullopt, assetID, std::move(date), location, isVideo);
}

// Each result seeds the next step. kind and text count too, so an item must keep both while it is
// a key.
size_t qHash(const MediaItem& item, size_t seed)
{
    seed = qHashMulti(seed, item.id());
    seed = hashOptional(item.url(), seed);
    seed = hashOptional(item.assetID(), seed);
    seed = hashOptional(item.date(), seed);
    seed = hashOptional(item.location(), seed);
    seed = qHashMulti(seed, item.isVideo(), MediaItem::toText(item.kind));
    return hashOptional(item.text, seed);
}
