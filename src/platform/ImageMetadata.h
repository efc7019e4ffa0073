#pragma once

#include "platform/GeoPosition.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>

// The program's one reader of picture metadata (EXIF, GPS), through Exiv2 for JPEG,
// PNG, TIFF, the raw formats and HEIC/HEIF, and through a small reader of its own for
// plain JPEGs. Pixels are never decoded, and files are read
// through the program's own descriptor so that a photo never looks used (its access
// time stays). Exiv2's own messages are silenced; a file it cannot read gives no
// facts. Safe to call from several threads; meant for workers.
namespace ImageMetadata {

// Sets up Exiv2's process-wide state (its XMP parser among it) once. A screen that
// reads metadata calls it on the main thread before its first worker starts; a read
// does it itself when nobody did.
void setUp();

struct Facts {
    // The EXIF capture date ("DateTimeOriginal"), taken as local time; none when the
    // entry is missing or not of the form "yyyy:MM:dd HH:mm:ss".
    std::optional<QDateTime> captured;
    // The GPS position with its references: "S" turns the latitude, "W" the longitude
    // negative; anything else keeps the sign. None unless both numbers are there and
    // name a place on the earth (latitude within ±90, longitude within ±180).
    std::optional<GeoPosition> position;
    // The picture's size as the file's header gives it; invalid when unknown.
    QSize pixelSize;
    // True when the file names the camera that took it (EXIF make or model).
    bool hasCameraMetadata = false;
    // True for a PNG file (by its content, not its name).
    bool isPng = false;

    friend bool operator==(const Facts&, const Facts&) = default;
};

// The facts of the picture at path; none when it cannot be opened or Exiv2 cannot read
// it. A plain JPEG, the common case, is read without Exiv2, with the same facts.
std::optional<Facts> read(const QString& path);

// The same, always through Exiv2: the measure for the reading of plain JPEGs.
std::optional<Facts> readThroughExiv2(const QString& path);

// True when the picture looks like a screenshot: a PNG without camera metadata whose
// pixel size is exactly a common screen size, either way round.
bool looksLikeScreenshot(const Facts& facts);

// "yyyy:MM:dd HH:mm:ss" as local time; none for any other text.
std::optional<QDateTime> parseExifDate(const QString& text);

} // namespace ImageMetadata
