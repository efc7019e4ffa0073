#pragma once

#include "platform/GeoPosition.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// One photo or video of the photo library as the library lists it: its identifier,
// what it is, when and where it was taken and its size. A plain value; what the file
// holds is reached through the library (PhotoLibrary) by the identifier.
struct PhotoAsset {
    // The library's media types, with its numbers (the model's media filter uses them).
    enum class MediaType { unknown = 0, image = 1, video = 2, audio = 3 };

    QString localIdentifier;
    MediaType mediaType = MediaType::unknown;
    // When it was taken; none when the library knows no date.
    std::optional<QDateTime> creationDate;
    // When it came into the library.
    std::optional<QDateTime> addedDate;
    std::optional<GeoPosition> location;
    // Seconds, 0 for pictures.
    double duration = 0;
    QSize pixelSize;

    bool isVideo() const { return mediaType == MediaType::video; }

    // The one file name an original name of a picture or video may become: "/" and
    // control characters turn into "_"; an empty name, ".", "..", or one made of
    // nothing else, becomes "Foto" or "Video" with the given extension.
    static QString safeFileName(const QString& original, MediaType mediaType, const QString& extension);

    friend bool operator==(const PhotoAsset&, const PhotoAsset&) = default;
};

// A piece of data the library keeps for an asset, with the library's type numbers.
struct AssetResource {
    enum class Type { photo = 1, video = 2, audio = 3, alternatePhoto = 4, fullSizePhoto = 5, fullSizeVideo = 6 };

    Type type = Type::photo;
    // The name under which the camera stored it.
    QString originalFilename;

    friend bool operator==(const AssetResource&, const AssetResource&) = default;
};

// An album of the library: a smart album that the library fills by itself, or one
// the user made.
struct PhotoAlbum {
    // The library's smart-album subtypes that an album choice may ask for.
    enum class Subtype {
        favorites = 203,
        recentlyAdded = 206,
        screenshots = 211,
        selfies = 210,
        videos = 202,
        livePhotos = 213,
        any = 0x7fffffff,
    };

    QString localIdentifier;
    // Empty when the album has no title.
    QString localizedTitle;
    bool isSmart = false;
    Subtype subtype = Subtype::any;

    friend bool operator==(const PhotoAlbum&, const PhotoAlbum&) = default;
};
