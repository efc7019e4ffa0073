#include "platform/VideoMetadata.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <memory>
#include <mutex>

namespace VideoMetadata {
namespace {

std::optional<QString> tag(AVDictionary* dictionary, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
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

std::optional<Facts> read(const QString& path)
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });

    // FFmpeg opens by name: through a checked descriptor, so that a pipe named like a
    // video is refused instead of waited on.
    const UniqueFd fd(FileRead::openRegular(Paths::encode(path)));
    if (!fd)
        return std::nullopt;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, FileRead::descriptorPath(fd.get()).constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> context(&opened, avformat_close_input);

    Facts facts;
    AVDictionary* metadata = opened->metadata;
    if (const auto created = tag(metadata, "creation_time"))
        facts.created = parseCreationTime(*created);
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
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
            || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (stream->codecpar->width > 0 && stream->codecpar->height > 0)
            facts.pixelSize = QSize(stream->codecpar->width, stream->codecpar->height);
        if (!facts.created)
            if (const auto created = tag(stream->metadata, "creation_time"))
                facts.created = parseCreationTime(*created);
        if (facts.duration <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            facts.duration = double(stream->duration) * av_q2d(stream->time_base);
        break;
    }
    return facts;
}

std::optional<GeoPosition> parseISO6709(const QString& text)
{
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
