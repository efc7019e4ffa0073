#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One photo or video of the photo sorter, a plain value. It lives below both the recipe
// book and the photo sorter: the sorter hands its recipe photos to the recipe book.
//
// Stand-in: only the fields the recipe book reads; the photo sorter completes it here.
struct MediaItem {
    // The file path, or the Photos library's identifier of the asset.
    QString id;
    // The picture file, for an item read from a folder.
    std::optional<QString> url;
    // The Photos library's identifier, for an item read from the library.
    std::optional<QString> assetID;
    // When the photo was taken.
    std::optional<QDateTime> date;
    // The text recognised in the photo while it was classified.
    std::optional<QString> text;

    friend bool operator==(const MediaItem&, const MediaItem&) = default;
};
