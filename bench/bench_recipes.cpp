// Loads a recipe folder of 1,000 generated recipe text files into the recipe book and
// times it against `cat` of the same files in one run.
#include "BenchSupport.h"

#include "recipes/RecipeBook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace {

// Fills root with count recipe files, dealt out in turn over the category folders, so that each
// folder holds the same number, give or take one.
void generate(const QString& root, int count)
{
    const QStringList& categories = RecipeBook::categories();
    for (int n = 0; n < count; ++n) {
        const QString category = categories.at(n % categories.size());
        const QString folder = root + u'/' + category;
        const QString path = folder + QStringLiteral("/Rezept %1.md").arg(n);
        // A file already there is kept as it is, so a change to the recipe text below reaches only
        // files not yet written.
        if (QFile::exists(path))
            continue;
        QDir().mkpath(folder);
        // Titles count down while file names count up: with 1,000 files, Rezept 0.md holds "Rezept
        // Nummer 1000". The times run from 10 to 59 minutes and then start over.
        const RecipeBook::Parsed recipe{QStringLiteral("Rezept Nummer %1").arg(count - n), category,
                                        QStringLiteral("%1 Min").arg(10 + n % 50),
                                        {QStringLiteral("200 g Mehl"), QStringLiteral("2 Eier"),
                                         QStringLiteral("1 Prise Salz"), QStringLiteral("100 ml Milch")},
                                        QStringLiteral("Alles verrühren.\nBacken, bis es goldbraun ist.")};
        const QString text = RecipeBook::recipeText(recipe, QDate(2025, 3, 1), QFileInfo(path).completeBaseName() + QStringLiteral(".jpg"),
                                                    RecipeBook::shortHash(path),
                                                    QStringLiteral("Zutaten\n200 g Mehl\n2 Eier\nAlles verrühren."));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The count is part of the folder's name, so runs of different sizes do not mix their files.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const QString root = Bench::scratchFolder(QStringLiteral("recipes-%1").arg(count));
    generate(root, count);
    // Listed once, outside the timings, so that cat's time includes no search for the files.
    const QStringList files = RecipeBook::textFiles(root);

    RecipeBook book(root);
    // One untimed load and one untimed cat come first, so that neither side's timed runs pay for a
    // cold file cache.
    book.load();
    Bench::runTool(QStringLiteral("cat"), files);
    const double ours = Bench::bestOf(5, [&] { book.load(); });
    const double cat = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("cat"), files); });
    // Checked after repeated loads of the same book, so each load has to replace the recipes, not
    // add to them.
    Bench::checkFound(QStringLiteral("recipes loaded"), book.recipes().size(), count);
    Bench::report(QStringLiteral("loading %1 recipe files").arg(count), ours, QStringLiteral("cat"), cat);
    return Bench::exitStatus();
}
