#include "platform/ImageMetadata.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QSet>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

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

// Exiv2's input from a descriptor the program opened itself: Exiv2 opening the path
// would count as a use of the photo and move its access time, and O_NOATIME keeps it.
// Exiv2 reads in small pieces, often a byte at a time while it looks for the next
// marker; a window of kWindow bytes read with one pread serves them (the segments
// before a JPEG's picture data mostly fit one). Formats read as a
// stream (JPEG, PNG) hold their metadata in their first bytes: Exiv2 sees only the
// first `visible` bytes of them, so a damaged or crafted file without the marker that
// ends the metadata costs a bounded scan, not one of the whole file. Formats that
// parse a whole mapping (TIFF and the raw formats) get the whole file mapped, as with
// Exiv2's own file input. Read-only: every write fails.
class DescriptorIo final : public Exiv2::BasicIo {
public:
    static constexpr size_t kWindow = 16 * 1024;

    DescriptorIo(UniqueFd fd, size_t size, size_t visible, std::string path)
        : m_fd(std::move(fd))
        , m_fileSize(size)
        , m_size(std::min(size, visible))
        , m_path(std::move(path))
    {
    }
    ~DescriptorIo() override { DescriptorIo::munmap(); }

    int open() override
    {
        m_position = 0;
        m_eof = false;
        return 0;
    }
    int close() override { return munmap(); }
    long write(const Exiv2::byte*, long) override { return 0; }
    long write(Exiv2::BasicIo&) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    void transfer(Exiv2::BasicIo&) override { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer"); }

    Exiv2::DataBuf read(long count) override
    {
        // A length field in a damaged file must not make us allocate beyond the file.
        if (count < 0 || size_t(count) > m_size)
            throw Exiv2::Error(Exiv2::kerInvalidMalloc);
        Exiv2::DataBuf buffer(count);
        buffer.size_ = read(buffer.pData_, count);
        return buffer;
    }
    long read(Exiv2::byte* buffer, long count) override
    {
        if (count <= 0)
            return 0;
        long done = 0;
        while (done < count) {
            if (m_position >= int64_t(m_size)) {
                m_eof = true;
                break;
            }
            const long wanted = long(std::min<int64_t>(count - done, int64_t(m_size) - m_position));
            // Large pieces go straight to the caller; small ones through the window.
            if (!inWindow(m_position) && size_t(wanted) >= kWindow) {
                const ssize_t got = preadFully(buffer + done, size_t(wanted), m_position);
                if (got <= 0)
                    break;
                done += long(got);
                m_position += got;
                continue;
            }
            if (!inWindow(m_position) && !fill(m_position))
                break;
            const int64_t offset = m_position - m_windowStart;
            const long piece = long(std::min<int64_t>(wanted, int64_t(m_window.size()) - offset));
            std::memcpy(buffer + done, m_window.data() + offset, size_t(piece));
            done += piece;
            m_position += piece;
        }
        return done;
    }
    int getb() override
    {
        if (m_position >= int64_t(m_size)) {
            m_eof = true;
            return EOF;
        }
        if (!inWindow(m_position) && !fill(m_position))
            return EOF;
        return m_window[size_t(m_position++ - m_windowStart)];
    }

    int seek(long offset, Position from) override
    {
        const int64_t base = from == beg ? 0 : from == cur ? m_position : int64_t(m_size);
        const int64_t target = base + offset;
        if (target < 0)
            return 1;
        m_position = target;
        m_eof = target > int64_t(m_size);
        return m_eof ? 1 : 0;
    }

    Exiv2::byte* mmap(bool writeable) override
    {
        if (writeable)
            throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "mmap");
        if (!m_map && m_fileSize > 0) {
            void* mapped = ::mmap(nullptr, m_fileSize, PROT_READ, MAP_PRIVATE, m_fd.get(), 0);
            if (mapped == MAP_FAILED)
                throw Exiv2::Error(Exiv2::kerCallFailed, m_path, Exiv2::strError(), "mmap");
            m_map = static_cast<Exiv2::byte*>(mapped);
            // A mapping is parsed whole: the whole file is what Exiv2 sees from now on.
            m_size = m_fileSize;
        }
        return m_map;
    }
    int munmap() override
    {
        if (m_map)
            ::munmap(m_map, m_fileSize);
        m_map = nullptr;
        return 0;
    }

    long tell() const override { return long(m_position); }
    size_t size() const override { return m_size; }
    bool isopen() const override { return true; }
    int error() const override { return m_error ? 1 : 0; }
    bool eof() const override { return m_eof; }
    std::string path() const override { return m_path; }

private:
    bool inWindow(int64_t position) const
    {
        return position >= m_windowStart && position < m_windowStart + int64_t(m_window.size());
    }

    // Reads the window that starts at position; false at the end or on an error.
    bool fill(int64_t position)
    {
        m_window.resize(kWindow);
        const size_t wanted = size_t(std::min<int64_t>(int64_t(kWindow), int64_t(m_size) - position));
        const ssize_t got = preadFully(m_window.data(), wanted, position);
        m_window.resize(got > 0 ? size_t(got) : 0);
        m_windowStart = position;
        return got > 0;
    }

    ssize_t preadFully(Exiv2::byte* buffer, size_t count, int64_t at)
    {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd.get(), buffer + done, count - done, off_t(at) + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_error = got < 0;
                m_eof = got == 0;
                break;
            }
            done += size_t(got);
        }
        return ssize_t(done);
    }

    UniqueFd m_fd;
    size_t m_fileSize = 0;
    size_t m_size = 0;
    std::string m_path;
    int64_t m_position = 0;
    bool m_eof = false;
    bool m_error = false;
    std::vector<Exiv2::byte> m_window;
    int64_t m_windowStart = 0;
    Exiv2::byte* m_map = nullptr;
};

// How much of a JPEG or PNG file Exiv2 may read: their metadata stands before the
// picture data, EXIF within its first 64 KiB segment; what comes after the first few
// MiB is picture data, however the file is damaged.
constexpr size_t kStreamLimit = 4 * 1024 * 1024;

// True for the formats Exiv2 reads as a stream from their start.
bool isStreamFormat(int fd)
{
    unsigned char magic[4] = {};
    if (::pread(fd, magic, sizeof magic, 0) != ssize_t(sizeof magic))
        return false;
    const bool jpeg = magic[0] == 0xFF && magic[1] == 0xD8;
    const bool png = magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G';
    return jpeg || png;
}

// The picture's input, or nothing for anything that is not a regular file we may read.
Exiv2::BasicIo::AutoPtr pictureInput(const QString& path)
{
    const QByteArray native = Paths::encode(path);
    UniqueFd fd(FileRead::openRegular(native));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0)
        return Exiv2::BasicIo::AutoPtr();
    const size_t size = size_t(info.st_size);
    const size_t visible = isStreamFormat(fd.get()) ? kStreamLimit : size;
    return Exiv2::BasicIo::AutoPtr(new DescriptorIo(std::move(fd), size, visible, native.toStdString()));
}

} // namespace

void setUp()
{
    setUpOnce();
}

std::optional<QDateTime> parseExifDate(const QString& text)
{
    if (text.size() != 19 || text.at(10) != u' ')
        return std::nullopt;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // The machine's zone, looked up once: a local time of the C library asks it anew
    // for every photo (it reads /etc/localtime again while TZ is unset).
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime date(day, time, zone);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<Facts> read(const QString& path)
{
    setUpOnce();
    Facts facts;
    try {
        Exiv2::BasicIo::AutoPtr input = pictureInput(path);
        if (!input.get())
            return std::nullopt;
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(input);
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
            const GeoPosition position{south ? -*latitude : *latitude, west ? -*longitude : *longitude};
            // A damaged or crafted entry (a latitude of 2147483647) is no place.
            if (position.isOnEarth())
                facts.position = position;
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
