#include "platform/ImageWork.h"

#include <QColorSpace>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ImageWork {
namespace {

// Qt converts a picture of fewer pixels than this in one piece, on the calling thread.
constexpr qsizetype kOnePiece = 2 * 65536 - 1;

// Which pixels of a line make each pixel of its scaled line, and how much of each. The
// taps are Qt's own (its smooth scaling, after Imlib2), so that a picture scaled here is
// the picture Qt's scaling gives, to the bit: the readers of text that judge the pictures
// read what they read before. Shrinking, a new pixel takes the old ones it covers by how
// much of it each covers, in parts of 2^14; growing, it lies between two old ones and
// takes each by its nearness, in parts of 256.
struct Taps {
    bool grows = false;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> at;
    std::vector<std::uint32_t> weights;
    int widest = 1;

    void add(int from, int last, std::initializer_list<std::uint32_t> each) { add(from, last, std::vector(each)); }
    void add(int from, int last, const std::vector<std::uint32_t>& each)
    {
        first.push_back(from);
        at.push_back(weights.size());
        // A tap beyond the line's end adds to its last pixel.
        int taken = 0;
        for (const std::uint32_t weight : each) {
            if (from + taken <= last)
                weights.push_back(weight), ++taken;
            else
                weights.back() += weight;
        }
        count.push_back(taken);
        widest = std::max(widest, taken);
    }
};

constexpr int kAreaBits = 14;
constexpr std::uint32_t kWholeArea = 1u << kAreaBits;

Taps taps(int from, int to)
{
    Taps made;
    made.grows = to >= from;
    made.first.reserve(std::size_t(to));
    const qint64 step = (qint64(from) << 16) / to;
    if (made.grows) {
        qint64 position = qint64(0x8000) * from / to - 0x8000;
        for (int i = 0; i < to; ++i, position += step) {
            const qint64 left = position >> 16;
            const auto towardsNext = left < 0 || left >= from - 1 ? 0u : std::uint32_t((position >> 8) & 0xff);
            if (towardsNext == 0)
                made.add(int(std::max<qint64>(0, left)), from - 1, {256u});
            else
                made.add(int(left), from - 1, {256u - towardsNext, towardsNext});
        }
        return made;
    }
    // The share of one old pixel in a new one, rounded up.
    const auto whole = std::uint32_t(((qint64(to) << kAreaBits) + from - 1) / from);
    qint64 position = 0;
    std::vector<std::uint32_t> each;
    for (int i = 0; i < to; ++i, position += step) {
        each.clear();
        each.push_back(std::uint32_t(((0x10000 - (position & 0xffff)) * whole) >> 16));
        std::uint32_t rest = kWholeArea - each.front();
        for (; rest > whole; rest -= whole)
            each.push_back(whole);
        each.push_back(rest);
        made.add(int(position >> 16), from - 1, each);
    }
    return made;
}

// One line of bytes (channels to a pixel) scaled across by the taps, each byte on its own,
// the sums shifted right by shift.
template <int channels>
void scaleAcross(const uchar* line, const Taps& across, int shift, std::uint32_t* out)
{
    for (std::size_t x = 0; x < across.first.size(); ++x) {
        const std::uint32_t* weights = &across.weights[across.at[x]];
        const uchar* from = line + std::size_t(across.first[x]) * channels;
        for (int c = 0; c < channels; ++c) {
            std::uint32_t sum = 0;
            for (int k = 0; k < across.count[x]; ++k)
                sum += weights[k] * from[k * channels + c];
            out[x * channels + c] = sum >> shift;
        }
    }
}

// Scales pixels of `channels` bytes, every byte on its own, with Qt's arithmetic: where
// the picture shrinks both ways, across first and down then, each sum cut short as Qt
// cuts it; where it grows both ways, down first; where it shrinks one way and grows the
// other, in either order, with nothing cut short before the end.
template <int channels>
void scaleBytes(const QImage& source, QImage& target, const Taps& across, const Taps& down)
{
    const std::size_t values = std::size_t(target.width()) * channels;
    std::vector<std::uint32_t> sums(values);
    if (across.grows && down.grows) {
        const std::size_t sourceValues = std::size_t(source.width()) * channels;
        std::vector<uchar> between(sourceValues);
        std::vector<std::uint32_t> line(values);
        for (int y = 0; y < target.height(); ++y) {
            const std::uint32_t* weights = &down.weights[down.at[std::size_t(y)]];
            const uchar* top = source.constScanLine(down.first[std::size_t(y)]);
            if (down.count[std::size_t(y)] == 1) {
                std::memcpy(between.data(), top, sourceValues);
            } else {
                const uchar* bottom = source.constScanLine(down.first[std::size_t(y)] + 1);
                for (std::size_t k = 0; k < sourceValues; ++k)
                    between[k] = uchar((top[k] * weights[0] + bottom[k] * weights[1]) >> 8);
            }
            scaleAcross<channels>(between.data(), across, 8, line.data());
            uchar* out = target.scanLine(y);
            for (std::size_t k = 0; k < values; ++k)
                out[k] = uchar(line[k]);
        }
        return;
    }
    const bool shrinks = !across.grows && !down.grows;
    const int acrossShift = shrinks ? 4 : 0;
    const int downShift = shrinks ? 2 * kAreaBits - 4 : kAreaBits + 8;
    // The lines scaled across, kept while the rows below still need them.
    const auto slots = std::size_t(down.widest);
    std::vector<std::vector<std::uint32_t>> lines(slots, std::vector<std::uint32_t>(values));
    std::vector<int> held(slots, -1);
    for (int y = 0; y < target.height(); ++y) {
        const std::uint32_t* weights = &down.weights[down.at[std::size_t(y)]];
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < down.count[std::size_t(y)]; ++r) {
            const int row = down.first[std::size_t(y)] + r;
            const std::size_t slot = std::size_t(row) % slots;
            if (held[slot] != row) {
                scaleAcross<channels>(source.constScanLine(row), across, acrossShift, lines[slot].data());
                held[slot] = row;
            }
            const std::uint32_t weight = weights[r];
            const std::uint32_t* line = lines[slot].data();
            for (std::size_t k = 0; k < values; ++k)
                sums[k] += weight * line[k];
        }
        uchar* out = target.scanLine(y);
        for (std::size_t k = 0; k < values; ++k)
            out[k] = uchar(std::min<std::uint32_t>(255, sums[k] >> downShift));
    }
}

bool keepsItsFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Formats whose conversion Qt does pixel by pixel, with nothing carried from one row to the next.
bool convertedPixelByPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return false;
    default:
        return true;
    }
}

// The least size, in eighths of the picture, at which the JPEG decoder gives at least
// `least` by itself; none when only the whole picture does. The decoder rounds an
// eighth up, and Qt's reader scales the decoded picture once more unless it is asked
// for exactly that size, which it recognises only where the eighths come out whole.
std::optional<QSize> jpegEighths(QSize size, QSize least)
{
    const auto eighths = [](int side, int n) { return int((qint64(side) * n + 7) / 8); };
    for (int n = 1; n < 8; ++n) {
        const QSize decoded(eighths(size.width(), n), eighths(size.height(), n));
        if (decoded.width() < least.width() || decoded.height() < least.height())
            continue;
        if (qint64(size.width()) * n % 8 == 0 && qint64(size.height()) * n % 8 == 0)
            return decoded;
    }
    return std::nullopt;
}

} // namespace

QImage scaled(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Other formats are scaled as 32-bit pixels, as Qt scales them, and come back in their own.
    const bool ownFormat = keepsItsFormat(image.format());
    QImage source = ownFormat ? image
                              : converted(image, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    if (source.size() == size)
        return source;
    QImage target(size, source.format());
    if (target.isNull())
        return {};
    const Taps across = taps(source.width(), size.width());
    const Taps down = taps(source.height(), size.height());
    if (source.format() == QImage::Format_Grayscale8)
        scaleBytes<1>(source, target, across, down);
    else
        scaleBytes<4>(source, target, across, down);
    target.setColorSpace(source.colorSpace());
    target.setDotsPerMeterX(source.dotsPerMeterX());
    target.setDotsPerMeterY(source.dotsPerMeterY());
    return ownFormat || !convertedPixelByPixel(image.format()) ? target : converted(target, image.format());
}

QImage fitted(const QImage& image, QSize box)
{
    if (image.isNull() || box.isEmpty())
        return {};
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    return scaled(image, image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
}

QImage converted(const QImage& image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return image;
    if (!convertedPixelByPixel(format))
        return {};
    const int width = image.width();
    const int height = image.height();
    if (qsizetype(width) * height <= kOnePiece)
        return image.convertToFormat(format);
    QImage result(image.size(), format);
    if (result.isNull())
        return {};
    const int rows = std::max(1, int(kOnePiece / width));
    for (int y = 0; y < height; y += rows) {
        const int count = std::min(rows, height - y);
        QImage band(image.constScanLine(y), width, count, image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        band.setColorSpace(image.colorSpace());
        const QImage done = band.convertToFormat(format);
        if (done.isNull())
            return {};
        const std::size_t bytes = std::size_t(std::min(result.bytesPerLine(), done.bytesPerLine()));
        for (int r = 0; r < count; ++r)
            std::memcpy(result.scanLine(y + r), done.constScanLine(r), bytes);
        if (y == 0)
            result.setColorSpace(done.colorSpace());
    }
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    return result;
}

QImage turned(const QImage& grey, qreal degrees, uchar ground)
{
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return {};
    const int width = grey.width();
    const int height = grey.height();
    QImage result(grey.size(), QImage::Format_Grayscale8);
    if (result.isNull())
        return {};
    // Each pixel's centre turned back onto the picture: the way back is the turn the other way.
    const double radians = -degrees * M_PI / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const double middleX = width / 2.0;
    const double middleY = height / 2.0;
    const auto at = [&](int x, int y) -> int {
        return x < 0 || y < 0 || x >= width || y >= height ? ground : grey.constScanLine(y)[x];
    };
    for (int y = 0; y < height; ++y) {
        uchar* out = result.scanLine(y);
        const double dy = y + 0.5 - middleY;
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - middleX;
            const double sourceX = middleX + cosine * dx - sine * dy - 0.5;
            const double sourceY = middleY + sine * dx + cosine * dy - 0.5;
            const double left = std::floor(sourceX);
            const double top = std::floor(sourceY);
            const double towardsRight = sourceX - left;
            const double towardsBottom = sourceY - top;
            const int x0 = int(left);
            const int y0 = int(top);
            const double upper = at(x0, y0) * (1 - towardsRight) + at(x0 + 1, y0) * towardsRight;
            const double lower = at(x0, y0 + 1) * (1 - towardsRight) + at(x0 + 1, y0 + 1) * towardsRight;
            out[x] = uchar(std::clamp(int(std::lround(upper * (1 - towardsBottom) + lower * towardsBottom)), 0, 255));
        }
    }
    return result;
}

QImage read(QImageReader& reader, QSize box)
{
    if (box.isEmpty())
        return {};
    // The picture is turned upright after it is scaled, as Qt's reader turns it: the same
    // pixels as ever.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    // A small file may announce a huge picture; such a header is not believed.
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        return {};
    // The box in the file's own orientation: a mark that turns the picture swaps its sides.
    const QImageIOHandler::Transformations turn = reader.transformation();
    const QSize turnedBox = turn.testFlag(QImageIOHandler::TransformationRotate90) ? box.transposed() : box;
    if (size.isValid() && (size.width() > turnedBox.width() || size.height() > turnedBox.height())) {
        const QSize fit = size.scaled(turnedBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const QByteArray format = reader.format().toLower();
        if (format == "jpeg" || format == "jpg") {
            if (const std::optional<QSize> eighths = jpegEighths(size, fit))
                reader.setScaledSize(*eighths);
        } else if (format == "svg" || format == "svgz") {
            reader.setScaledSize(fit);
        }
    }
    QImage image = fitted(reader.read(), turnedBox);
    if (image.isNull())
        return {};
    // As Qt's reader turns a picture by its mark.
    if (turn == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = image.mirrored(turn.testFlag(QImageIOHandler::TransformationMirror),
                           turn.testFlag(QImageIOHandler::TransformationFlip));
    return turn.testFlag(QImageIOHandler::TransformationRotate90) ? image.transformed(QTransform().rotate(90)) : image;
}

} // namespace ImageWork
