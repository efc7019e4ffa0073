#pragma once

#include "platform/GeoPosition.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>

// The program's one reader of video containers (MP4, MOV, MKV, AVI …) through
// libavformat: only the container's headers are read, nothing is decoded, and the
// library's log output is silenced. A file it cannot open gives no facts. Safe to call
// from several threads; meant for workers.
namespace VideoMetadata {

struct Facts {
    // The container's creation time; none when missing or unreadable.
    std::optional<QDateTime> created;
    // The place as the container stores it, ISO 6709 text ("+48.1372+011.5756/").
    std::optional<QString> location;
    // The length in seconds; 0 when unknown.
    double duration = 0;
    // The first video stream's size; invalid when there is none.
    QSize pixelSize;
};

// The facts of the video at path; none when libavformat cannot open it.
std::optional<Facts> read(const QString& path);

// The first "±number±number" in the text as latitude and longitude, both signs
// required; what follows (altitude, "/") is ignored. None when there is no such pair
// or it names no place on the earth (latitude beyond ±90, longitude beyond ±180).
std::optional<GeoPosition> parseISO6709(const QString& text);

} // namespace VideoMetadata
