#include "recipes/RecipeBook.h"

#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/StandardCompare.h"
#include "platform/TextFile.h"

#include <QDirIterator>
#include <QFile>

#include <algorithm>

namespace {

const QString overviewName = QStringLiteral("Rezepte-Übersicht.md");
constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;

QString titleOf(const QString& path, const QString& text)
{
    QString title = Paths::baseName(Paths::fileName(path));
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line == u"---")
            break;
        if (line.startsWith(u"# "))
            title = line.mid(2);
    }
    return title;
}

} // namespace

RecipeBook& RecipeBook::shared()
{
    static RecipeBook* const instance =
        new RecipeBook(Defaults::shared().string(QStringLiteral("recipeFolder")).value_or(defaultFolder()));
    return *instance;
}

RecipeBook::RecipeBook(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
}

QString RecipeBook::defaultFolder()
{
    const QString own = KnownFolders::eigeneDateien();
    const QString base = FileTree::exists(own) ? own : KnownFolders::documents();
    return Paths::appending(base, QStringLiteral("Rezepte"));
}

void RecipeBook::load()
{
    QList<Recipe> loaded;
    QDirIterator files(m_folder, {QStringLiteral("*.md")}, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = Paths::fileName(path);
        if (!files.fileInfo().isFile() || !name.endsWith(u".md") || name == overviewName)
            continue;
        if (const std::optional<QString> text = TextFile::readUtf8(QFile::encodeName(path), kMaxTextBytes))
            loaded.append(Recipe{path, titleOf(path, *text)});
    }
    std::stable_sort(loaded.begin(), loaded.end(), [](const Recipe& a, const Recipe& b) {
        return StandardCompare::compare(a.title, b.title) < 0;
    });
    m_recipes = loaded;
    Q_EMIT recipesChanged();
    if (m_recipes.isEmpty())
        m_status = QStringLiteral("Noch keine Rezepte in ") + Paths::fileName(m_folder) + u'.';
    else
        m_status = QString::number(m_recipes.size()) + QStringLiteral(" Rezepte");
    Q_EMIT statusChanged();
}
