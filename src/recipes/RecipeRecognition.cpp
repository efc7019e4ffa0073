// Recognition: telling recipe pictures from others by their text, and reading pictures.
#include "recipes/RecipeBook.h"

#include "platform/FileDigest.h"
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

// An amount as a till prints it: "3,49", "21.93", "-1,50"; neither part of a date
// ("24.11.2026") nor of a longer number, and no quantity: "0,25 kg", "8,20 g" and
// "0,50 l" are weights and volumes, never prices.
const QString kAmount = QStringLiteral(
    "(?<![\\d.,])\\d{1,6}[,.]\\d\\d(?![.,]?\\d)(?!\\s?(?:mg|g|kg|ml|cl|dl|l|kcal|kj|%)(?![\\p{L}\\d]))");
// A currency mark before or after an amount.
const QString kCurrency = QStringLiteral("(?:€|eur|euro|\\$|£|chf)");
// A till's tax letter after a price ("2,29 A", "5,49 B*"): a capital letter, never a unit.
const QString kTaxLetter = QStringLiteral("(?-i:[A-E])\\*?");

// A line that holds an amount.
bool holdsAmount(const QString& line)
{
    static const QRegularExpression amount(kAmount, QRegularExpression::CaseInsensitiveOption
                                                        | QRegularExpression::UseUnicodePropertiesOption);
    return amount.match(line).hasMatch();
}

// A line whose last column is an amount, as a till prints its column of prices: with
// its currency ("Kartoffeln 2,5 kg 3,49 €", "Brot EUR 2,49"), a till's tax letter
// ("Butter 2,29 A") or bare ("Mehl 0,89").
bool endsInAmount(const QString& line)
{
    static const QRegularExpression price(
        QStringLiteral("\\S.*\\s(?:") + kCurrency + QStringLiteral("\\s?)?") + kAmount + QStringLiteral("(?:\\s?")
            + kCurrency + QStringLiteral(")?(?:\\s+") + kTaxLetter + QStringLiteral(")?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return price.match(line).hasMatch();
}

// A recipe is set out in parts: a heading of what goes in ("Zutaten", "Zutaten für 4
// Portionen:", "Ingredients") and a method, under its own heading ("Zubereitung",
// "Anleitung", "Instructions" …) or as steps ("1. Nudeln kochen", "20 Minuten
// köcheln"). A till's slip or a bill is not set out so, whatever food it lists.
bool setOutAsRecipe(const QStringList& lines)
{
    static const QRegularExpression ingredients(QStringLiteral("^\\W*(?:zutaten|ingredients)(?![\\p{L}\\d])"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression method(
        QStringLiteral("^\\W*(?:zubereitung|anleitung|so geht['’]?s|instructions|directions|method|preparation)"
                       "(?![\\p{L}\\d])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    bool listed = false;
    bool made = false;
    for (const QString& line : lines) {
        listed = listed || ingredients.match(line).hasMatch();
        made = made || method.match(line).hasMatch() || RecipeBook::isStepLine(line);
        if (listed && made)
            return true;
    }
    return false;
}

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

} // namespace

bool RecipeBook::looksLikeReceipt(const QString& text)
{
    static const QRegularExpression total(
        QStringLiteral("\\b(?:summe|gesamt|gesamtbetrag|total|zu zahlen|zwischensumme)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression tax(
        QStringLiteral("\\b(?:mwst|ust|mehrwertsteuer|umsatzsteuer)\\b|(?<![\\d,.])(?:7|19)(?:[,.]0{1,2})?\\s?%"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression till(QStringLiteral("\\b(?:bon|bon-nr|kasse|kassenbon)\\b[.:]?\\s*(?:nr\\.?\\s*)?\\d+"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = text.split(u'\n');
    // What only a till or a bill prints: the tax with an amount on its line ("MwSt 19%
    // 1,63", "7% 15,48 1,08 16,56") or the till's number ("Bon 04137").
    for (const QString& line : lines)
        if ((holdsAmount(line) && tax.match(line).hasMatch()) || till.match(line).hasMatch())
            return true;
    // A recipe that names what its ingredients cost ("500 g Nudeln 0,79 €", "Kosten
    // gesamt: 3,20 €") is set out under its headings with its method; a slip is not.
    if (setOutAsRecipe(lines))
        return false;
    // A total with its amount ("SUMME EUR 5,66"), or a column of amounts.
    int priced = 0;
    for (const QString& line : lines) {
        if (holdsAmount(line) && total.match(line).hasMatch())
            return true;
        if (endsInAmount(line) && ++priced >= 3)
            return true;
    }
    return false;
}

bool RecipeBook::looksLikeRecipe(const QString& text)
{
    // Food on a till's slip has weights too ("Kartoffeln 2,5 kg"): a receipt is no recipe.
    if (looksLikeReceipt(text))
        return false;
    const QString lower = prepared(text);
    const qsizetype found = keywordCount(lower);
    if (found >= 4)
        return true;
    if (found <= 1)
        return false;
    // Unicode word boundaries: "1 löffel" is no "1 l".
    static const QRegularExpression quantity(
        QStringLiteral("\\b\\d+[,.]?\\d*\\s?(g|kg|ml|l|el|tl|stk|prise|tasse|cup|tbsp|tsp)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!quantity.isValid())
        return false;
    int matches = 0;
    for (auto it = quantity.globalMatch(lower); it.hasNext() && matches <= 2; it.next())
        ++matches;
    return matches > 2;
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
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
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
QString withLitres(QString text)
{
    static const QRegularExpression litre(QStringLiteral("(?<=\\d)([ \\t]+)[1I|](?=[ \\t]+\\p{L})"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.replace(litre, QStringLiteral("\\1l"));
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
