/*
 * Turns a folder tree of Markdown recipe files into a list of recipes, and recipes back into such
 * text. load() walks the tree through textFiles(), reads each file with parse(), sorts by title
 * and hands the list to publish(), at once or by way of a worker. In the other direction
 * recipeText() brings an extracted recipe into its storable() form and lays it out so that parse()
 * finds the same fields again. parse(), storable(), escapedSteps() and recipeText() therefore
 * share one format, and a change to one has to be followed in the others. Object state changes
 * only in setFolder(), load() and publish().
 */
#include "recipes/RecipeBook.h"

#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/DateText.h"
#include "platform/Defaults.h"
#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Graphemes.h"
#include "platform/Paths.h"
#include "platform/StandardCompare.h"
#include "platform/TextFile.h"
#include "platform/TextTrim.h"

#include <QCollatorSortKey>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {

// Recipe text files are small; anything larger is no recipe of ours.
constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;
// Room for " (123).jpg" and more within the usual 255-byte limit of a file name.
constexpr qsizetype kMaxNameBytes = 200;

// Shared by parse() and existingIDs(), so both read a file under the same size limit and pass over
// it alike when no text comes back.
std::optional<QString> readRecipeText(const QString& path)
{
    return TextFile::readUtf8(Paths::encode(path), kMaxTextBytes);
}

// The picture a "Bild: " line names: a plain file name in the text file's folder. Paths
// and the names "." and ".." would point elsewhere, so they name none.
std::optional<QString> pictureIn(const QString& folder, const QString& name)
{
    // An empty name would give the folder itself, and a NUL would end the path early once the
    // system gets it as a C string.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return std::nullopt;
    return Paths::appending(folder, name);
}

bool isLineBreak(QChar c)
{
    // The line and paragraph separators (U+2028, U+2029) are not in the category Other_Control, so
    // withoutControls() needs this test besides its own.
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// The text with every line break and other control character but the tab turned into
// a blank, and every half of a surrogate pair without its other half into U+FFFD, which
// UTF-8 cannot carry.
QString withoutControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each unit read adds exactly one unit to the result, so the length stays the same: "a\r\nb"
    // becomes "a", two blanks, "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A complete pair is taken in one step, and ++i skips its second half. That is why the
        // next branch meets only halves without a partner: of high, high, low the first becomes
        // U+FFFD and the other two stay together.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (c != u'\t' && (isLineBreak(c) || c.category() == QChar::Other_Control)) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// A field of one line as parse() reads it back: the line is trimmed of horizontal
// white space.
QString storableField(const QString& text)
{
    // The order matters: a line break at an end has to be a blank before the trimming can remove
    // it, as in "\nSuppe\n", which ends as "Suppe".
    return TextTrim::horizontally(withoutControls(text));
}

// A file that cannot be read is left out and the others still count. Uses no book object, so
// load() can run it on a worker.
QList<Recipe> parseAll(const QString& root)
{
    QList<Recipe> recipes;
    for (const QString& path : RecipeBook::textFiles(root)) {
        if (std::optional<Recipe> recipe = RecipeBook::parse(path))
            recipes.append(std::move(*recipe));
    }
    return recipes;
}

// Computes each collation key once instead of at every comparison, and sorts the keys paired with
// the recipes' positions. "Zopf", "Apfel" gives the positions 1, 0, and the recipes are then moved
// out in that order.
QList<Recipe> sortedByTitle(QList<Recipe> recipes)
{
    const QCollator collator = StandardCompare::collator();
    QList<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(recipes.size());
    for (qsizetype i = 0; i < recipes.size(); ++i)
        keys.append({collator.sortKey(recipes.at(i).title), i});
    // Only the keys are compared. Titles that collate as equal keep the order in which the files
    // were walked.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<Recipe> sorted;
    sorted.reserve(recipes.size());
    // Each position occurs once among the keys, so no recipe is moved from twice.
    for (const auto& key : keys)
        sorted.append(std::move(recipes[key.second]));
    return sorted;
}

} // namespace

bool Recipe::matches(const QString& query) const
{
    const QStringList words = query.split(u' ', Qt::SkipEmptyParts);
    // Words match anywhere, also inside longer words and in any order: "20 supp" finds a text with
    // "Suppe" and "20 Minuten".
    return std::all_of(words.begin(), words.end(),
                       [this](const QString& word) { return fullText.contains(word, Qt::CaseInsensitive); });
}

size_t qHash(const Recipe& recipe, size_t seed)
{
    // value_or() makes a missing picture and an empty name look alike; has_value() keeps them
    // apart. Only fields that operator== compares may go in, or equal recipes could get different
    // hashes.
    return qHashMulti(seed, recipe.textFile, recipe.image.value_or(QString()), recipe.image.has_value(), recipe.title,
                      recipe.category, recipe.time, recipe.ingredients, recipe.steps, recipe.fullText);
}

RecipeBook& RecipeBook::shared()
{
    // Made at the first call and never deleted, so no destructor of this QObject runs while the
    // process tears down its statics. Nothing is loaded here.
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

const QStringList& RecipeBook::categories()
{
    static const QStringList list = {
        QStringLiteral("Frühstück"), QStringLiteral("Vorspeise"),       QStringLiteral("Salat"),
        QStringLiteral("Suppe"),     QStringLiteral("Hauptgericht"),    QStringLiteral("Pasta"),
        QStringLiteral("Fleisch"),   QStringLiteral("Fisch"),           QStringLiteral("Vegetarisch"),
        QStringLiteral("Beilage"),   QStringLiteral("Kuchen & Torten"), QStringLiteral("Gebäck"),
        QStringLiteral("Dessert"),   QStringLiteral("Brot"),            QStringLiteral("Getränk"),
        QStringLiteral("Snack"),     QStringLiteral("Sonstiges"),
    };
    return list;
}

QString RecipeBook::overviewName()
{
    // textFiles() leaves this name out and writeOverview() writes to it. Under a changed name, an
    // overview already on disk would be parsed as a recipe titled, say, "Rezepte (12)".
    return QStringLiteral("Rezepte-Übersicht.md");
}

void RecipeBook::setFolder(const QString& folder)
{
    m_folder = folder;
    Defaults::shared().setValue(QStringLiteral("recipeFolder"), folder);
    Q_EMIT folderChanged();
}

void RecipeBook::load()
{
    // A copy, so that the reading and the status text refer to the same folder even if setFolder()
    // is called before a worker is done.
    const QString root = m_folder;
    // Counted for local loads too, so they also outdate a slow one. If a network load has number 1
    // and a local load then takes 2, the late result finds 1 != 2 and is dropped.
    const quint64 generation = ++m_loadGeneration;
    if (Volumes::isLocal(root)) {
        publish(sortedByTitle(parseAll(root)), root);
        return;
    }
    // A server that answers slowly must not hold up the window.
    Background::run(
        this, [root] { return sortedByTitle(parseAll(root)); },
        [this, root, generation](QList<Recipe> recipes) {
            if (generation == m_loadGeneration)
                publish(std::move(recipes), root);
        },
        Background::volumePool());
}

void RecipeBook::publish(QList<Recipe> recipes, const QString& root)
{
    // While recipesChanged is sent, m_status still holds the text of the previous load; whoever
    // shows the status has to wait for statusChanged.
    m_recipes = std::move(recipes);
    Q_EMIT recipesChanged();
    if (m_recipes.isEmpty()) {
        // The folder is named once: "Noch keine Rezepte in Rezepte." would say it twice.
        const QString name = Paths::fileName(root);
        m_status = name.compare(u"Rezepte", Qt::CaseInsensitive) == 0
                       ? QStringLiteral("Noch keine Rezepte.")
                       : QStringLiteral("Noch keine Rezepte in ") + name + u'.';
    }
    else
        m_status = QString::number(m_recipes.size()) + QStringLiteral(" Rezepte");
    Q_EMIT statusChanged();
}

std::optional<Recipe> RecipeBook::parse(const QString& path)
{
    std::optional<QString> text = readRecipeText(path);
    if (!text)
        return std::nullopt;
    const QString folder = Paths::parent(path);
    enum class Section { none, ingredients, steps };
    // Title and category start from the file's and the folder's name, so a text without those
    // lines still has both.
    QString title = Paths::baseName(Paths::fileName(path));
    QString category = Paths::fileName(folder);
    QString time;
    std::optional<QString> picture;
    QStringList ingredients;
    QStringList steps;
    Section section = Section::none;
    for (const QString& raw : text->split(u'\n')) {
        const QString line = TextTrim::horizontally(raw);
        // What follows is the recognised text of the picture; its own "Zutaten:" or "Zeit: " lines
        // would otherwise overwrite the fields.
        if (line == u"---")
            break;
        // Fields are tested before sections, so they count wherever they stand, and the last of a
        // kind wins. The numbers are the prefix lengths ("Kategorie: " has 11). As the line is
        // trimmed, a bare "Zeit:" has lost its blank and is no field. "Gespeichert:" and "ID:" end
        // a section, which keeps the filing data out of the steps. Among the ingredients, lines
        // without "- " are dropped.
        if (line.startsWith(u"# "))
            title = line.mid(2);
        else if (line.startsWith(u"Kategorie: "))
            category = line.mid(11);
        else if (line.startsWith(u"Zeit: "))
            time = line.mid(6);
        else if (line.startsWith(u"Bild: "))
            picture = line.mid(6);
        else if (line == u"Zutaten:")
            section = Section::ingredients;
        else if (line == u"Zubereitung:")
            section = Section::steps;
        else if (line.startsWith(u"Gespeichert:") || line.startsWith(u"ID:"))
            section = Section::none;
        else if (section == Section::ingredients && line.startsWith(u"- "))
            ingredients.append(line.mid(2));
        else if (section == Section::steps && !line.isEmpty())
            steps.append(line);
    }
    Recipe recipe;
    recipe.textFile = path;
    recipe.image = picture ? pictureIn(folder, *picture) : std::nullopt;
    recipe.title = title;
    recipe.category = category;
    recipe.time = time;
    recipe.ingredients = ingredients;
    recipe.steps = steps.join(u'\n');
    // Moved only now that the loop has finished reading it. The text includes the part after
    // "---", so the search finds words there too.
    recipe.fullText = std::move(*text);
    return recipe;
}

QStringList RecipeBook::textFiles(const QString& root)
{
    QStringList files;
    const QString overview = overviewName();
    FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
        if (entry.isFile()) {
            const QString name = entry.name();
            // The overview's name is passed over at every depth, not just at the top.
            if (Paths::extension(name) == u"md" && name != overview)
                files.append(entry.path());
        }
        return FolderWalker::Step::next;
    });
    return files;
}

QSet<QString> RecipeBook::existingIDs(const QString& root)
{
    QSet<QString> ids;
    for (const QString& path : textFiles(root)) {
        const std::optional<QString> text = readRecipeText(path);
        if (!text)
            continue;
        // The recognised text after "---" is the picture's, not the file's: an "ID: " in
        // it names no recipe.
        for (const QString& line : text->split(u'\n', Qt::SkipEmptyParts)) {
            if (TextTrim::horizontally(line) == u"---")
                break;
            // Tested on the untrimmed line: recipeText() puts "ID: " at the very start, while a
            // step beginning that way has a zero-width space before it and is not counted. "ID:
            // 4f" gives "4f".
            if (line.startsWith(u"ID: "))
                ids.insert(line.mid(4));
        }
    }
    return ids;
}

QString RecipeBook::escapedSteps(const QString& steps)
{
    QStringList lines = steps.split(u'\n');
    for (QString& line : lines) {
        const QString probe = TextTrim::horizontally(line);
        // The same tests as in parse(), on a line trimmed the same way. A field added there needs
        // its test here, or a step that reads like it would vanish from the steps when the file is
        // read back.
        const bool field = probe == u"---" || probe == u"Zutaten:" || probe == u"Zubereitung:"
            || probe.startsWith(u"# ") || probe.startsWith(u"Kategorie: ") || probe.startsWith(u"Zeit: ")
            || probe.startsWith(u"Bild: ") || probe.startsWith(u"Gespeichert:") || probe.startsWith(u"ID:");
        if (field)
            line.prepend(QChar(0x200B));
    }
    return lines.join(u'\n');
}

RecipeBook::Parsed RecipeBook::storable(Parsed recipe)
{
    // Cleaning comes before the test for empty, so a title of nothing but blanks or line breaks
    // also becomes "Rezept".
    recipe.title = storableField(recipe.title);
    if (recipe.title.isEmpty())
        recipe.title = QStringLiteral("Rezept");
    // Not checked against categories(): any text that is not empty stays.
    recipe.category = storableField(recipe.category);
    if (recipe.category.isEmpty())
        recipe.category = QStringLiteral("Sonstiges");
    recipe.time = storableField(recipe.time);
    QStringList ingredients;
    for (const QString& ingredient : std::as_const(recipe.ingredients)) {
        if (QString kept = storableField(ingredient); !kept.isEmpty())
            ingredients.append(std::move(kept));
    }
    recipe.ingredients = std::move(ingredients);
    // Every kind of line break starts a step line of its own; parse() drops empty lines
    // and trims the others.
    QString steps = recipe.steps;
    steps.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Has to happen before storableField(), which turns a break into a blank: "Rühren" and
    // "Backen" parted by U+2028 would run together into one step.
    for (QChar& c : steps) {
        if (isLineBreak(c))
            c = u'\n';
    }
    QStringList lines;
    for (const QString& line : steps.split(u'\n')) {
        if (QString kept = storableField(line); !kept.isEmpty())
            lines.append(std::move(kept));
    }
    // Escaping comes last, on the trimmed lines, which are what parse() will compare.
    recipe.steps = escapedSteps(lines.join(u'\n'));
    return recipe;
}

QString RecipeBook::recipeText(const Parsed& parsed, const std::optional<QDate>& saved, const QString& pictureName,
                               const QString& id, const QString& recognized, const std::optional<QString>& pictureID)
{
    // Done here, so callers may pass a recipe as extracted. pictureName, id and pictureID go in as
    // they are and must each be a single line.
    const Parsed recipe = storable(parsed);
    QString text = QStringLiteral("# ") + recipe.title + QStringLiteral("\n\nKategorie: ") + recipe.category + u'\n';
    if (!recipe.time.isEmpty())
        text += QStringLiteral("Zeit: ") + recipe.time + u'\n';
    // The "- " in front also keeps an ingredient such as "Zeit: 5" from reading as a field, so
    // ingredients need no escaping.
    QStringList lines;
    for (const QString& ingredient : recipe.ingredients)
        lines.append(QStringLiteral("- ") + ingredient);
    text += QStringLiteral("\nZutaten:\n") + lines.join(u'\n') + u'\n';
    if (!recipe.steps.isEmpty())
        text += QStringLiteral("\nZubereitung:\n") + recipe.steps + u'\n';
    if (saved)
        text += QStringLiteral("\nGespeichert: ") + DateText::longDate(*saved) + u'\n';
    text += QStringLiteral("Bild: ") + pictureName + QStringLiteral("\nID: ") + id + u'\n';
    if (pictureID)
        text += QStringLiteral("ID: ") + *pictureID + u'\n';
    // The recognised text can stay raw, since parse() and existingIDs() both stop at the first
    // "---".
    text += QStringLiteral("\n---\nErkannter Text:\n") + recognized + u'\n';
    return text;
}

int RecipeBook::plainOrder(const QString& a, const QString& b)
{
    // Composed form makes "ä" equal to "a" with a combining diaeresis. Whole code points are
    // compared because surrogates, as UTF-16 units, would sort before U+E000 to U+FFFF.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto [l, r] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    // Both ends are tested before *l and *r are read. A text that is the beginning of the other
    // comes first: "Brot" before "Brote".
    if (l == left.end())
        return r == right.end() ? 0 : -1;
    if (r == right.end())
        return 1;
    return *l < *r ? -1 : 1;
}

QString RecipeBook::overviewText(QList<Recipe> recipes)
{
    std::stable_sort(recipes.begin(), recipes.end(), [](const Recipe& a, const Recipe& b) {
        // Independent of the language settings, unlike sortedByTitle(): "Äpfel" (U+00C4) comes
        // after "Zucker" (U+005A).
        const int byCategory = plainOrder(a.category, b.category);
        return byCategory != 0 ? byCategory < 0 : plainOrder(a.title, b.title) < 0;
    });
    QString text = QStringLiteral("# Rezepte (") + QString::number(recipes.size()) + QStringLiteral(")\n");
    // Sorted by category, so each group is one run; canonically equal names share it.
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        const Recipe& recipe = recipes.at(i);
        // i == 0 is tested first, as there is no recipe before it to compare with.
        if (i == 0 || plainOrder(recipes.at(i - 1).category, recipe.category) != 0)
            text += QStringLiteral("\n## ") + recipe.category + u'\n';
        text += QStringLiteral("- **") + recipe.title + QStringLiteral("**");
        if (!recipe.time.isEmpty())
            text += QStringLiteral(" (") + recipe.time + u')';
        // At most the first eight ingredients; a shorter list is taken whole.
        text += QStringLiteral(" – ") + recipe.ingredients.mid(0, 8).join(QStringLiteral(", ")) + u'\n';
    }
    return text;
}

void RecipeBook::writeOverview(const QString& folder)
{
    const QList<Recipe> recipes = parseAll(folder);
    if (recipes.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a write that
    // fails leaves the old overview as it was.
    QSaveFile file(Paths::appending(folder, overviewName()));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(overviewText(recipes).toUtf8());
    file.commit();
}

QString RecipeBook::safe(const QString& name)
{
    // Forbidden characters become blanks instead of being removed, which keeps words apart: "1/2
    // Brot" gives "1 2 Brot".
    QString text = withoutControls(name);
    for (QChar& c : text) {
        if (c == u'\t' || QStringView(u"/:\\?%*|\"<>").contains(c))
            c = u' ';
    }
    // Trimmed before the test for dots and again after each dot taken off, so " . .Brot" ends as
    // "Brot" and no dot behind a blank slips through.
    text = TextTrim::horizontally(text);
    // A name starting with a dot would be a hidden file that loading never reads.
    while (text.startsWith(u'.'))
        text = TextTrim::horizontally(text.mid(1));
    if (text.isEmpty())
        return QStringLiteral("Rezept");
    // Two limits, as 70 characters can be too many bytes: 70 "ü" take 140 in UTF-8 and fit, 70
    // characters of three bytes take 210 and do not. Should the cut leave nothing, the fallback
    // name is used.
    const QString fitted = Graphemes::leftBytes(Graphemes::left(text, 70), kMaxNameBytes);
    return fitted.isEmpty() ? QStringLiteral("Rezept") : fitted;
}

QString RecipeBook::shortHash(const QString& text)
{
    const std::optional<QByteArray> digest = FileDigest::sha256OfBytes(text.toUtf8());
    // Eight bytes give the 16 digits. An empty result means that no digest was made, so a caller
    // must not use it as an ID.
    return digest ? FileDigest::hexText(digest->left(8)) : QString();
}
