#pragma once

#include <QByteArray>

#include <optional>

// The small JPEG picture a camera embeds in a photo's EXIF data (IFD1), found in the
// first bytes of the file: enough of a JPEG to hold its APP1 segment. Nothing when the
// bytes hold no such picture or it lies beyond them.
namespace ExifThumbnail {

std::optional<QByteArray> find(const QByteArray& head);

// How many leading bytes of a file to read for find(): the APP1 segment is at most 64 KB.
constexpr qsizetype headSize = 64 * 1024 + 16;

} // namespace ExifThumbnail
