// Recognition: telling recipe pictures from others by their text, and reading pictures.
#include "recipes/RecipeBook.h"

#include "recipes/TextBuild.h"

#include "platform/FileDigest.h"
#include "platform/ImageWork.h"
#include "platform/TextRecognizer.h"
#include "platform/Thumbnailer.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

const QStringList& RecipeBook::markers()
{
    static const QStringList list = {
        QStringLiteral("zutaten"),   QStringLiteral("zubereitung"), QStringLiteral("rezept"),
        QStringLiteral(" el "),      QStringLiteral(" tl "),        QStringLiteral("esslöffel"),
        QStringLiteral("teelöffel"), QStringLiteral("prise"),       QStringLiteral(" g "),
        QStringLiteral("gramm"),     QStringLiteral(" ml "),        QStringLiteral("backofen"),
        QStringLiteral("°c"),        QStringLiteral("grad"),        QStringLiteral("minuten"),
        QStringLiteral("min."),      QStringLiteral("mehl"),        QStringLiteral("zucker"),
        QStringLiteral("butter"),    QStringLiteral(" eier"),       QStringLiteral(" ei "),
        QStringLiteral("salz"),      QStringLiteral("pfeffer"),     QStringLiteral("öl"),
        QStringLiteral("zwiebel"),   QStringLiteral("knoblauch"),   QStringLiteral("sahne"),
        QStringLiteral("milch"),     QStringLiteral("backpulver"),  QStringLiteral("vorheizen"),
        QStringLiteral("umrühren"),  QStringLiteral("köcheln"),     QStringLiteral("anbraten"),
        QStringLiteral("ingredients"), QStringLiteral("tbsp"),      QStringLiteral("tsp"),
        QStringLiteral("cup"),       QStringLiteral("oven"),        QStringLiteral("bake"),
        QStringLiteral("stir"),
    };
    return list;
}

namespace {

// The text as the keyword rule reads it: lower case, lines joined by blanks, framed by
// blanks, so a keyword with blanks also hits at a line's ends.
QString prepared(const QString& text)
{
    QString prepared = text.toLower();
    prepared.replace(u'\n', u' ');
    return u' ' + prepared + u' ';
}

qsizetype keywordCount(const QString& prepared)
{
    return std::count_if(RecipeBook::markers().begin(), RecipeBook::markers().end(),
                         [&](const QString& marker) { return prepared.contains(marker); });
}

// A letter, digit or underscore, as a regular expression's word boundary sees it.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.category() == QChar::Mark_NonSpacing;
}

bool isQuantityUnit(QStringView word)
{
    static const std::array<QStringView, 12> units{u"g",   u"kg",    u"ml",    u"l",   u"el",   u"tl",
                                                   u"stk", u"prise", u"tasse", u"cup", u"tbsp", u"tsp"};
    return std::find(units.begin(), units.end(), word) != units.end();
}

// The quantities in the prepared text, counted up to enough: a whole number at a word's
// start, with a comma or point and more digits, one optional white space and a unit
// that is a whole word ("200g", "1,5 kg", "0.5 l"), matches not overlapping. Read in one
// pass: a run of digits is looked at once, however long.
int quantityCount(const QString& text, int enough)
{
    int count = 0;
    qsizetype i = 0;
    while (i < text.size() && count < enough) {
        if (!text.at(i).isDigit() || (i > 0 && isWordCharacter(text.at(i - 1)))) {
            ++i;
            continue;
        }
        qsizetype digits = i;
        while (digits < text.size() && text.at(digits).isDigit())
            ++digits;
        // Where the number may end: after a comma or point and its digits, else at once.
        std::array<qsizetype, 2> ends{};
        int endCount = 0;
        if (digits < text.size() && (text.at(digits) == u',' || text.at(digits) == u'.')) {
            qsizetype decimals = digits + 1;
            while (decimals < text.size() && text.at(decimals).isDigit())
                ++decimals;
            ends[endCount++] = decimals;
        }
        ends[endCount++] = digits;
        qsizetype matched = -1;
        for (int e = 0; e < endCount && matched < 0; ++e) {
            const qsizetype number = ends[size_t(e)];
            for (int blank = number < text.size() && text.at(number).isSpace() ? 1 : 0; blank >= 0 && matched < 0;
                 --blank) {
                const qsizetype unit = number + blank;
                qsizetype end = unit;
                // No unit is longer than five letters: a longer word is looked at no further.
                while (end < text.size() && isWordCharacter(text.at(end)) && end - unit <= 5)
                    ++end;
                if ((end == text.size() || !isWordCharacter(text.at(end)))
                    && isQuantityUnit(QStringView(text).mid(unit, end - unit)))
                    matched = end;
            }
        }
        if (matched >= 0) {
            ++count;
            i = matched;
        } else {
            i = digits;
        }
    }
    return count;
}

} // namespace

RecipeBook::TextKind RecipeBook::kindOfText(const QString& text)
{
    // Food on a till's slip has weights too ("Kartoffeln 2,5 kg"): a receipt is no recipe.
    const TextBuild build(text);
    if (build.isReceipt())
        return TextKind::receipt;
    // Set out as a recipe, it is one whatever words the reader got right.
    if (build.isSetOutAsRecipe())
        return TextKind::recipe;
    const QString lower = prepared(text);
    const qsizetype found = keywordCount(lower);
    if (found >= 4 || (found > 1 && quantityCount(lower, 3) > 2))
        return TextKind::recipe;
    return TextKind::other;
}

bool RecipeBook::looksLikeReceipt(const QString& text)
{
    return TextBuild(text).isReceipt();
}

bool RecipeBook::looksLikeRecipe(const QString& text)
{
    return kindOfText(text) == TextKind::recipe;
}

namespace {

// The picture in grey, dark print on a white ground wherever its ground lies: light
// print on a coloured or dark band (a card's title) is turned over, and a coloured or
// cream ground is lifted to white, so the reader takes the band for text, not for a
// picture. The picture is looked at in squares of kGroundCell pixels. A square's ground
// is the middle of the medians of the squares around it: a median filter keeps the
// straight edge of a band but not the strokes of large bold letters, which fill whole
// squares. Whether the print is lighter or darker than its ground is voted by the
// squares around that lie on the same ground, so a band of any colour, light or dark,
// turns over as a whole.
QImage darkOnLight(const QImage& image)
{
    constexpr int kGroundCell = 24;
    constexpr int kGroundReach = 2;
    // How far a pixel lies from its ground to count as print, and how near two squares'
    // grounds lie to be the same ground.
    constexpr int kPrint = 48;
    constexpr int kSameGround = 32;
    QImage gray = ImageWork::converted(image, QImage::Format_Grayscale8);
    const int columns = (gray.width() + kGroundCell - 1) / kGroundCell;
    const int rows = (gray.height() + kGroundCell - 1) / kGroundCell;
    if (columns == 0 || rows == 0)
        return gray;
    const auto cell = [columns](int column, int row) { return row * columns + column; };
    const auto bounds = [&](int column, int row) {
        return QRect(QPoint(column * kGroundCell, row * kGroundCell),
                     QPoint(std::min(gray.width(), (column + 1) * kGroundCell) - 1,
                            std::min(gray.height(), (row + 1) * kGroundCell) - 1));
    };

    std::vector<int> medians(size_t(columns) * size_t(rows));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const QRect square = bounds(column, row);
            std::array<int, 256> histogram{};
            for (int y = square.top(); y <= square.bottom(); ++y) {
                const uchar* line = gray.constScanLine(y);
                for (int x = square.left(); x <= square.right(); ++x)
                    ++histogram[line[x]];
            }
            const int half = square.width() * square.height() / 2;
            int median = 0;
            for (int seen = 0; median < 255 && (seen += histogram[median]) <= half;)
                ++median;
            medians[cell(column, row)] = median;
        }

    std::vector<int> grounds(medians.size());
    std::vector<int> around;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            around.clear();
            for (int r = std::max(0, row - kGroundReach); r <= std::min(rows - 1, row + kGroundReach); ++r)
                for (int c = std::max(0, column - kGroundReach); c <= std::min(columns - 1, column + kGroundReach); ++c)
                    around.push_back(medians[cell(c, r)]);
            std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
            grounds[cell(column, row)] = around[around.size() / 2];
        }

    // Per square, its pixels of print lighter than the ground less those darker.
    std::vector<int> lighter(medians.size());
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const QRect square = bounds(column, row);
            const int ground = grounds[cell(column, row)];
            int votes = 0;
            for (int y = square.top(); y <= square.bottom(); ++y) {
                const uchar* line = gray.constScanLine(y);
                for (int x = square.left(); x <= square.right(); ++x)
                    votes += line[x] > ground + kPrint ? 1 : line[x] < ground - kPrint ? -1 : 0;
            }
            lighter[cell(column, row)] = votes;
        }

    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int ground = grounds[cell(column, row)];
            int votes = 0;
            for (int r = std::max(0, row - kGroundReach); r <= std::min(rows - 1, row + kGroundReach); ++r)
                for (int c = std::max(0, column - kGroundReach); c <= std::min(columns - 1, column + kGroundReach); ++c)
                    if (std::abs(grounds[cell(c, r)] - ground) <= kSameGround)
                        votes += lighter[cell(c, r)];
            // Without print either way, a dark ground counts as a band.
            const bool light = votes > 0 || (votes == 0 && ground < 128);
            const int span = std::max(1, light ? 255 - ground : ground);
            const QRect square = bounds(column, row);
            for (int y = square.top(); y <= square.bottom(); ++y) {
                uchar* line = gray.scanLine(y);
                for (int x = square.left(); x <= square.right(); ++x) {
                    const int value = light ? 255 - line[x] : line[x];
                    line[x] = uchar(std::min(255, value * 255 / span));
                }
            }
        }

    // Where a band's edge runs through a square, the part of it on the other ground is
    // left as a long dark stripe, which the reader would take for a line of letters;
    // no print is that long in one stroke, so such runs are wiped, across and down.
    constexpr int kStripe = 8 * kGroundCell;
    constexpr int kDark = 160;
    const auto wipeRuns = [&](int lines, int length, auto at) {
        for (int i = 0; i < lines; ++i) {
            int start = 0;
            for (int j = 0; j <= length; ++j) {
                if (j < length && *at(i, j) < kDark)
                    continue;
                if (j - start >= kStripe)
                    for (int k = start; k < j; ++k)
                        *at(i, k) = 255;
                start = j + 1;
            }
        }
    };
    uchar* const bits = gray.bits();
    const qsizetype stride = gray.bytesPerLine();
    wipeRuns(gray.height(), gray.width(), [&](int y, int x) { return bits + y * stride + x; });
    wipeRuns(gray.width(), gray.height(), [&](int x, int y) { return bits + y * stride + x; });
    return gray;
}

// Litres after a quantity, which the reader takes for a one or a capital i ("1,5 1
// Gemüsebrühe"): a lone "1", "I" or "|" between a quantity and a word is the unit.
// And the other way round, a one before a spoon at a line's start read as a bar or
// an l ("ıTL Oregano", "“lEL Öl"): a spoon is always counted.
QString withLitres(QString text)
{
    static const QRegularExpression litre(QStringLiteral("(?<=\\d)([ \\t]+)[1I|](?=[ \\t]+\\p{L})"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression spoon(QStringLiteral("(?m)^[^\\p{L}\\p{N}\\s]?[lIı|](?=[ET]L\\b)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(litre, QStringLiteral("\\1l")).replace(spoon, QStringLiteral("1"));
}

} // namespace

QString RecipeBook::readText(const QImage& image)
{
    if (image.isNull())
        return {};
    // The engine's own thread teams gain nothing on a card's few lines, and on a busy
    // machine their threads wait for cores the other programs hold: a card that reads
    // in a second alone took minutes with eight readers at once.
    const TextRecognizer::OneThreadEach alone;
    return withLitres(TextRecognizer::read(darkOnLight(image)));
}

namespace {

QMutex assetFilesLock;
RecipeBook::AssetFiles& assetFiles()
{
    static RecipeBook::AssetFiles files;
    return files;
}

} // namespace

void RecipeBook::setAssetFiles(AssetFiles files)
{
    const QMutexLocker locker(&assetFilesLock);
    assetFiles() = std::move(files);
}

std::optional<QString> RecipeBook::pictureFile(const MediaItem& item)
{
    if (item.url() || !item.assetID())
        return item.url();
    AssetFiles lookup;
    {
        const QMutexLocker locker(&assetFilesLock);
        lookup = assetFiles();
    }
    return lookup ? lookup(*item.assetID()) : std::nullopt;
}

std::optional<QString> RecipeBook::pictureID(const MediaItem& item)
{
    const std::optional<QString> file = pictureFile(item);
    if (!file)
        return std::nullopt;
    // Regular files only: a pipe named like a photo gives nothing at once.
    const std::optional<QString> digest = FileDigest::sha256(*file);
    return digest ? std::optional<QString>(QStringLiteral("sha256:") + *digest) : std::nullopt;
}

QImage RecipeBook::largeImage(const MediaItem& item)
{
    const std::optional<QString> file = pictureFile(item);
    if (!file)
        return {};
    // Only from a regular file: a pipe named like a photo gives nothing at once.
    return Thumbnailer::picture(*file, kLargeSide);
}
