// Extraction: the fields of a recipe from its recognised text.
#include "recipes/RecipeBook.h"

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

// A step line that would be read back as a field or section of the recipe file starts
// with a zero-width space, so it stays a step line and still reads the same.
QString asStepText(const QString& steps)
{
    QStringList lines = steps.split(u'\n');
    for (QString& line : lines) {
        const QString probe = TextTrim::horizontally(line);
        const bool field = probe == u"---" || probe == u"Zutaten:" || probe == u"Zubereitung:"
            || probe.startsWith(u"# ") || probe.startsWith(u"Kategorie: ") || probe.startsWith(u"Zeit: ")
            || probe.startsWith(u"Bild: ") || probe.startsWith(u"Gespeichert:") || probe.startsWith(u"ID:");
        if (field)
            line.prepend(QChar(0x200B));
    }
    return lines.join(u'\n');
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

} // namespace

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
    parsed.steps = asStepText(answer->steps);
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
        if (!title && length >= 4 && length <= 60) {
            const QString lower = line.toLower();
            const bool letter = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
            if (letter && !line.contains(u'@') && !line.contains(u'•') && !lower.contains(u"zutaten")
                && !lower.contains(u"folgen") && !lower.contains(u"gefällt"))
                title = line;
        }
        if (ingredient.isValid() && parsed.ingredients.size() < kMaxIngredients && length < 60
            && ingredient.match(line).hasMatch())
            parsed.ingredients.append(line);
    }
    parsed.title = title.value_or(QStringLiteral("Rezept"));
    return parsed;
}
