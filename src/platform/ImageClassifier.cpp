#include "platform/ImageClassifier.h"

#include "platform/Graphemes.h"
#include "platform/ImageWork.h"
#include "platform/TextRecognizer.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace ImageClassifier {
namespace {

// Labels at or below this confidence are not reported.
constexpr float kReported = 0.25f;
// A screenshot recognised by its file is as sure as this test gets.
constexpr float kScreenshot = 0.9f;
// The quick look sends a picture to be read from this many rows of print on.
constexpr int kReadRows = 4;
constexpr int kReadMarks = 20;
// A row of the quick look this high or lower (in the thumbnail's pixels) is print too
// small to count there: such a picture is looked at again nearer.
constexpr int kSmallRows = 10;
// Rows of print finer than that, this many, are looked at again nearer too: print
// comes in lines, where a single row of such small shapes may be a texture.
constexpr int kFineRows = 2;
// The characters of real text the probe of the middle must find to read the rest.
constexpr qsizetype kProbeCharacters = 12;
// Rows of print this high (in pixels, capitals and descenders) are read as they
// stand; smaller print is read on the closer look.
constexpr double kLegibleRows = 14;
// The closer look brings rows of print to about this height, with an edge of
// readingEdge at the least and kLargestEdge at the most.
constexpr double kCloserRows = 24;
constexpr int kLargestEdge = 3200;
// The most strips the probe reads, and the longest strip in heights of its row: a page
// of print shows real words in the first strip already.
constexpr qsizetype kProbePlaces = 3;
constexpr int kStripHeights = 20;
// The longest a picture is read, in processor time; a page of print takes well under
// a second. The probe's strips share half of it.
constexpr int kReadDeadlineMs = 2000;
// Below this many characters of real text the share counts for less: a few lucky
// words in a texture are no page.
constexpr double kFullWeight = 40;
// A receipt is a column of many short lines, a good share of them with prices.
constexpr qsizetype kReceiptLines = 6;
constexpr double kReceiptPriceShare = 0.3;

// Hunspell's German and English dictionaries of Debian, loaded on first use and
// asked under a lock (an instance keeps working buffers of its own). They hold some
// megabytes: whoever is done reading pictures for a while lets them go (release), and
// the next word asked loads them again; a reader still asking keeps its copy until its
// word is answered.
class Lexicon final {
public:
    static std::shared_ptr<Lexicon> shared()
    {
        const std::lock_guard lock(s_currentMutex);
        if (!s_current)
            s_current = std::make_shared<Lexicon>();
        return s_current;
    }

    static bool held()
    {
        const std::lock_guard lock(s_currentMutex);
        return s_current != nullptr;
    }

    static void release()
    {
        std::shared_ptr<Lexicon> gone;
        {
            const std::lock_guard lock(s_currentMutex);
            gone = std::move(s_current);
        }
        // The last holder frees the dictionaries, outside the lock.
    }

    Lexicon()
    {
        for (const char* language : {"de_DE", "en_US"}) {
            const QString base = QStringLiteral("/usr/share/hunspell/") + QLatin1String(language);
            if (!QFile::exists(base + QStringLiteral(".aff")) || !QFile::exists(base + QStringLiteral(".dic")))
                continue;
            auto dictionary = std::make_unique<Hunspell>((base + QStringLiteral(".aff")).toLocal8Bit().constData(),
                                                         (base + QStringLiteral(".dic")).toLocal8Bit().constData());
            // Both of Debian's dictionaries are UTF-8; another encoding would mislead.
            if (QString::fromStdString(dictionary->get_dict_encoding()).compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0)
                m_dictionaries.push_back(std::move(dictionary));
        }
    }

    bool knows(const QString& word)
    {
        const std::lock_guard lock(m_mutex);
        const auto known = m_answers.constFind(word);
        if (known != m_answers.cend())
            return *known;
        bool found = false;
        for (const std::unique_ptr<Hunspell>& dictionary : m_dictionaries)
            if (dictionary->spell(word.toStdString())) {
                found = true;
                break;
            }
        // Words of a page come again and again (articles, "EUR", the shop's name).
        if (m_answers.size() < 100000)
            m_answers.insert(word, found);
        return found;
    }

private:
    static inline std::mutex s_currentMutex;
    static inline std::shared_ptr<Lexicon> s_current;

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Hunspell>> m_dictionaries;
    QHash<QString, bool> m_answers;
};

// The word without what stands around it: quotes, brackets, stops and commas.
QString core(const QString& word)
{
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && !word.at(from).isLetterOrNumber())
        ++from;
    while (to > from && !word.at(to - 1).isLetterOrNumber())
        --to;
    return word.mid(from, to - from);
}

// A number as print shows it: amounts, dates, times, postcodes, "19%".
bool isNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\d+(?:[.,:/-]\\d+)*$"));
    qsizetype digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    return digits >= 2 && number.match(text).hasMatch();
}

// A word of letters (a hyphen may join two), at least three long.
bool isLetterWord(const QString& text)
{
    static const QRegularExpression letters(QStringLiteral("^\\p{L}{3,}(?:-\\p{L}+)*$"));
    return letters.match(text).hasMatch();
}

// A name as print shows it: capital, then small letters ("Lindner", "Musterstadt").
bool looksLikeName(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^\\p{Lu}\\p{Ll}{3,}$"));
    return name.match(text).hasMatch();
}

// Whether a word read is real text: known to a dictionary, a well-formed number, or a
// name, each as sure as such words come when read from print.
bool credible(const TextRecognizer::Word& word)
{
    const QString text = core(word.text);
    if (isNumber(text))
        return word.confidence >= 60;
    if (!isLetterWord(text))
        return false;
    if (word.confidence >= 40 && isKnownWord(text))
        return true;
    return word.confidence >= 85 && looksLikeName(text);
}

bool hasPrice(const QString& text)
{
    static const QRegularExpression price(QStringLiteral("\\d[.,]\\d\\d(?!\\d)"));
    return price.match(text).hasMatch();
}

// The height of the print in the quick look's rows, in the picture's own pixels: the
// middle one.
double rowHeight(const Marks& marks, const QImage& picture)
{
    if (marks.found.isEmpty() || marks.looked.isEmpty())
        return 0;
    QList<int> heights;
    for (const Marks::Row& row : marks.found)
        heights.append(int(std::lround(row.height)));
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights.at(heights.size() / 2) * double(picture.height()) / marks.looked.height();
}

// The picture to read, in grey: the picture itself where its print is legible as it
// stands, else the closer look, else the picture enlarged to about that size.
QImage readingPicture(const QImage& picture, const Marks& marks, const Closer& closer)
{
    const double height = rowHeight(marks, picture);
    if (height >= kLegibleRows)
        return ImageWork::converted(picture, QImage::Format_Grayscale8);
    // A receipt held farther from the lens has smaller print: the closer look comes as
    // near as its rows need, up to the largest edge.
    const int longest = std::max(picture.width(), picture.height());
    const int edge = height > 0 ? std::clamp(int(std::ceil(kCloserRows * longest / height)), readingEdge, kLargestEdge)
                                : readingEdge;
    QImage larger = closer ? closer(edge) : QImage();
    if (larger.isNull()) {
        if (longest > 0 && longest < readingEdge * 3 / 4)
            larger = ImageWork::scaled(
                picture, picture.size().scaled(picture.size() * (double(readingEdge) / longest), Qt::KeepAspectRatio));
        else
            larger = picture;
    }
    return ImageWork::converted(larger, QImage::Format_Grayscale8);
}

// The strips of the reading picture to probe: each row of the quick look (its middle
// kStripHeights heights) with half its height above and below and two heights to
// either side, rows standing on one line joined, the rows with the most marks first;
// at most kProbePlaces.
QList<QRect> probePlaces(const Marks& marks, const QSize& reading)
{
    QList<QRect> places;
    if (marks.looked.isEmpty() || reading.isEmpty())
        return places;
    QList<Marks::Row> rows = marks.found;
    std::stable_sort(rows.begin(), rows.end(), [](const Marks::Row& a, const Marks::Row& b) { return a.marks > b.marks; });
    const double scaleX = double(reading.width()) / marks.looked.width();
    const double scaleY = double(reading.height()) / marks.looked.height();
    const QRect whole(QPoint(0, 0), reading);
    for (const Marks::Row& row : std::as_const(rows)) {
        const int h = row.box.height();
        // A long row is read in its middle: a line of print shows its words there.
        QRect middle = row.box;
        if (middle.width() > kStripHeights * h) {
            middle.setLeft(middle.center().x() - kStripHeights * h / 2);
            middle.setWidth(kStripHeights * h);
        }
        const QRect around = middle.adjusted(-2 * h, -(h + 1) / 2, 2 * h, (h + 1) / 2);
        const QRect place = QRect(QPoint(int(around.left() * scaleX), int(around.top() * scaleY)),
                                  QPoint(int((around.right() + 1) * scaleX) - 1, int((around.bottom() + 1) * scaleY) - 1))
                                & whole;
        if (place.isEmpty())
            continue;
        bool joined = false;
        for (QRect& other : places) {
            const int overlap = std::min(other.bottom(), place.bottom()) - std::max(other.top(), place.top()) + 1;
            if (other.intersects(place) && overlap * 2 >= std::min(other.height(), place.height())) {
                other |= place;
                joined = true;
                break;
            }
        }
        if (!joined && places.size() < kProbePlaces)
            places.append(place);
    }
    return places;
}

void judgeText(const QList<TextRecognizer::Word>& words, Observation& observation)
{
    qsizetype all = 0;
    qsizetype real = 0;
    QString joined;
    // Per line of the reading: whether it holds real text and whether a price.
    QHash<int, std::pair<bool, bool>> lines;
    QRect block;
    for (const TextRecognizer::Word& word : words) {
        const qsizetype length = Graphemes::count(word.text);
        all += length;
        if (!credible(word))
            continue;
        real += length;
        joined += word.text;
        auto& line = lines[word.line];
        line.first = true;
        line.second = line.second || hasPrice(word.text);
        block |= word.box;
    }
    observation.characters = Graphemes::count(joined);

    // The share of what was read that is real text, weighed down while there is little.
    if (all > 0) {
        const double share = double(real) / double(all);
        const double document = share * std::min(1.0, double(real) / kFullWeight);
        if (float(document) > kReported)
            observation.labels.append(Label{QStringLiteral("document"), float(std::min(0.97, document))});
    }

    // A receipt: many lines of real text in a column taller than wide, many with prices.
    qsizetype priced = 0;
    for (const auto& [hasText, price] : std::as_const(lines))
        priced += price ? 1 : 0;
    if (lines.size() >= kReceiptLines && block.height() > block.width()) {
        const double share = double(priced) / double(lines.size());
        if (share >= kReceiptPriceShare)
            observation.labels.append(Label{QStringLiteral("receipt"), float(std::min(0.95, 0.45 + share / 2.0))});
    }
}

} // namespace

bool isKnownWord(const QString& word)
{
    return !word.isEmpty() && Lexicon::shared()->knows(word);
}

void releaseDictionaries()
{
    Lexicon::release();
}

bool dictionariesHeld()
{
    return Lexicon::held();
}

Observation observe(const QImage& picture, const std::optional<ImageMetadata::Facts>& file, const Closer& closer)
{
    Observation observation;
    if (file && ImageMetadata::looksLikeScreenshot(*file)) {
        // A screenshot is one whatever it shows; its text is read for the recipe test.
        observation.labels.append(Label{QStringLiteral("screenshot"), kScreenshot});
        return observation;
    }
    const auto enough = [](const Marks& seen) { return seen.rows >= kReadRows && seen.marks >= kReadMarks; };
    const auto smallRows = [](const Marks& seen) {
        return std::any_of(seen.found.cbegin(), seen.found.cend(),
                           [](const Marks::Row& row) { return row.height <= kSmallRows; });
    };
    // Finer print is looked for only where it could still send the picture nearer.
    Marks marks = printedMarks(picture, lookEdge,
                               [&](const Marks& seen) { return closer && !enough(seen) && !smallRows(seen); });
    QImage looked = picture;
    // Print too small to count in the thumbnail (a card or a note that lies small in a
    // phone's picture, its letters running together there, or finer still) is looked
    // at again nearer.
    const bool smallPrint = marks.fineRows >= kFineRows || smallRows(marks);
    if (!enough(marks) && smallPrint && closer) {
        if (QImage nearer = closer(readingEdge); !nearer.isNull()) {
            Marks again = printedMarks(nearer, readingEdge);
            if (enough(again)) {
                marks = std::move(again);
                looked = std::move(nearer);
            }
        }
    }
    if (!enough(marks))
        return observation;
    // The classifier runs one picture per core; the engine's own thread teams would
    // only wait for each other then, and on a busy machine for everyone else.
    const TextRecognizer::OneThreadEach alone;
    const QImage reading = readingPicture(looked, marks, closer);
    // A probe first: only the strips where the quick look saw rows of print are read,
    // the fullest rows first, until they give enough real words. A page of print has
    // them in its first rows; the tiles or bricks that passed the quick look give
    // none, and cost no more than the reading of a few strips.
    qsizetype probed = 0;
    for (const QRect& place : probePlaces(marks, reading.size())) {
        if (probed >= kProbeCharacters)
            break;
        for (const TextRecognizer::Word& word : TextRecognizer::words(
                 reading.copy(place), TextRecognizer::Mode::fast, kReadDeadlineMs / 2 / int(kProbePlaces)))
            probed += credible(word) ? Graphemes::count(word.text) : 0;
    }
    if (probed < kProbeCharacters)
        return observation;
    judgeText(TextRecognizer::words(reading, TextRecognizer::Mode::fast, kReadDeadlineMs), observation);
    return observation;
}

} // namespace ImageClassifier
