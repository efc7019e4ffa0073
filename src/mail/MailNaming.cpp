/*
 * Turns a mail attachment into a description and a file name made of day, company and amount.
 * describe drives it: for a PDF, when naming by model is wanted and a model is available, the
 * first page's text goes through extract, which builds the prompt, asks the model and has
 * readAnswer take the reply apart. Whatever the model leaves open falls back to the mail's own
 * sender, date and subject, so a name is built even without an answer. The functions keep no state
 * between calls.
 */
#include "mail/MailNaming.h"

#include "mail/MailText.h"
#include "platform/Graphemes.h"
#include "platform/LanguageModel.h"
#include "platform/Paths.h"
#include "platform/PdfText.h"
#include "platform/TextTrim.h"

#include <QRegularExpression>

#include <algorithm>

namespace MailNaming {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

bool isAnswerTrim(QChar c)
{
    return c.isSpace() || c == u'"' || c == u'*';
}

} // namespace

QString instructions()
{
    // readAnswer depends on this format: the order of the three fields, the "|" between them and
    // the single line. The date form asked for is the first one readDate tries.
    return QStringLiteral(
        "Du liest Rechnungen und Zahlungsbelege. Antworte ausschließlich in einer Zeile im Format:\n"
        "Firma | Betrag | Datum\n"
        "Firma = kurzer Name des Ausstellers. Betrag = Gesamtbetrag mit Komma und €-Zeichen, z. B. 84,20 €. "
        "Datum = JJJJ-MM-TT.\n"
        "Unbekanntes leer lassen. Keine Erklärung.");
}

QString prompt(const QString& text, const QString& subject, const QString& sender)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString collapsed = text;
    // Collapsed before the cut, so that runs of blanks and line breaks in the PDF text don't use
    // up the 2500 characters.
    collapsed.replace(whiteSpace, QStringLiteral(" "));
    return QStringLiteral("Absender: ") + sender + QStringLiteral("\nBetreff: ") + subject
        + QStringLiteral("\nBeleg (Auszug): ") + Graphemes::left(collapsed, 2500);
}

std::optional<Extracted> extract(const QString& text, const QString& subject, const QString& sender)
{
    // The shared pointer is held until the answer is there, which keeps the model alive during the
    // call.
    const std::shared_ptr<LanguageModel> model = LanguageModel::current();
    if (!model || !model->isAvailable())
        return std::nullopt;
    const std::optional<QString> answer = model->respond(instructions(), prompt(text, subject, sender));
    if (!answer)
        return std::nullopt;
    return readAnswer(*answer);
}

std::optional<Extracted> readAnswer(const QString& answer)
{
    // Only the first line counts; a reply that starts with a line break therefore gives one empty
    // piece and no result.
    const auto lineEnd = std::find_if(answer.cbegin(), answer.cend(), isLineBreak);
    const QString line = answer.left(lineEnd - answer.cbegin());
    // Empty pieces are kept, so "| 84,20 €" still has its amount in second place, with an empty
    // company.
    QStringList pieces = line.split(u'|');
    if (pieces.size() < 2)
        return std::nullopt;
    for (QString& piece : pieces)
        piece = TextTrim::trimmed(piece, isAnswerTrim);
    Extracted extracted;
    extracted.company = Graphemes::left(pieces.at(0), 40);
    const QString& amount = pieces.at(1);
    // An amount without a digit, such as "unbekannt", stays empty, and fileName then uses the
    // subject instead.
    if (std::any_of(amount.cbegin(), amount.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        extracted.amount = Graphemes::left(amount, 16);
    if (pieces.size() >= 3)
        extracted.date = readDate(pieces.at(2));
    return extracted;
}

std::optional<QDate> readDate(const QString& text)
{
    for (const QString& pattern : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy"),
                                   QStringLiteral("d.M.yyyy"), QStringLiteral("dd.MM.yy")}) {
        QDate date = QDate::fromString(text, pattern);
        if (!date.isValid())
            continue;
        // Two digits of a year name this century.
        if (pattern.endsWith(u".yy"))
            date = QDate(2000 + date.year() % 100, date.month(), date.day());
        return date;
    }
    return std::nullopt;
}

QDate receiptDay(const std::optional<QDate>& date, const QDateTime& received)
{
    // Converted to local time first: a mail received at 23:30 UTC belongs to the next day in
    // Germany.
    return date ? *date : received.toLocalTime().date();
}

QString fileName(const QDate& day, const QString& company, const QString& amount, const QString& subject)
{
    QString name = day.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + company;
    if (amount.isEmpty())
        name += QStringLiteral(" – ") + Graphemes::left(subject, 40);
    else
        name += u' ' + amount;
    // Replaced after joining, so separators from company, amount and subject are all caught: "A/B:
    // C" becomes "A-B- C".
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    // A sender or subject from outside may carry control characters, which no file
    // name should hold, and may be longer than the file system takes.
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    name = TextTrim::trimmed(name, TextTrim::isBlankOrTab);
    // Trimmed again because the cut, which counts bytes rather than characters, can end right
    // after a blank.
    return TextTrim::trimmed(Graphemes::leftBytes(name, maxNameBytes), TextTrim::isBlankOrTab);
}

Description describe(const QString& path, const MailHit& hit, bool aiNaming)
{
    const QString name = MailText::senderName(hit.sender);
    Description description{QString(), name, QString(), std::nullopt};
    // The model is asked whether it can answer before the PDF is read at all.
    if (aiNaming && Paths::extension(Paths::fileName(path)).toLower() == u"pdf" && LanguageModel::current()
        && LanguageModel::current()->isAvailable()) {
        const QString text = PdfText::firstPage(path);
        if (!text.isEmpty()) {
            if (const std::optional<Extracted> extracted = extract(text, hit.subject, name)) {
                // An empty company would leave a gap in the name, so the sender's name stands in.
                description.company = extracted->company.isEmpty() ? name : extracted->company;
                description.amount = extracted->amount;
                description.date = extracted->date;
            }
        }
    }
    description.fileName = fileName(receiptDay(description.date, hit.date), description.company,
                                    description.amount, hit.subject);
    return description;
}

} // namespace MailNaming
