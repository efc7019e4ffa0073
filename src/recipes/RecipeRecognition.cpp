// Recognition: telling recipe pictures from others by their text, and reading pictures.
#include "recipes/RecipeBook.h"

#include "platform/TextRecognizer.h"
#include "platform/Thumbnailer.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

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

bool RecipeBook::looksLikeRecipe(const QString& text)
{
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

QString RecipeBook::readText(const QImage& image)
{
    return TextRecognizer::read(image);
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
