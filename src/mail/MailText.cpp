/*
 * Turns raw mail strings into the values that are compared, shown and used as file names. The
 * functions keep no state between calls and leave their arguments unchanged, so they can run in
 * any order. Trimming works on views into the caller's text and copies only the result.
 * attachmentName() passes its piece through field(), and senderName() falls back to capitalized()
 * on the domain when there is no display name.
 */
#include "mail/MailText.h"

#include "platform/Graphemes.h"
#include "platform/Paths.h"

#include <QStringView>

#include <algorithm>

namespace MailText {

namespace {

// Blanks of any script and the tab; line breaks are not blanks here.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The result points into the text it was given, so that text must outlive it; callers copy with
// toString() before it goes away. A text made up of trimmed characters alone ends as an empty
// view.
template <typename Trimmed>
QStringView trimmedBy(QStringView text, Trimmed trimmed)
{
    while (!text.isEmpty() && trimmed(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && trimmed(text.back()))
        text.chop(1);
    return text;
}

// Every word (a run between blanks, tabs and line breaks) with its first character
// in title case and the rest in lower case.
QString capitalized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is read as one character, so its halves are never cased or split apart.
        // A lone half counts as a character of width 1, which keeps the loop moving on broken
        // text.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : char32_t(text.at(i).unicode());
        const qsizetype width = QChar::requiresSurrogates(code) ? 2 : 1;
        const bool separator = code == u' ' || code == u'\t' || code == u'\n' || code == u'\r';
        if (separator) {
            result += text.sliced(i, width);
        } else if (wordStart) {
            const char32_t title = QChar::toTitleCase(code);
            result += QString::fromUcs4(&title, 1);
        } else {
            result += text.sliced(i, width).toLower();
        }
        // Only blank, tab and line breaks start a new word, so "muster-handel" becomes
        // "Muster-handel" and not "Muster-Handel".
        wordStart = separator;
        i += width;
    }
    return result;
}

} // namespace

QStringList list(const QString& text)
{
    QStringList items;
    for (QStringView piece : QStringView(text).tokenize(u',', Qt::SkipEmptyParts)) {
        piece = trimmedBy(piece, isBlank);
        // SkipEmptyParts drops only pieces of length zero; a piece of blanks becomes empty after
        // trimming. "a, ,b" is cut into "a", " " and "b" and gives "a" and "b".
        if (!piece.isEmpty())
            items.append(piece.toString());
    }
    return items;
}

bool contains(const QString& text, const QString& word)
{
    return text.contains(word, Qt::CaseInsensitive);
}

QString folded(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : char32_t(text.at(i).unicode());
        const char32_t fold = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(fold)) {
            result += QChar(QChar::highSurrogate(fold));
            result += QChar(QChar::lowSurrogate(fold));
        } else {
            result += QChar(char16_t(fold));
        }
        // The step follows the width of the source character, not that of its folded form.
        i += pair ? 2 : 1;
    }
    return result;
}

QStringList receiptFiles(const QStringList& names)
{
    static const QStringList receiptExtensions{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                               QStringLiteral("png"), QStringLiteral("heic")};
    static const QStringList markedWords{
        QStringLiteral("agb"),      QStringLiteral("nutzungsbedingungen"), QStringLiteral("geschäftsbedingungen"),
        QStringLiteral("datenschutz"), QStringLiteral("widerruf"),         QStringLiteral("terms"),
        QStringLiteral("privacy"),  QStringLiteral("logo"),                QStringLiteral("signature"),
        QStringLiteral("banner")};
    // Names keep their own spelling; the tests look at a lower-case copy in composed
    // form, so a decomposed "ä" counts as the letter.
    const auto lowered = [](const QString& name) { return name.normalized(QString::NormalizationForm_C).toLower(); };

    QStringList kept;
    for (const QString& name : names) {
        const QString lower = lowered(name);
        // The extension list is lower case, so the test needs the lowered copy: "Scan.PDF" is
        // kept.
        if (!receiptExtensions.contains(Paths::extension(lower)))
            continue;
        // A marked word counts anywhere in the name, also inside a longer word: "Firmenlogo.png"
        // is dropped.
        if (std::any_of(markedWords.cbegin(), markedWords.cend(),
                        [&lower](const QString& word) { return lower.contains(word); }))
            continue;
        kept.append(name);
    }

    const auto isPdf = [&lowered](const QString& name) { return lowered(name).endsWith(u".pdf"); };
    // This runs after the marked words are gone, so a dropped PDF does not displace pictures:
    // "AGB.pdf" with "Foto.jpg" leaves "Foto.jpg", while "Rechnung.pdf" with "Foto.jpg" leaves the
    // PDF alone.
    if (std::any_of(kept.cbegin(), kept.cend(), isPdf)) {
        kept.removeIf([&isPdf](const QString& name) { return !isPdf(name); });
        return kept;
    }
    // Only pictures are left here. "image001.png" goes, but "image1.png" stays, since the zero is
    // part of the prefix.
    kept.removeIf([&lowered](const QString& name) {
        const QString lower = lowered(name);
        return lower.startsWith(u"image0") || lower.startsWith(u"outlook");
    });
    return kept;
}

QString senderName(const QString& sender)
{
    const qsizetype bracket = sender.indexOf(u'<');
    if (bracket >= 0) {
        const QStringView display = trimmedBy(QStringView(sender).first(bracket),
                                              [](QChar c) { return c == u' ' || c == u'"'; });
        if (!display.isEmpty())
            return Graphemes::left(display.toString(), 40);
    }

    const QString address =
        trimmedBy(QStringView(sender), [](QChar c) { return c == u'<' || c == u'>' || c == u' '; }).toString();
    const QStringList pieces = address.split(u'@', Qt::SkipEmptyParts);
    // True for an empty address or one of "@" signs alone; last() must not be called on an empty
    // list.
    if (pieces.isEmpty())
        return address;
    const QStringList labels = pieces.last().split(u'.', Qt::SkipEmptyParts);
    return capitalized(labels.isEmpty() ? QString() : labels.first());
}

bool isInboxName(const QString& name)
{
    return name == u"INBOX" || name == u"Posteingang" || name == u"Inbox";
}

QString withoutQuotes(const QString& text)
{
    QString result = text;
    result.remove(u'\\').remove(u'"');
    return result;
}

QString field(const QString& text)
{
    const auto replaced = [](QChar c) {
        // Printable ASCII, most of every mail, needs no look at the character tables.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            return false;
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    };
    // A text that needs no change is handed back as it is, not copied.
    const auto first = std::find_if(text.cbegin(), text.cend(), replaced);
    if (first == text.cend())
        return text;
    QString result = text;
    // Each character is replaced by exactly one blank, so the length and the position found above
    // stay valid, and everything before that position is known to need no change.
    for (qsizetype i = first - text.cbegin(); i < result.size(); ++i) {
        if (replaced(result.at(i)))
            result[i] = u' ';
    }
    return result;
}

QString attachmentName(const QString& raw)
{
    // The last non-empty piece between slashes and backslashes.
    qsizetype end = raw.size();
    const auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    // Separators at the end are skipped first, so "a/b/" gives "b" and not an empty name.
    while (end > 0 && isSeparator(raw.at(end - 1)))
        --end;
    qsizetype start = end;
    while (start > 0 && !isSeparator(raw.at(start - 1)))
        --start;
    // For "../x.pdf" end is 8 and start is 3, which cuts out "x.pdf". A name made of separators
    // alone has both at 0 and gives an empty piece.
    QString name = field(start == 0 && end == raw.size() ? raw : raw.sliced(start, end - start));
    // The test comes after field(), so a name of tabs alone, by now blanks, also counts as empty.
    // Trimming serves the test only; blanks around a usable name are kept.
    if (name.trimmed().isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("Anhang");
    return name;
}

} // namespace MailText
