// Recognition: telling recipe pictures from others by their text, and reading pictures.
#include "recipes/RecipeBook.h"

#include "platform/TextRecognizer.h"
#include "platform/Thumbnailer.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <array>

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

// An amount of money as a till prints it: "3,49", "21.93", "-1,50"; neither part of a
// date ("24.11.2026") nor of a longer number.
const QString kAmount = QStringLiteral("(?<![\\d.,])\\d{1,6}[,.]\\d\\d(?![.,]?\\d)");

// A line that holds an amount, and one whose last column is an amount, perhaps with the
// currency and the tax class after it ("Kartoffeln 2,5 kg 3,49 €", "Butter 2,29 A").
bool holdsAmount(const QString& line)
{
    static const QRegularExpression amount(kAmount);
    return amount.match(line).hasMatch();
}

bool endsInPrice(const QString& line)
{
    static const QRegularExpression price(QStringLiteral("\\S.*\\s") + kAmount
                                              + QStringLiteral("\\s*(?:€|eur)?(?:\\s*[a-z*]{1,2})?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return price.match(line).hasMatch();
}

} // namespace

bool RecipeBook::looksLikeReceipt(const QString& text)
{
    // A total or the tax with an amount on its line ("SUMME EUR 21,93", "MwSt 19% 1,63",
    // "7% 15,48 1,08 16,56"), a till's number ("Bon 04137"), or a column of prices.
    static const QRegularExpression total(
        QStringLiteral("\\b(?:summe|gesamt|gesamtbetrag|total|zu zahlen|zwischensumme)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression tax(
        QStringLiteral("\\b(?:mwst|ust|mehrwertsteuer|umsatzsteuer)\\b|(?<![\\d,.])(?:7|19)(?:[,.]0{1,2})?\\s?%"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression till(QStringLiteral("\\b(?:bon|bon-nr|kasse|kassenbon)\\b[.:]?\\s*(?:nr\\.?\\s*)?\\d+"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    int priced = 0;
    for (const QString& line : text.split(u'\n')) {
        if (holdsAmount(line) && (total.match(line).hasMatch() || tax.match(line).hasMatch()))
            return true;
        if (till.match(line).hasMatch())
            return true;
        if (endsInPrice(line) && ++priced >= 3)
            return true;
    }
    return false;
}

bool RecipeBook::looksLikeRecipe(const QString& text)
{
    // Food on a till's slip has weights too ("Kartoffeln 2,5 kg"): a receipt is no recipe.
    if (looksLikeReceipt(text))
        return false;
    QString prepared = text.toLower();
    prepared.replace(u'\n', u' ');
    prepared = u' ' + prepared + u' ';
    const auto found = std::count_if(markers().begin(), markers().end(),
                                     [&](const QString& marker) { return prepared.contains(marker); });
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
    for (auto it = quantity.globalMatch(prepared); it.hasNext() && matches <= 2; it.next())
        ++matches;
    return matches > 2;
}

namespace {

// The picture in grey, dark print on a white ground wherever its ground lies: light
// print on a dark band (a card's title) is turned over, and a coloured or cream ground
// is lifted to white, so the reader takes the band for text, not for a picture. The
// ground of each square of kGroundCell pixels is its median, which print never reaches.
QImage darkOnLight(const QImage& image)
{
    constexpr int kGroundCell = 24;
    constexpr int kDarkGround = 110;
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    for (int top = 0; top < gray.height(); top += kGroundCell) {
        const int bottom = std::min(gray.height(), top + kGroundCell);
        for (int left = 0; left < gray.width(); left += kGroundCell) {
            const int right = std::min(gray.width(), left + kGroundCell);
            std::array<int, 256> histogram{};
            for (int y = top; y < bottom; ++y) {
                const uchar* line = gray.constScanLine(y);
                for (int x = left; x < right; ++x)
                    ++histogram[line[x]];
            }
            const int half = (bottom - top) * (right - left) / 2;
            int median = 0;
            for (int seen = 0; median < 255 && (seen += histogram[median]) <= half;)
                ++median;
            const bool dark = median < kDarkGround;
            const int ground = std::max(1, dark ? 255 - median : median);
            for (int y = top; y < bottom; ++y) {
                uchar* line = gray.scanLine(y);
                for (int x = left; x < right; ++x) {
                    const int value = dark ? 255 - line[x] : line[x];
                    line[x] = uchar(std::min(255, value * 255 / ground));
                }
            }
        }
    }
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

QImage RecipeBook::largeImage(const MediaItem& item)
{
    std::optional<QString> file = item.url();
    if (!file && item.assetID()) {
        AssetFiles lookup;
        {
            const QMutexLocker locker(&assetFilesLock);
            lookup = assetFiles();
        }
        if (lookup)
            file = lookup(*item.assetID());
    }
    if (!file)
        return {};
    // Only from a regular file: a pipe named like a photo gives nothing at once.
    return Thumbnailer::picture(*file, kLargeSide);
}
