// Extraction: the fields of a recipe from its recognised text.
#include "recipes/RecipeBook.h"

#include "recipes/TextBuild.h"

#include "platform/Graphemes.h"
#include "platform/JsonFields.h"
#include "platform/LanguageModel.h"
#include "platform/TextTrim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qsizetype kPromptLength = 3500;
constexpr qsizetype kTitleLength = 70;
constexpr qsizetype kTimeLength = 30;
constexpr int kMaxIngredients = 25;

const QString instructions = QStringLiteral(
    "Du liest Rezepte aus Bildschirmfotos (z. B. Instagram). Übernimm nur, was im Text steht. Likes, Kommentare, "
    "Werbung und Benutzernamen ignorieren.");

// The answer's form, as the model is asked for it: one JSON object with five fields.
QString schemaText()
{
    QString text = QStringLiteral(
        "\n\nAntworte nur mit einem JSON-Objekt mit genau diesen Feldern in dieser Reihenfolge:\n"
        "\"title\" (Text): Kurzer Rezeptname aus dem Text, ohne Benutzernamen oder Emojis\n"
        "\"category\" (Text): genau einer dieser Werte: ");
    QStringList quoted;
    for (const QString& category : RecipeBook::categories())
        quoted.append(u'"' + category + u'"');
    text += quoted.join(QStringLiteral(", "));
    text += QStringLiteral(
        "\n\"time\" (Text): Gesamtzeit wie im Text, z. B. 35 Min; leer, wenn nicht genannt\n"
        "\"ingredients\" (Liste von Texten): Zutaten mit Menge, wörtlich wie im Text\n"
        "\"steps\" (Text): Zubereitung in 1 bis 4 kurzen Sätzen, nur was im Text steht; leer, wenn keine genannt");
    return text;
}

// A field written on one line of the recipe file takes no line breaks.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

struct Answer {
    QString title;
    QString category;
    QString time;
    QStringList ingredients;
    QString steps;
};

// The model's answer read back; a missing or mistyped field makes it no answer.
std::optional<Answer> readAnswer(const QString& text)
{
    QString json = text.trimmed();
    // Some models wrap the object in a code fence.
    const qsizetype open = json.indexOf(u'{');
    const qsizetype close = json.lastIndexOf(u'}');
    if (open < 0 || close < open)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json.mid(open, close - open + 1).toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto title = JsonFields::string(object.value(u"title"));
    const auto category = JsonFields::string(object.value(u"category"));
    const auto time = JsonFields::string(object.value(u"time"));
    const auto ingredients = JsonFields::stringList(object.value(u"ingredients"));
    const auto steps = JsonFields::string(object.value(u"steps"));
    if (!title || !category || !time || !ingredients || !steps)
        return std::nullopt;
    return Answer{*title, *category, *time, *ingredients, *steps};
}

// The clock of a phone's status bar at the start of a screenshot's text ("9:41", "9:41
// LTE 87 %"): neither a title nor a quantity.
bool isStatusBar(const QString& line)
{
    static const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d{2}(?!\\d)"));
    return clock.match(line).hasMatch();
}

// An account name of a social network written without its "@": one word of small
// letters and digits with a point, an underscore or a digit in it ("koch.anna",
// "lecker_essen", "anna1984"). A recipe title is written with capitals and blanks.
bool isAccountName(const QString& line)
{
    static const QRegularExpression account(QStringLiteral("^(?=.*[a-z])(?=.*[._0-9])[a-z0-9._]+$"));
    return account.match(line).hasMatch();
}

// The ingredient without the list marker in front of it ("- 2 Eier", "• 200 g Mehl"):
// the marker belongs to the list, not to the ingredient.
QString withoutListMarker(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size()
           && (line.at(start) == u'-' || line.at(start) == u'•' || line.at(start) == u'·'
               || TextTrim::isHorizontalSpace(line.at(start))))
        ++start;
    return line.mid(start);
}

// A line the ingredient pattern takes that is no ingredient: a step, a time or a
// temperature ("60 Minuten backen."), a heading with its number before it ("2
// Zubereitung", "4 Method"), or what the recipe serves ("4 Portionen · 45 Min.").
bool isIngredient(const QString& line)
{
    const TextBuild::Line read = TextBuild::line(line);
    return !read.step && !read.startsWithTimeOrHeat && !read.ingredientHeading && !read.methodHeading
           && !(read.serving && !read.ingredient);
}

} // namespace

bool RecipeBook::sortsByCategory()
{
    const std::shared_ptr<LanguageModel> model = LanguageModel::current();
    return model && model->isAvailable();
}

RecipeBook::Parsed RecipeBook::describe(const QString& text)
{
    const std::shared_ptr<LanguageModel> model = LanguageModel::current();
    if (!model || !model->isAvailable())
        return fallback(text);
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QString prepared = text;
    prepared.replace(blanks, QStringLiteral(" "));
    const QString prompt =
        QStringLiteral("Text vom Bild:\n") + Graphemes::left(prepared, kPromptLength) + schemaText();
    const std::optional<QString> reply = model->respond(instructions, prompt);
    const std::optional<Answer> answer = reply ? readAnswer(*reply) : std::nullopt;
    if (!answer || TextTrim::trimmed(answer->title, TextTrim::isBlankOrTab).isEmpty())
        return fallback(text);
    Parsed parsed;
    parsed.title = oneLine(Graphemes::left(answer->title, kTitleLength));
    parsed.category =
        categories().contains(answer->category) ? answer->category : QStringLiteral("Sonstiges");
    parsed.time = oneLine(Graphemes::left(answer->time, kTimeLength));
    for (const QString& ingredient : answer->ingredients) {
        if (!ingredient.isEmpty())
            parsed.ingredients.append(oneLine(ingredient));
    }
    parsed.steps = escapedSteps(answer->steps);
    return parsed;
}

RecipeBook::Parsed RecipeBook::fallback(const QString& text)
{
    static const QRegularExpression ingredient(
        QStringLiteral("^\\s*[-•·]?\\s*\\d+[,./]?\\d*\\s?(g|kg|ml|l|el|tl|stk|prise|tasse|becher|pck|päckchen)?\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    Parsed parsed;
    parsed.category = QStringLiteral("Sonstiges");
    std::optional<QString> title;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = TextTrim::trimmed(raw, TextTrim::isBlankOrTab);
        const qsizetype length = Graphemes::count(line);
        const bool statusBar = isStatusBar(line);
        // A shop's header above the recipe (its name, street or town) names no dish.
        if (!title && length >= 4 && length <= 60 && !statusBar && !isAccountName(line)
            && !TextBuild::namesShop(line)) {
            const QString lower = line.toLower();
            const bool letter = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
            if (letter && !line.contains(u'@') && !line.contains(u'•') && !lower.contains(u"zutaten")
                && !lower.contains(u"folgen") && !lower.contains(u"gefällt"))
                title = line;
        }
        if (ingredient.isValid() && parsed.ingredients.size() < kMaxIngredients && length < 60
            && ingredient.match(line).hasMatch() && !statusBar && isIngredient(line))
            parsed.ingredients.append(withoutListMarker(line));
    }
    parsed.title = title.value_or(QStringLiteral("Rezept"));
    return parsed;
}
