/*
 * Reads when and where a picture or video was made from three independent sources: Exiv2 for
 * pictures, libavformat for video containers and statx for the file system's birth time. Each
 * reader works from the path alone and keeps no result between calls; what they leave behind is
 * the log level of the two libraries, which is set once for the whole process. A failed read gives
 * nullopt, while a file that opens but lacks an entry gives a result with that field unset.
 */
#include "platform/PhotoMetadata.h"

#include "platform/Paths.h"

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>

namespace PhotoMetadata {

namespace {

// Adds the parts up with divisors 1, 60 and 3600: 48/1, 8/1, 1500/100 becomes 48 + 8/60 + 15/3600
// = 48.1375. The result carries no hemisphere, so a caller needs the matching reference for the
// sign.
std::optional<double> degrees(const Exiv2::ExifData& exif, const char* key)
{
    const auto entry = exif.findKey(Exiv2::ExifKey(key));
    if (entry == exif.end() || entry->count() == 0)
        return std::nullopt;
    // Degrees, minutes and seconds as three rationals; fewer parts are taken as given.
    double value = 0;
    double unit = 1;
    for (long part = 0; part < std::min<long>(entry->count(), 3); ++part) {
        const Exiv2::Rational rational = entry->toRational(part);
        // One zero denominator discards the whole coordinate, not just that part.
        if (rational.second == 0)
            return std::nullopt;
        value += double(rational.first) / double(rational.second) / unit;
        unit *= 60;
    }
    return value;
}

std::optional<QString> text(const Exiv2::ExifData& exif, const char* key)
{
    const auto entry = exif.findKey(Exiv2::ExifKey(key));
    if (entry == exif.end())
        return std::nullopt;
    // An entry that is present but blank yields an empty string, which differs from nullopt for a
    // missing one.
    return QString::fromStdString(entry->toString()).trimmed();
}

} // namespace

std::optional<Exif> readExif(const QString& path)
{
    // Exiv2 reports damaged files on stderr; the reader handles them by reading nothing.
    static std::once_flag muted;
    std::call_once(muted, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(Paths::encode(path).toStdString(), false);
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        Exif result;
        result.dateTimeOriginal = text(exif, "Exif.Photo.DateTimeOriginal");
        result.latitude = degrees(exif, "Exif.GPSInfo.GPSLatitude");
        result.longitude = degrees(exif, "Exif.GPSInfo.GPSLongitude");
        result.latitudeRef = text(exif, "Exif.GPSInfo.GPSLatitudeRef");
        result.longitudeRef = text(exif, "Exif.GPSInfo.GPSLongitudeRef");
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Video> readVideo(const QString& path)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    AVFormatContext* context = nullptr;
    // On failure libavformat frees the context itself, so there is nothing to close here.
    if (avformat_open_input(&context, Paths::encode(path).constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    const auto entry = [context](const char* key) -> std::optional<QString> {
        const AVDictionaryEntry* found = av_dict_get(context->metadata, key, nullptr, 0);
        if (!found || !found->value)
            return std::nullopt;
        return QString::fromUtf8(found->value);
    };
    Video video;
    if (const std::optional<QString> created = entry("creation_time")) {
        const QDateTime time = QDateTime::fromString(*created, Qt::ISODateWithMs);
        if (time.isValid())
            video.creationTime = time;
    }
    video.location = entry("location");
    // The texts taken above are copies and outlive the context. An early return added between
    // opening and this line would leak it.
    avformat_close_input(&context);
    return video;
}

std::optional<QDateTime> birthTime(const QString& path)
{
    struct statx info {};
    // The call can succeed without a birth time, so the returned mask decides whether stx_btime
    // holds one.
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &info)
            != 0
        || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000);
}

} // namespace PhotoMetadata
