/*
 * Collects a video's creation time, location, duration and pixel size from what the opened
 * container already holds, decoding nothing. read takes the container's own tags first and lets
 * the first real video stream fill the gaps. It hands the location on as raw text; parseISO6709 is
 * the separate step that turns such text into a checked position.
 */
#include "platform/VideoMetadata.h"

#include "platform/VideoInput.h"

#include <QRegularExpression>

#include "platform/LibAv.h"

namespace VideoMetadata {
namespace {

// An empty value counts as a missing tag, so callers go on to their next source.
std::optional<QString> tag(AVDictionary* dictionary, const char* key)
{
    const AVDictionaryEntry* entry = LibAv::get()->av_dict_get(dictionary, key, nullptr, 0);
    if (!entry || !entry->value || !*entry->value)
        return std::nullopt;
    return QString::fromUtf8(entry->value);
}

std::optional<QDateTime> parseCreationTime(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // Containers that write no zone mean UTC.
    if (date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC);
    // A zero date is what muxers write when they know none.
    if (date.date().year() <= 1904)
        return std::nullopt;
    return date;
}

} // namespace

// Empty only when the container cannot be opened; an opened one without any of these facts still
// gives a Facts, with those fields left as they were.
std::optional<Facts> read(const QString& path)
{
    // Through a checked descriptor of our own: a pipe named like a video is refused
    // instead of waited on, and the video's access time stays as it was.
    const VideoInput::Format format = VideoInput::open(path);
    if (!format)
        return std::nullopt;
    const AVFormatContext* opened = format.get();

    Facts facts;
    AVDictionary* metadata = opened->metadata;
    if (const auto created = tag(metadata, "creation_time"))
        facts.created = parseCreationTime(*created);
    // The order is the preference: the first key with a value wins and the other is not looked at.
    for (const char* key : {"com.apple.quicktime.location.ISO6709", "location"}) {
        if (const auto location = tag(metadata, key)) {
            facts.location = location;
            break;
        }
    }
    if (opened->duration != AV_NOPTS_VALUE && opened->duration > 0)
        facts.duration = double(opened->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        const AVStream* stream = opened->streams[i];
        // Embedded cover pictures are also streams of video type; without this test a cover's size
        // could pass for the video's.
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
            || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (stream->codecpar->width > 0 && stream->codecpar->height > 0)
            facts.pixelSize = QSize(stream->codecpar->width, stream->codecpar->height);
        // Also reached when the container had a creation time that parseCreationTime rejected,
        // such as a zero date.
        if (!facts.created)
            if (const auto created = tag(stream->metadata, "creation_time"))
                facts.created = parseCreationTime(*created);
        // Stream durations count in the stream's own time base, not in AV_TIME_BASE: 900000 ticks
        // of 1/90000 are 10 seconds.
        if (facts.duration <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            facts.duration = double(stream->duration) * av_q2d(stream->time_base);
        // Only the first real video stream is asked, even when it leaves facts open.
        break;
    }
    return facts;
}

std::optional<GeoPosition> parseISO6709(const QString& text)
{
    // The second sign ends the first number: "+48.1371+011.5754+519/" gives 48.1371 and 11.5754,
    // and the altitude after them is ignored.
    static const QRegularExpression pair(QStringLiteral("([+-][0-9.]+)([+-][0-9.]+)"));
    const QRegularExpressionMatch match = pair.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool latitudeOk = false;
    bool longitudeOk = false;
    const double latitude = match.captured(1).toDouble(&latitudeOk);
    const double longitude = match.captured(2).toDouble(&longitudeOk);
    if (!latitudeOk || !longitudeOk)
        return std::nullopt;
    // "+2147483647+0000/" reads as numbers, but names no place on the earth.
    const GeoPosition position{latitude, longitude};
    if (!position.isOnEarth())
        return std::nullopt;
    return position;
}

} // namespace VideoMetadata
