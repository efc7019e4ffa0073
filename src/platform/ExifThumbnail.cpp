/*
 * Walks the JPEG segments to the first EXIF block, follows its TIFF directories from IFD0 to IFD1
 * and returns a copy of the picture IFD1 points to. Offsets inside the block count from its TIFF
 * header, so the reader is set up to start there. A missing or out-of-range value ends the search
 * with nothing.
 */
#include "platform/ExifThumbnail.h"

#include <cstdint>

namespace {

// Reads TIFF numbers in the byte order the EXIF block declares; every read is checked
// against the block's end, since the bytes come from a device.
class Tiff {
public:
    Tiff(const char* data, qsizetype size, bool bigEndian)
        : m_data(reinterpret_cast<const unsigned char*>(data))
        , m_size(size)
        , m_big(bigEndian)
    {
    }

    std::optional<std::uint32_t> u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > m_size)
            return std::nullopt;
        return m_big ? std::uint32_t(m_data[at] << 8 | m_data[at + 1]) : std::uint32_t(m_data[at + 1] << 8 | m_data[at]);
    }
    // Joins two 16-bit reads, each with its own bounds check; the high half comes first only in
    // big-endian order.
    std::optional<std::uint32_t> u32(qsizetype at) const
    {
        const auto high = u16(m_big ? at : at + 2);
        const auto low = u16(m_big ? at + 2 : at);
        if (!high || !low)
            return std::nullopt;
        return *high << 16 | *low;
    }

private:
    // Borrowed, not copied: the bytes must outlive the reader.
    const unsigned char* m_data;
    qsizetype m_size;
    bool m_big;
};

} // namespace

namespace ExifThumbnail {

std::optional<QByteArray> find(const QByteArray& head)
{
    // Positions past the end read as 0, so a short or empty head fails the signature test.
    const auto byte = [&](qsizetype at) { return at < head.size() ? static_cast<unsigned char>(head.at(at)) : 0u; };
    if (byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    // Walk the segments before the picture data to the EXIF block.
    qsizetype at = 2;
    while (at + 4 <= head.size() && byte(at) == 0xFF) {
        const unsigned marker = byte(at + 1);
        // The length counts its own two bytes but not the marker's. A segment at 2 with length 16
        // puts the next at 20; an EXIF block there has its body at 24 and its TIFF header at 30.
        const qsizetype length = qsizetype(byte(at + 2) << 8 | byte(at + 3));
        // Scan data or the end of the image means no EXIF block follows; a length below 2 is
        // malformed.
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return std::nullopt;
        const qsizetype body = at + 4;
        if (marker == 0xE1 && head.mid(body, 6) == QByteArray("Exif\0\0", 6)) {
            const qsizetype tiffStart = body + 6;
            // Ends at the segment or at the bytes read, whichever is first; it may be negative,
            // which the next test catches.
            const qsizetype tiffSize = std::min(head.size(), at + 2 + length) - tiffStart;
            if (tiffSize < 8)
                return std::nullopt;
            const QByteArray order = head.mid(tiffStart, 2);
            if (order != "MM" && order != "II")
                return std::nullopt;
            const Tiff tiff(head.constData() + tiffStart, tiffSize, order == "MM");
            const auto ifd0 = tiff.u32(4);
            const auto count0 = ifd0 ? tiff.u16(*ifd0) : std::nullopt;
            // The link to the next directory follows the 12-byte entries: with IFD0 at 8 and 10
            // entries it lies at 8 + 2 + 120 = 130. A link of 0 means there is no IFD1.
            const auto ifd1 = count0 ? tiff.u32(*ifd0 + 2 + *count0 * 12) : std::nullopt;
            const auto count1 = ifd1 && *ifd1 ? tiff.u16(*ifd1) : std::nullopt;
            if (!count1)
                return std::nullopt;
            std::optional<std::uint32_t> offset;
            std::optional<std::uint32_t> size;
            for (std::uint32_t i = 0; i < *count1; ++i) {
                const qsizetype entry = *ifd1 + 2 + qsizetype(i) * 12;
                const auto tag = tiff.u16(entry);
                // Tags 0x0201 and 0x0202 hold the thumbnail's offset and length, stored 8 bytes
                // into the entry.
                if (tag == 0x0201u)
                    offset = tiff.u32(entry + 8);
                else if (tag == 0x0202u)
                    size = tiff.u32(entry + 8);
            }
            // Adds in qsizetype so that two large 32-bit values do not wrap; the minimum of 4
            // guarantees the two signature bytes read below.
            if (!offset || !size || *size < 4 || qsizetype(*offset) + qsizetype(*size) > tiffSize)
                return std::nullopt;
            QByteArray picture = head.mid(tiffStart + *offset, *size);
            if (static_cast<unsigned char>(picture.at(0)) != 0xFF || static_cast<unsigned char>(picture.at(1)) != 0xD8)
                return std::nullopt;
            return picture;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace ExifThumbnail
