/*
 * Turns a file into a suggested folder name by prompting the local language model in German. The
 * prompt is built line by line from the file name, the existing folder names, a text excerpt where
 * the type yields one, and the closing question. The model's raw answer is then reduced to one
 * usable name, and an unavailable model, a missing answer or an unusable one all end as an empty
 * optional. The asynchronous variant runs the same blocking path on a background pool and hands
 * the result to a callback.
 */
#include "agent/AgentAI.h"

#include "platform/Background.h"
#include "platform/FileDigest.h"
#include "platform/FileRead.h"
#include "platform/Graphemes.h"
#include "platform/FileTypes.h"
#include "platform/LanguageModel.h"
#include "platform/PdfText.h"
#include "platform/Paths.h"

#include <QRegularExpression>

const QString AgentAI::instructions = QStringLiteral(
    "Du hilfst, Dateien sauber in Ordner einzusortieren. Antworte ausschließlich mit einem kurzen, sinnvollen "
    "deutschen Ordnernamen (1 bis 3 Wörter), ohne Anführungszeichen, ohne Satzzeichen, ohne Erklärung.");

const QString AgentAI::question = QStringLiteral(
    "In welchen Ordner gehört diese Datei? Nimm einen vorhandenen Ordner, wenn er passt, sonst einen neuen kurzen "
    "Namen.");

namespace {

enum class TextKind { none, pdf, text };

// PDF documents give the text of their first page; plain text, source code and JSON
// give their leading bytes; every other type gives nothing.
TextKind textKind(const QString& fileName)
{
    // The extension is lowercased first, so "Scan.PDF" is classified like "scan.pdf".
    const FileTypes::Conformances type = FileTypes::conformances(Paths::extension(fileName).toLower());
    if (type.testFlag(FileTypes::Conformance::Pdf))
        return TextKind::pdf;
    if (type.testAnyFlags(FileTypes::Conformance::PlainText | FileTypes::Conformance::SourceCode
                          | FileTypes::Conformance::Json))
        return TextKind::text;
    return TextKind::none;
}

QString leadingText(const QString& path)
{
    // A file that cannot be opened or read yields an empty text, and the prompt then simply goes
    // out without an excerpt line.
    const UniqueFd fd(FileDigest::openForReading(Paths::encode(path)));
    if (!fd)
        return {};
    // Invalid sequences, a character cut at the end included, become U+FFFD.
    return QString::fromUtf8(FileRead::all(fd, AgentAI::kMaxTextBytes).valueOr({}));
}

bool isLineBreak(QChar c)
{
    // The range covers line feed, vertical tab, form feed and carriage return; the others are next
    // line, line separator and paragraph separator.
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Applied only from both ends inward, so a period or quote inside a name such as "Version 2.0 neu"
// survives.
bool isStrippedAtEnds(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'.':
    case u'"':
    case u'\'':
    case u'\u201E':
    case u'\u201C':
    case u'`':
    case u'*':
    case u':':
        return true;
    default:
        return false;
    }
}

} // namespace

bool AgentAI::isAvailable()
{
    return LanguageModel::current()->isAvailable();
}

QString AgentAI::statusText()
{
    using Availability = LanguageModel::Availability;
    switch (LanguageModel::current()->availability()) {
    case Availability::unsupportedSystem:
        return QStringLiteral("Auf diesem System gibt es kein KI-Modell – Regeln und Doppelte funktionieren trotzdem.");
    case Availability::available:
        return QStringLiteral("Die KI ist bereit (läuft auf diesem Rechner, ohne Internet).");
    case Availability::deviceNotEligible:
        return QStringLiteral("Dieser Rechner unterstützt die KI nicht – Regeln und Doppelte funktionieren trotzdem.");
    case Availability::switchedOff:
        return QStringLiteral("Die KI ist ausgeschaltet – Regeln und Doppelte funktionieren trotzdem.");
    case Availability::notReady:
        return QStringLiteral("Das KI-Modell wird noch geladen – bitte später erneut versuchen.");
    case Availability::unavailable:
        return QStringLiteral("KI nicht verfügbar.");
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return QStringLiteral("KI nicht verfügbar.");
}

std::optional<QString> AgentAI::folderName(const QString& url, const QStringList& existing)
{
    // The shared pointer is held for the whole call, so the model object outlives the blocking
    // request below.
    const std::shared_ptr<LanguageModel> model = LanguageModel::current();
    if (!model->isAvailable())
        return std::nullopt;
    QStringList lines;
    lines.append(u"Dateiname: " + Paths::fileName(url));
    // Only the first names reach the prompt, but the answer is later compared with the full list,
    // so a folder beyond the limit can still be matched.
    if (!existing.isEmpty())
        lines.append(u"Vorhandene Ordner: " + existing.mid(0, kMaxExistingNames).join(QStringLiteral(", ")));
    const QString excerpt = textSnippet(url);
    if (!excerpt.isEmpty())
        lines.append(u"Inhalt (Auszug): " + excerpt);
    lines.append(question);
    const std::optional<QString> answer = model->respond(instructions, lines.join(u'\n'));
    if (!answer)
        return std::nullopt;
    return sanitize(*answer, existing);
}

void AgentAI::folderNameAsync(QObject* context, const QString& url, const QStringList& existing,
                              std::function<void(const std::optional<QString>&)> done)
{
    // The work captures copies of the path and the list, because it may run after the caller's own
    // have gone.
    Background::run(
        context, [url, existing] { return folderName(url, existing); },
        [done = std::move(done)](const std::optional<QString>& name) { done(name); }, Background::volumePool());
}

QString AgentAI::textSnippet(const QString& url)
{
    QString text;
    switch (textKind(Paths::fileName(url))) {
    case TextKind::none:
        return {};
    case TextKind::pdf:
        text = PdfText::firstPage(url);
        break;
    case TextKind::text:
        text = leadingText(url);
        break;
    }
    // Collapsing whitespace before the cut keeps the excerpt on one prompt line and spends its
    // limit on text rather than on indentation or blank lines.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    text.replace(whitespace, QStringLiteral(" "));
    // The limit counts UTF-16 units: if unit 1199 is the first half of a pair, the cut moves from
    // 1200 to 1199.
    qsizetype cut = std::min<qsizetype>(text.size(), kMaxExcerpt);
    // Never split a character made of two UTF-16 units.
    if (cut < text.size() && cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

std::optional<QString> AgentAI::sanitize(const QString& answer, const QStringList& existing)
{
    // Only the first line counts. For "„Rechnungen“." and a second line, end stops at 13, begin
    // moves to 1 and end falls back to 11, leaving "Rechnungen". An answer that starts with a line
    // break gives an empty name and is turned down.
    qsizetype end = 0;
    while (end < answer.size() && !isLineBreak(answer.at(end)))
        ++end;
    qsizetype begin = 0;
    while (begin < end && isStrippedAtEnds(answer.at(begin)))
        ++begin;
    while (end > begin && isStrippedAtEnds(answer.at(end - 1)))
        --end;
    QString name = answer.mid(begin, end - begin);
    // A slash would split the name into two path parts. This runs after the trimming, so
    // "Steuern/" becomes "Steuern-".
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    if (name.isEmpty() || Graphemes::count(name) > kMaxNameLength)
        return std::nullopt;
    // Few characters can still be many bytes (a letter under hundreds of combining
    // marks): a name the file system cannot take, or one holding a lone surrogate that
    // would become a byte that is no UTF-8, is no folder name.
    if (Paths::hasUndecodable(name) || Paths::encode(name).size() > Paths::kNameMax)
        return std::nullopt;
    // Control characters (NUL, tab, escape …) have no place in a folder name.
    for (QChar c : std::as_const(name)) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    // Compared last, on the cleaned name; the first entry in list order that matches wins.
    for (const QString& folder : existing) {
        if (folder.compare(name, Qt::CaseInsensitive) == 0)
            return folder;
    }
    return name;
}
