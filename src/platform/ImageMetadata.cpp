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
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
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

// day and time taken as local time on this machine; none when they name no valid moment.
std::optional<QDateTime> localDate(QDate day, QTime time)
{
    // The machine's zone, looked up once: a local time of the C library asks it anew
    // for every photo (it reads /etc/localtime again while TZ is unset).
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime date(day, time, zone);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Exiv2's input for the picture open at fd.
Exiv2::BasicIo::AutoPtr pictureInput(UniqueFd fd, const QByteArray& native)
{
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Exiv2::BasicIo::AutoPtr();
    const size_t size = size_t(info.st_size);
    const size_t visible = isStreamFormat(fd.get()) ? kStreamLimit : size;
    return Exiv2::BasicIo::AutoPtr(new DescriptorIo(std::move(fd), size, visible, native.toStdString()));
}

// The facts as Exiv2 reads them from the picture open at fd.
std::optional<Facts> readWithExiv2(UniqueFd fd, const QByteArray& native)
{
    setUpOnce();
    Facts facts;
    try {
        Exiv2::BasicIo::AutoPtr input = pictureInput(std::move(fd), native);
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

// A plain JPEG read without Exiv2: the segments before the picture data walked with
// one read of their first bytes, the EXIF segment's TIFF structure read for the few
// entries we need, nothing allocated per entry. It gives the facts that Exiv2 gives
// for the same file, and answers only for a file in which it finds nothing unusual:
// a segment or entry that Exiv2 would skip, cut short or treat in a way of its own
// (a damaged length, an entry outside the segment, an odd type, a directory met
// twice …) makes it answer nothing, and Exiv2 reads the file after all.
namespace PlainJpeg {

// Reads the file through a buffer: one window from the start, another wherever a
// wanted piece does not lie in it. Like Exiv2's input, it never reads beyond
// kStreamLimit.
class Bytes {
public:
    explicit Bytes(int fd) : m_fd(fd) {}

    // The count bytes at offset; fewer where the file or the limit ends, none on an error.
    std::span<const unsigned char> at(size_t offset, size_t count)
    {
        if (offset >= kStreamLimit)
            return {};
        count = std::min(count, kStreamLimit - offset);
        if ((offset < m_start || offset + count > m_start + m_filled) && !fill(offset, count))
            return {};
        if (offset >= m_start + m_filled)
            return {};
        return {m_buffer.get() + (offset - m_start), std::min(count, m_start + m_filled - offset)};
    }

private:
    // Reads a window of kWindow bytes or more from offset on (the first time one page:
    // the segments before the picture data of most JPEGs that carry no large preview
    // fit it, and copying the rest costs more than the whole walk), and goes on reading
    // until count bytes are in or the file ends: a small file takes one read, not a
    // second one that only finds its end.
    bool fill(size_t offset, size_t count)
    {
        const size_t least = m_capacity == 0 ? kFirstWindow : DescriptorIo::kWindow;
        const size_t window = std::min(std::max(count, least), kStreamLimit - offset);
        if (window > m_capacity) {
            m_buffer = std::make_unique_for_overwrite<unsigned char[]>(window);
            m_capacity = window;
        }
        m_start = offset;
        m_filled = 0;
        while (m_filled < count) {
            const ssize_t got = ::pread(m_fd, m_buffer.get() + m_filled, window - m_filled, off_t(offset + m_filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                m_filled = 0;
                return false;
            }
            if (got == 0)
                break;
            m_filled += size_t(got);
        }
        return true;
    }

    static constexpr size_t kFirstWindow = 4096;

    int m_fd;
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_start = 0;
    size_t m_filled = 0;
};

// TIFF field types.
constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kSignedLong = 9;
constexpr uint16_t kSignedRational = 10;
constexpr uint16_t kIfd = 13;

// Bytes per value of a TIFF type; 1 for a type Exiv2 does not know.
uint32_t typeSize(uint16_t type)
{
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 1;
    }
}

// One directory entry: its type, count and where its value lies in the TIFF data.
struct Entry {
    uint16_t type = 0;
    uint32_t count = 0;
    size_t value = 0;
    bool present = false;
};

// The EXIF segment's TIFF structure.
class Tiff {
public:
    explicit Tiff(std::span<const unsigned char> data) : m_data(data) {}

    // Reads the header; false when it is not a TIFF header.
    bool header(size_t& firstIfd)
    {
        if (m_data.size() < 8)
            return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            return false;
        if (u16(2) != 42)
            return false;
        firstIfd = u32(4);
        return firstIfd < m_data.size();
    }

    // Reads the wanted tags of the directory at offset into entries (the first entry of
    // a tag counts); false when the directory or a wanted value lies outside the data,
    // or a wanted tag appears twice.
    template<size_t N>
    bool directory(size_t offset, const std::array<uint16_t, N>& tags, std::array<Entry, N>& entries,
                   size_t* next = nullptr) const
    {
        if (offset + 2 > m_data.size())
            return false;
        const size_t count = u16(offset);
        const size_t first = offset + 2;
        if (count > 256 || first + 12 * count > m_data.size())
            return false;
        for (size_t i = 0; i < count; ++i) {
            const size_t at = first + 12 * i;
            const uint16_t tag = u16(at);
            const auto wanted = std::find(tags.begin(), tags.end(), tag);
            if (wanted == tags.end())
                continue;
            Entry& entry = entries[size_t(wanted - tags.begin())];
            if (entry.present)
                return false;
            entry.present = true;
            entry.type = u16(at + 2);
            entry.count = u32(at + 4);
            if (entry.count >= 0x10000000)
                return false;
            const uint64_t size = uint64_t(typeSize(entry.type)) * entry.count;
            entry.value = at + 8;
            if (size > 4) {
                entry.value = u32(at + 8);
                if (entry.value >= m_data.size() || size > m_data.size() - entry.value)
                    return false;
            }
        }
        if (next) {
            const size_t after = first + 12 * count;
            *next = after + 4 <= m_data.size() ? u32(after) : 0;
        }
        return true;
    }

    // The offset a sub-directory entry points to; false for anything but one plain pointer.
    bool pointer(const Entry& entry, size_t& offset) const
    {
        if (entry.type != kLong && entry.type != kSignedLong && entry.type != kIfd)
            return false;
        if (entry.count != 1)
            return false;
        offset = u32(entry.value);
        return offset + 2 <= m_data.size();
    }

    // The text of an ASCII entry up to its first NUL.
    std::string_view text(const Entry& entry) const
    {
        const auto* start = reinterpret_cast<const char*>(m_data.data() + entry.value);
        const std::string_view all(start, entry.count);
        return all.substr(0, all.find('\0'));
    }

    // The value of a SHORT or LONG entry's first number, as Exiv2 gives it.
    std::optional<int> number(const Entry& entry) const
    {
        if (entry.count < 1)
            return std::nullopt;
        if (entry.type == kShort)
            return int(u16(entry.value));
        if (entry.type == kLong)
            return int(u32(entry.value));
        return std::nullopt;
    }

    // Degrees, minutes and seconds of a GPS coordinate; nothing when the entry has no
    // valid value, and false when Exiv2 would read the type in a way of its own.
    bool degrees(const Entry& entry, std::optional<double>& result) const
    {
        result.reset();
        if (!entry.present)
            return true;
        if (entry.type != kRational && entry.type != kSignedRational)
            return false;
        if (entry.count < 1)
            return true;
        double value = 0;
        double scale = 1;
        for (size_t i = 0; i < std::min<size_t>(3, entry.count); ++i) {
            // Exiv2 hands out both kinds of rational as signed numbers.
            const auto numerator = int32_t(u32(entry.value + 8 * i));
            const auto denominator = int32_t(u32(entry.value + 8 * i + 4));
            if (denominator == 0)
                return true;
            value += double(numerator) / double(denominator) / scale;
            scale *= 60;
        }
        result = value;
        return true;
    }

private:
    uint16_t u16(size_t at) const
    {
        return m_little ? uint16_t(m_data[at] | m_data[at + 1] << 8) : uint16_t(m_data[at] << 8 | m_data[at + 1]);
    }
    uint32_t u32(size_t at) const
    {
        const auto b = [this, at](size_t i) { return uint32_t(m_data[at + i]); };
        return m_little ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24 : b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    }

    std::span<const unsigned char> m_data;
    bool m_little = true;
};

// Text that Exiv2's reader would trim in a way of its own: anything beyond ASCII.
bool plainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// parseExifDate() of ASCII text, without building strings for the common form.
std::optional<QDateTime> exifDate(std::string_view text)
{
    const auto digits = [text](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() == 19 && text[4] == ':' && text[7] == ':' && text[10] == ' ' && text[13] == ':'
        && text[16] == ':') {
        const int year = digits(0, 4);
        const int month = digits(5, 2);
        const int day = digits(8, 2);
        const int hour = digits(11, 2);
        const int minute = digits(14, 2);
        const int second = digits(17, 2);
        if (year > 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0) {
            const QDate date(year, month, day);
            const QTime time(hour, minute, second);
            if (!date.isValid() || !time.isValid())
                return std::nullopt;
            return localDate(date, time);
        }
    }
    return parseExifDate(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

// The facts of the EXIF segment's TIFF data; false when Exiv2 had better read it.
bool readExif(std::span<const unsigned char> data, Facts& facts, QSize& exifSize)
{
    Tiff tiff(data);
    size_t ifd0 = 0;
    if (!tiff.header(ifd0))
        return false;
    enum { make, model, width, length, exifPointer, gpsPointer };
    std::array<Entry, 6> image;
    size_t ifd1 = 0;
    if (!tiff.directory(ifd0, std::array<uint16_t, 6>{0x010F, 0x0110, 0x0100, 0x0101, 0x8769, 0x8825}, image, &ifd1))
        return false;
    for (const Entry* camera : {&image[make], &image[model]}) {
        if (!camera->present)
            continue;
        if (camera->type != kAscii)
            return false;
        const std::string_view text = tiff.text(*camera);
        if (!plainAscii(text))
            return false;
        if (!trimmed(text).empty())
            facts.hasCameraMetadata = true;
    }

    size_t exifIfd = 0;
    size_t gpsIfd = 0;
    if (image[exifPointer].present && !tiff.pointer(image[exifPointer], exifIfd))
        return false;
    if (image[gpsPointer].present && !tiff.pointer(image[gpsPointer], gpsIfd))
        return false;
    const bool hasExif = image[exifPointer].present;
    const bool hasGps = image[gpsPointer].present;
    // A directory met twice is read once by Exiv2, under the name it met first.
    if (hasExif && (exifIfd == ifd0 || exifIfd == ifd1))
        return false;
    if (hasGps && (gpsIfd == ifd0 || gpsIfd == ifd1 || (hasExif && gpsIfd == exifIfd)))
        return false;

    enum { dateOriginal, pixelX, pixelY, interop };
    std::array<Entry, 4> photo;
    if (hasExif && !tiff.directory(exifIfd, std::array<uint16_t, 4>{0x9003, 0xA002, 0xA003, 0xA005}, photo))
        return false;
    if (hasGps && photo[interop].present) {
        size_t interopIfd = 0;
        if (tiff.pointer(photo[interop], interopIfd) && interopIfd == gpsIfd)
            return false;
    }
    if (photo[dateOriginal].present && photo[dateOriginal].type == kAscii) {
        const std::string_view text = tiff.text(photo[dateOriginal]);
        if (!plainAscii(text))
            return false;
        facts.captured = exifDate(trimmed(text));
    }

    enum { latitudeRef, latitude, longitudeRef, longitude };
    std::array<Entry, 4> gps;
    if (hasGps && !tiff.directory(gpsIfd, std::array<uint16_t, 4>{1, 2, 3, 4}, gps))
        return false;
    std::optional<double> north;
    std::optional<double> east;
    if (!tiff.degrees(gps[latitude], north) || !tiff.degrees(gps[longitude], east))
        return false;
    if (north && east) {
        const auto is = [&tiff](const Entry& entry, char letter) {
            if (!entry.present)
                return std::optional<bool>(false);
            if (entry.type != kAscii)
                return std::optional<bool>();
            const std::string_view text = tiff.text(entry);
            if (!plainAscii(text))
                return std::optional<bool>();
            return std::optional<bool>(trimmed(text) == std::string_view(&letter, 1));
        };
        const std::optional<bool> south = is(gps[latitudeRef], 'S');
        const std::optional<bool> west = is(gps[longitudeRef], 'W');
        if (!south || !west)
            return false;
        const GeoPosition position{*south ? -*north : *north, *west ? -*east : *east};
        if (position.isOnEarth())
            facts.position = position;
    }

    // Exiv2 gives the EXIF size only when the frame names none.
    for (const auto& [w, h] : {std::pair{&photo[pixelX], &photo[pixelY]}, std::pair{&image[width], &image[length]}}) {
        if (!w->present || !h->present || w->count == 0 || h->count == 0)
            continue;
        const std::optional<int> x = tiff.number(*w);
        const std::optional<int> y = tiff.number(*h);
        if (!x || !y)
            return false;
        exifSize = QSize(*x, *y);
        break;
    }
    return true;
}

bool startsWith(const unsigned char* bytes, const char* signature, size_t length)
{
    return std::memcmp(bytes, signature, length) == 0;
}

// The facts of the JPEG open at fd; nothing when it is none or not a plain one.
std::optional<Facts> read(int fd)
{
    Bytes bytes(fd);
    const std::span<const unsigned char> start = bytes.at(0, 2);
    if (start.size() < 2 || start[0] != 0xFF || start[1] != 0xD8)
        return std::nullopt;
    Facts facts;
    QSize exifSize;
    bool exifSeen = false;
    bool xmpSeen = false;
    int frameWidth = 0;
    int frameHeight = 0;
    size_t at = 2;
    for (;;) {
        // A marker: 0xFF, perhaps more of them as fill, and its code. Anything else
        // between two segments Exiv2 skips in a scan of its own.
        std::span<const unsigned char> byte = bytes.at(at, 1);
        if (byte.empty() || byte[0] != 0xFF)
            return std::nullopt;
        unsigned char marker = 0xFF;
        while (marker == 0xFF) {
            byte = bytes.at(++at, 1);
            if (byte.empty())
                return std::nullopt;
            marker = byte[0];
        }
        ++at;
        // The picture data starts, or the picture ends.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // Markers without a length do not belong before the picture data.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            return std::nullopt;
        // The length and the first bytes of the segment, as far as the file has them.
        std::array<unsigned char, 36> head{};
        const std::span<const unsigned char> got = bytes.at(at, head.size());
        std::copy(got.begin(), got.end(), head.begin());
        if (got.size() < 2)
            return std::nullopt;
        const size_t size = size_t(head[0]) << 8 | head[1];
        if (size < 2)
            return std::nullopt;
        if (!exifSeen && marker == 0xE1 && startsWith(head.data() + 2, "Exif\0\0", 6)) {
            if (size < 8)
                return std::nullopt;
            const std::span<const unsigned char> exif = bytes.at(at + 8, size - 8);
            if (exif.size() != size - 8)
                return std::nullopt;
            if (!readExif(exif, facts, exifSize))
                return std::nullopt;
            exifSeen = true;
        } else if (!xmpSeen && marker == 0xE1 && startsWith(head.data() + 2, "http://ns.adobe.com/xap/1.0/\0", 29)) {
            if (size < 31)
                return std::nullopt;
            xmpSeen = true;
        } else if (marker == 0xED && startsWith(head.data() + 2, "Photoshop 3.0\0", 14)) {
            if (size < 16)
                return std::nullopt;
        } else if (marker == 0xE2 && startsWith(head.data() + 2, "ICC_PROFILE", 11)) {
            if (size < 20)
                return std::nullopt;
            const int chunk = head[14];
            const int chunks = head[15];
            // A profile in one piece whose own length differs from its segment's.
            const uint32_t declared = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
            if (chunk == 0 || chunks == 0 || chunk > chunks || (chunks == 1 && declared != size - 16))
                return std::nullopt;
        } else if (frameHeight == 0 && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4) {
            if (size < 8)
                return std::nullopt;
            frameHeight = head[3] << 8 | head[4];
            frameWidth = head[5] << 8 | head[6];
        }
        // Every segment lies whole in the file: the next marker must be there.
        at += size;
    }
    facts.pixelSize = QSize(frameWidth, frameHeight);
    if (facts.pixelSize.isEmpty())
        facts.pixelSize = exifSize;
    if (facts.pixelSize.isEmpty())
        facts.pixelSize = {};
    return facts;
}

} // namespace PlainJpeg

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
    return localDate(day, time);
}

std::optional<Facts> read(const QString& path)
{
    const QByteArray native = Paths::encode(path);
    UniqueFd fd(FileRead::openRegular(native));
    if (!fd)
        return std::nullopt;
    // Most pictures are plain JPEGs, read here with one or two reads and no Exiv2;
    // everything else, and every JPEG with anything unusual about it, Exiv2 reads.
    if (const std::optional<Facts> facts = PlainJpeg::read(fd.get()))
        return facts;
    return readWithExiv2(std::move(fd), native);
}

std::optional<Facts> readThroughExiv2(const QString& path)
{
    const QByteArray native = Paths::encode(path);
    UniqueFd fd(FileRead::openRegular(native));
    if (!fd)
        return std::nullopt;
    return readWithExiv2(std::move(fd), native);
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
