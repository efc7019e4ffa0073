#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What a picture's metadata says about when and where it was taken, as recorded: the
// texts and numbers of the EXIF entries without interpretation. Read through Exiv2
// without decoding the pixels; any thread.
namespace PhotoMetadata {

struct Exif {
    // "Exif.Photo.DateTimeOriginal" as written (normally "yyyy:MM:dd HH:mm:ss").
    std::optional<QString> dateTimeOriginal;
    // The GPS latitude and longitude in degrees, without the sign of their references.
    std::optional<double> latitude;
    std::optional<double> longitude;
    // The GPS references as written ("N", "S", "E", "W" or anything else).
    std::optional<QString> latitudeRef;
    std::optional<QString> longitudeRef;
};

// The EXIF entries of the picture file; nothing when the file cannot be read or holds
// no metadata Exiv2 understands.
std::optional<Exif> readExif(const QString& path);

// What a video's container records: its creation time and its location entry (an
// ISO 6709 text), each as far as present.
struct Video {
    std::optional<QDateTime> creationTime;
    std::optional<QString> location;
};

// The container metadata of the video file (read through libavformat, no frame is
// decoded); nothing when the file cannot be opened as a video.
std::optional<Video> readVideo(const QString& path);

// When the file was created, as the file system records it (statx birth time); nothing
// when the file system keeps none or the file cannot be examined. Links are not
// followed.
std::optional<QDateTime> birthTime(const QString& path);

} // namespace PhotoMetadata
