#pragma once

#include "platform/GeoPosition.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// One photo or video: a file found in a folder or an asset of the Photos library. It
// is identified by id, the file's path or the asset's identifier; that id is also the
// key of a group's unticked items, of the photo sorter's ignored items and of the
// recipe book's record of filed pictures. What it is and where it was taken is fixed
// when it is read; only what the content classification finds (kind, text) changes
// later. Items live in memory only. Equality covers every field.
class MediaItem {
public:
    // What the content classification recognised.
    enum class Kind { normal, product, screenshot, document, recipe };
    static constexpr std::array<Kind, 5> allKinds{Kind::normal, Kind::product, Kind::screenshot, Kind::document,
                                                  Kind::recipe};
    static QString toText(Kind kind);
    // Exactly one of the five lower-case names; nothing for any other text.
    static std::optional<Kind> kindFromText(const QString& text);

    MediaItem(QString id, std::optional<QString> url, std::optional<QString> assetID, std::optional<QDateTime> date,
              std::optional<GeoPosition> location, bool isVideo, Kind kind = Kind::normal,
              std::optional<QString> text = std::nullopt);

    // A file: its path is the id, no asset.
    static MediaItem file(const QString& path, std::optional<QDateTime> date = std::nullopt,
                          std::optional<GeoPosition> location = std::nullopt, bool isVideo = false);
    // A library asset: its identifier is the id, no file.
    static MediaItem asset(const QString& assetID, std::optional<QDateTime> date = std::nullopt,
                           std::optional<GeoPosition> location = std::nullopt, bool isVideo = false);

    const QString& id() const { return m_id; }
    // The file (an absolute path); none for a library asset.
    const std::optional<QString>& url() const { return m_url; }
    // The library asset's identifier; none for a file.
    const std::optional<QString>& assetID() const { return m_assetID; }
    // When it was taken, where known.
    const std::optional<QDateTime>& date() const { return m_date; }
    // Where it was taken, where known.
    const std::optional<GeoPosition>& location() const { return m_location; }
    bool isVideo() const { return m_isVideo; }

    Kind kind = Kind::normal;
    // Text recognised in the picture.
    std::optional<QString> text;

    friend bool operator==(const MediaItem&, const MediaItem&) = default;

private:
    QString m_id;
    std::optional<QString> m_url;
    std::optional<QString> m_assetID;
    std::optional<QDateTime> m_date;
    std::optional<GeoPosition> m_location;
    bool m_isVideo = false;
};

size_t qHash(const MediaItem& item, size_t seed = 0);
