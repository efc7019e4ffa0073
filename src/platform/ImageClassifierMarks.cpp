// The quick look of ImageClassifier: rows of small dark marks, as print leaves them,
// found in a few milliseconds, so that only pictures that may hold text are read.
#include "platform/ImageClassifier.h"
#include "platform/ImageWork.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace ImageClassifier {
namespace {

// A mark is darker than the mean around it (a square of 2 * kWindow + 1) by this
// share of that mean, and at least by kMinContrast grey levels.
constexpr int kWindow = 7;
constexpr double kContrastShare = 0.12;
constexpr double kMinContrast = 10;
// A mark the size of a printed letter, or of a word whose letters ran together.
constexpr int kMinHeight = 3;
// Print finer than that, two pixels high, its words run together: too fine to count,
// but rows of it are worth a nearer look.
constexpr int kFineHeight = 2;
constexpr int kMaxHeight = 24;
constexpr int kMaxWidth = 8;
constexpr int kMaxArea = 1500;
constexpr double kMaxFill = 0.8;
// A row: this many marks side by side, at least kRowLength heights long.
constexpr int kRowMarks = 4;
constexpr int kRowLength = 4;
// Neighbours in a row whose feet differ by at most this share of their height stand
// level; a row of print has at least kLevelPairs of its neighbours so.
constexpr double kLevelShare = 0.2;
constexpr double kLevelPairs = 0.6;
// The most colour (spread of the channels, 0 to 255) the marks of a row of print have
// on average: ink under warm or cool light, JPEG's colour fringes included.
constexpr double kInkChroma = 45;

struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    int pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

int root(std::vector<int>& parent, int x)
{
    while (parent[size_t(x)] != x) {
        parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        x = parent[size_t(x)];
    }
    return x;
}

// The grey levels below which a pixel is a mark, for the sum of the grey levels of its
// window and the window's size: below the mean by the contrast. A level v is below the
// threshold t exactly when it is below t rounded up, so a whole number stands for it.
int darkBelow(qint64 sum, int area)
{
    const double mean = double(sum) / double(area);
    return int(std::ceil(mean - std::max(kMinContrast, mean * kContrastShare)));
}

// The thresholds of every sum of a whole window, worked out once: nearly every pixel
// has one, and a division per pixel costs more than the rest of the look at it.
constexpr int kWholeWindow = (2 * kWindow + 1) * (2 * kWindow + 1);
const std::vector<qint16>& wholeWindowThresholds()
{
    static const std::vector<qint16> thresholds = [] {
        std::vector<qint16> all(size_t(255 * kWholeWindow + 1));
        for (size_t sum = 0; sum < all.size(); ++sum)
            all[sum] = qint16(darkBelow(qint64(sum), kWholeWindow));
        return all;
    }();
    return thresholds;
}

// Pixels darker than their surroundings, by a mean over an integral image. The
// buffers stay with the thread: a pass over thousands of pictures would otherwise
// map, fault in and unmap megabytes for each one.
const std::vector<unsigned char>& darkPixels(const QImage& grey)
{
    const int w = grey.width();
    const int h = grey.height();
    thread_local std::vector<quint32> sums;
    sums.assign(size_t(w + 1) * size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        qint64 running = 0;
        for (int x = 0; x < w; ++x) {
            running += row[x];
            sums[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)]
                = sums[size_t(y) * size_t(w + 1) + size_t(x + 1)] + quint32(running);
        }
    }
    thread_local std::vector<unsigned char> dark;
    dark.assign(size_t(w) * size_t(h), 0);
    const std::vector<qint16>& whole = wholeWindowThresholds();
    const size_t stride = size_t(w) + 1;
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        const int y0 = std::max(0, y - kWindow);
        const int y1 = std::min(h, y + kWindow + 1);
        const quint32* top = sums.data() + size_t(y0) * stride;
        const quint32* bottom = sums.data() + size_t(y1) * stride;
        unsigned char* out = dark.data() + size_t(y) * size_t(w);
        const auto window = [&](int x0, int x1) { return qint64(bottom[x1]) - top[x1] - bottom[x0] + top[x0]; };
        // Near the picture's edges the window is cut off and smaller.
        const auto atEdge = [&](int x) {
            const int x0 = std::max(0, x - kWindow);
            const int x1 = std::min(w, x + kWindow + 1);
            out[x] = row[x] < darkBelow(window(x0, x1), (y1 - y0) * (x1 - x0));
        };
        const int from = y1 - y0 == 2 * kWindow + 1 ? std::min(w, kWindow) : w;
        const int to = std::max(from, w - kWindow);
        for (int x = 0; x < from; ++x)
            atEdge(x);
        for (int x = from; x < to; ++x)
            out[x] = row[x] < whole[size_t(window(x - kWindow, x + kWindow + 1))];
        for (int x = to; x < w; ++x)
            atEdge(x);
    }
    return dark;
}

// The boxes of the connected dark areas (8-neighbourhood).
std::vector<Box> areas(const std::vector<unsigned char>& dark, int w, int h)
{
    thread_local std::vector<int> labels;
    std::vector<int>& label = labels;
    label.assign(dark.size(), -1);
    std::vector<int> parent;
    for (int y = 0; y < h; ++y) {
        const unsigned char* darkRow = dark.data() + size_t(y) * size_t(w);
        int* here = label.data() + size_t(y) * size_t(w);
        const int* above = y > 0 ? here - w : nullptr;
        for (int x = 0; x < w; ++x) {
            if (!darkRow[x])
                continue;
            int joined = -1;
            const auto meet = [&](int other) {
                if (other < 0)
                    return;
                other = root(parent, other);
                if (joined < 0)
                    joined = other;
                else if (other != joined)
                    parent[size_t(other)] = joined;
            };
            if (x > 0)
                meet(here[x - 1]);
            if (above) {
                if (x > 0)
                    meet(above[x - 1]);
                meet(above[x]);
                if (x + 1 < w)
                    meet(above[x + 1]);
            }
            if (joined < 0) {
                joined = int(parent.size());
                parent.push_back(joined);
            }
            here[x] = joined;
        }
    }
    std::vector<int> rootOf(parent.size());
    for (size_t l = 0; l < parent.size(); ++l)
        rootOf[l] = root(parent, int(l));
    std::vector<Box> boxes(parent.size(), Box{w, h, -1, -1, 0});
    for (int y = 0; y < h; ++y) {
        const int* here = label.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int l = here[x];
            if (l < 0)
                continue;
            Box& box = boxes[size_t(rootOf[size_t(l)])];
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
            ++box.pixels;
        }
    }
    return boxes;
}

bool letterLike(const Box& box, int least)
{
    if (box.pixels == 0)
        return false;
    const int w = box.width();
    const int h = box.height();
    if (h < least || h > kMaxHeight || w > kMaxWidth * h || w * h > kMaxArea)
        return false;
    // Strokes, not blots: letters fill part of their box, a thin "l" may fill it all;
    // a brick or a window pane fills nearly all of it.
    const double fill = double(box.pixels) / double(w * h);
    return fill >= 0.15 && (w <= 2 || fill <= kMaxFill);
}

} // namespace

Marks printedMarks(const QImage& picture, int edge, const std::function<bool(const Marks& found)>& countFine)
{
    if (picture.isNull())
        return {};
    QImage colour = ImageWork::converted(picture, QImage::Format_RGB32);
    colour = ImageWork::fitted(colour, QSize(edge, edge));
    const QImage grey = ImageWork::converted(colour, QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();

    const std::vector<unsigned char>& dark = darkPixels(grey);
    const std::vector<Box> boxes = areas(dark, w, h);
    // How coloured each mark is: the spread of its dark pixels' channels. Print is
    // black or grey ink; bricks, tiles and leaves are red, blue or green.
    const auto chroma = [&](const Box& mark) {
        double sum = 0;
        int count = 0;
        for (int y = mark.top; y <= mark.bottom; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(colour.constScanLine(y));
            for (int x = mark.left; x <= mark.right; ++x) {
                if (!dark[size_t(y) * size_t(w) + size_t(x)])
                    continue;
                const QRgb pixel = line[x];
                sum += std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)})
                       - std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                ++count;
            }
        }
        return count > 0 ? sum / count : 0.0;
    };
    // The rows of the marks at least this high.
    const auto rowsOf = [&](int least) {
        std::vector<Box> marks;
        for (const Box& box : boxes)
            if (letterLike(box, least))
                marks.push_back(box);
        std::sort(marks.begin(), marks.end(), [](const Box& a, const Box& b) { return a.left < b.left; });

        // Each mark joins the nearest one to its right that stands on the same line, is of
        // a like height and no further off than a letter's height.
        std::vector<int> row(marks.size());
        std::iota(row.begin(), row.end(), 0);
        for (size_t i = 0; i < marks.size(); ++i) {
            const Box& a = marks[i];
            int nearest = -1;
            int nearestGap = 0;
            for (size_t j = i + 1; j < marks.size(); ++j) {
                const Box& b = marks[j];
                const int taller = std::max(a.height(), b.height());
                if (b.left > a.right + 2 * taller)
                    break;
                const int shorter = std::min(a.height(), b.height());
                const int gap = b.left - a.right;
                const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
                if (gap < -1 || taller > 2 * shorter || overlap < 0.6 * shorter || gap > 1.2 * taller)
                    continue;
                if (nearest < 0 || gap < nearestGap) {
                    nearest = int(j);
                    nearestGap = gap;
                }
            }
            if (nearest >= 0) {
                const int x = root(row, int(i));
                const int y = root(row, nearest);
                if (x != y)
                    row[size_t(y)] = x;
            }
        }

        // Print stands on a line: the feet of neighbouring marks are level (a tilt of the
        // page moves them a little from mark to mark, a descender now and then more).
        // Shapes of a texture that happen to lie side by side are not.
        std::vector<std::vector<int>> rows(marks.size());
        for (size_t i = 0; i < marks.size(); ++i)
            rows[size_t(root(row, int(i)))].push_back(int(i));
        Marks found;
        found.looked = QSize(w, h);
        for (const std::vector<int>& members : rows) {
            if (int(members.size()) < kRowMarks)
                continue;
            int left = w;
            int right = -1;
            int heights = 0;
            int level = 0;
            double colours = 0;
            for (size_t k = 0; k < members.size(); ++k) {
                const Box& mark = marks[size_t(members[k])];
                colours += chroma(mark);
                left = std::min(left, mark.left);
                right = std::max(right, mark.right);
                heights += mark.height();
                if (k > 0) {
                    const Box& before = marks[size_t(members[k - 1])];
                    const int taller = std::max(mark.height(), before.height());
                    level += std::abs(mark.bottom - before.bottom) <= std::max(1.0, kLevelShare * taller) ? 1 : 0;
                }
            }
            const double height = double(heights) / double(members.size());
            if (right - left + 1 < kRowLength * height)
                continue;
            if (level < kLevelPairs * double(members.size() - 1))
                continue;
            if (colours / double(members.size()) > kInkChroma)
                continue;
            ++found.rows;
            found.marks += int(members.size());
            QRect box;
            for (const int member : members) {
                const Box& mark = marks[size_t(member)];
                box |= QRect(QPoint(mark.left, mark.top), QPoint(mark.right, mark.bottom));
            }
            found.found.append(Marks::Row{box, int(members.size()), height});
        }
        return found;
    };
    Marks found = rowsOf(kMinHeight);
    if (countFine && countFine(found)) {
        for (const Marks::Row& row : rowsOf(kFineHeight).found)
            found.fineRows += row.height < kMinHeight ? 1 : 0;
    }
    return found;
}

} // namespace ImageClassifier
