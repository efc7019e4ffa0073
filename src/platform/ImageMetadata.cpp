#include "platform/ImageMetadata.h"

#include "platform/Paths.h"

#include <QSet>

#include <exiv2/exiv2.hpp>

#include <array>
#include <mutex>

namespace ImageMetadata {
namespace {

// Exiv2 keeps process-wide state (the XMP toolkit, the BMFF switch, its log level)
// that must be set once before the first read and never while another thread reads.
void setUpOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
    });
}

std::optional<QString> text(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return std::nullopt;
    return QString::fromStdString(found->toString()).trimmed();
}

// A GPS coordinate is three rationals: degrees, minutes, seconds.
std::optional<double> degrees(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->count() < 1)
        return std::nullopt;
    double value = 0;
    double scale = 1;
    for (long i = 0; i < std::min<long>(3, found->count()); ++i) {
        const Exiv2::Rational part = found->toRational(i);
        if (part.second == 0)
            return std::nullopt;
        value += double(part.first) / double(part.second) / scale;
        scale *= 60;
    }
    return value;
}

QSize exifSize(const Exiv2::ExifData& exif)
{
    for (const auto& [w, h] : {std::pair{"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension"},
                               std::pair{"Exif.Image.ImageWidth", "Exif.Image.ImageLength"}}) {
        const auto width = exif.findKey(Exiv2::ExifKey(w));
        const auto height = exif.findKey(Exiv2::ExifKey(h));
        if (width != exif.end() && height != exif.end() && width->count() > 0 && height->count() > 0)
            return QSize(int(width->toLong()), int(height->toLong()));
    }
    return {};
}

} // namespace

std::optional<QDateTime> parseExifDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<Facts> read(const QString& path)
{
    setUpOnce();
    Facts facts;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(Paths::encode(path).toStdString());
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        facts.isPng = image->imageType() == Exiv2::ImageType::png;
        const Exiv2::ExifData& exif = image->exifData();
        if (const auto date = text(exif, "Exif.Photo.DateTimeOriginal"))
            facts.captured = parseExifDate(*date);
        const auto latitude = degrees(exif, "Exif.GPSInfo.GPSLatitude");
        const auto longitude = degrees(exif, "Exif.GPSInfo.GPSLongitude");
        if (latitude && longitude) {
            const bool south = text(exif, "Exif.GPSInfo.GPSLatitudeRef") == QStringLiteral("S");
            const bool west = text(exif, "Exif.GPSInfo.GPSLongitudeRef") == QStringLiteral("W");
            facts.position = GeoPosition{south ? -*latitude : *latitude, west ? -*longitude : *longitude};
        }
        facts.hasCameraMetadata = !text(exif, "Exif.Image.Make").value_or(QString()).isEmpty()
                                  || !text(exif, "Exif.Image.Model").value_or(QString()).isEmpty();
        facts.pixelSize = QSize(image->pixelWidth(), image->pixelHeight());
        if (facts.pixelSize.isEmpty())
            facts.pixelSize = exifSize(exif);
        if (facts.pixelSize.isEmpty())
            facts.pixelSize = {};
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return facts;
}

bool looksLikeScreenshot(const Facts& facts)
{
    // The screens of desktops, notebooks, tablets and phones of the last years.
    static const QSet<QSize> screens = [] {
        constexpr std::array<std::pair<int, int>, 36> sizes{{
            {1024, 768},  {1280, 720},  {1280, 800},  {1280, 1024}, {1360, 768},  {1366, 768},
            {1440, 900},  {1536, 864},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
            {1920, 1200}, {2048, 1536}, {2160, 1440}, {2256, 1504}, {2560, 1080}, {2560, 1440},
            {2560, 1600}, {2880, 1800}, {3024, 1964}, {3440, 1440}, {3456, 2234}, {3840, 2160},
            {5120, 2880}, {750, 1334},  {828, 1792},  {1080, 2340}, {1080, 2400}, {1125, 2436},
            {1170, 2532}, {1179, 2556}, {1242, 2688}, {1284, 2778}, {1290, 2796}, {1440, 3200},
        }};
        QSet<QSize> set;
        for (const auto& [w, h] : sizes) {
            set.insert(QSize(w, h));
            set.insert(QSize(h, w));
        }
        return set;
    }();
    return facts.isPng && !facts.hasCameraMetadata && screens.contains(facts.pixelSize);
}

} // namespace ImageMetadata
