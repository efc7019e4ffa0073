#include "mail/MailOverview.h"

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <utility>

namespace MailOverview {

namespace {

enum class Guard { plain, againstFormulas };

QString quoted(QString text, Guard guard)
{
    text.replace(u'"', u'\'');
    if (guard == Guard::againstFormulas && !text.isEmpty()
        && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-' || text.front() == u'@'))
        text.prepend(u'\'');
    return u'"' + text + u'"';
}

Error failed(const QString& path, int errnum)
{
    return Error{errnum, QStringLiteral("„%1“: %2").arg(Paths::display(Paths::fileName(path)),
                                                      SystemError::text(errnum))};
}

// Something other than a regular file holds the overview's name: a link, a FIFO, a
// folder or a device. It stays as it is.
Error notAFile(const QString& path)
{
    return Error::message(QStringLiteral("„%1“ ist keine gewöhnliche Datei – die Übersicht bleibt unverändert.")
                              .arg(Paths::display(Paths::fileName(path))));
}

// Windows-1252, the encoding spreadsheets save CSV files in on Windows: Latin-1 but for
// the bytes 0x80–0x9F, which hold the euro sign, typographic quotes and dashes. The five
// bytes it leaves unassigned stand for the control characters of their number, as
// Windows reads them. Our own table, so that reading and writing need no codec library.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// The text in Windows-1252; nothing when a character has no byte there.
std::optional<QByteArray> toWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += char(u);
            continue;
        }
        const auto* at = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), u);
        if (at == std::end(kWindows1252High))
            return std::nullopt;
        bytes += char(0x80 + (at - std::begin(kWindows1252High)));
    }
    return bytes;
}

// The bytes as text where they are UTF-8; nothing where they are not.
std::optional<QString> utf8Text(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

bool isUtf8(QByteArrayView bytes)
{
    return utf8Text(bytes).has_value();
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// The lines of the content, each with its line feed.
QList<QByteArrayView> linesOf(QByteArrayView content)
{
    QList<QByteArrayView> lines;
    for (QByteArrayView rest = content; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        lines.append(end < 0 ? rest : rest.first(end + 1));
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    return lines;
}

// The encodings an overview is found in.
enum class Encoding { utf8, windows1252, utf16le, utf16be };

// The content as text without a byte-order mark, and the encoding rows are added in.
struct Decoded {
    QString text;
    Encoding encoding = Encoding::utf8;
    // Rows can be added to the bytes as they are: not so for UTF-16 that is cut short
    // or followed by rows in another encoding.
    bool appendable = true;
};

// Each line decoded on its own: UTF-8 where it is UTF-8, else Windows-1252. Earlier
// versions added their rows in UTF-8 to files a spreadsheet had saved in Windows-1252,
// so one file may hold both. UTF-8 throughout, or after its byte-order mark, takes
// rows in UTF-8.
Decoded fromBytes(QByteArrayView content)
{
    Decoded made;
    if (std::optional<QString> whole = utf8Text(content)) {
        made.text = std::move(*whole);
    } else {
        made.encoding = content.startsWith("\xEF\xBB\xBF") ? Encoding::utf8 : Encoding::windows1252;
        for (const QByteArrayView line : linesOf(content)) {
            const std::optional<QString> text = utf8Text(line);
            made.text += text ? *text : fromWindows1252(line);
        }
    }
    if (made.text.startsWith(QChar::ByteOrderMark))
        made.text.remove(0, 1);
    return made;
}

// UTF-16, as spreadsheets save "Unicode text": known by its byte-order mark, or without
// one by its NUL bytes, which text in UTF-8 or Windows-1252 does not hold. An overview's
// digits, separators, line breaks and most of its letters lie below U+0100, so most of
// its characters have a NUL as the high byte, and hardly any as the low one; a few
// stray NULs in other text say nothing. Where rows in another encoding follow (see
// fromUtf16), only the part before them counts.
std::optional<Encoding> utf16Order(QByteArrayView content)
{
    if (content.startsWith("\xFF\xFE"))
        return Encoding::utf16le;
    if (content.startsWith("\xFE\xFF"))
        return Encoding::utf16be;
    if (content.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    const qsizetype lastNul = content.lastIndexOf('\0');
    qsizetype units = 0;
    qsizetype evenNuls = 0; // NUL in the first byte only
    qsizetype oddNuls = 0;  // NUL in the second byte only
    for (qsizetype i = 0; i + 1 < content.size() && i <= lastNul; i += 2) {
        ++units;
        const bool first = content.at(i) == 0;
        const bool second = content.at(i + 1) == 0;
        evenNuls += first && !second;
        oddNuls += second && !first;
    }
    const auto clearly = [units](qsizetype side, qsizetype other) {
        return side >= 8 && side * 2 >= units && other * 10 < side;
    };
    if (clearly(oddNuls, evenNuls))
        return Encoding::utf16le;
    if (clearly(evenNuls, oddNuls))
        return Encoding::utf16be;
    return std::nullopt;
}

// UTF-16 content in the given byte order. Earlier versions, taking such a file for
// single bytes, added their rows in UTF-8 or Windows-1252 behind it: bytes without a
// NUL that begin a line, after the last character holding a NUL. They are read as
// such; the file then takes no rows in UTF-16, nor does one whose byte count is odd.
Decoded fromUtf16(QByteArrayView content, Encoding order)
{
    const bool little = order == Encoding::utf16le;
    QByteArrayView own = content;
    if (own.startsWith(little ? "\xFF\xFE" : "\xFE\xFF"))
        own = own.sliced(2);
    QByteArrayView later;
    const qsizetype lastNul = own.lastIndexOf('\0');
    const qsizetype unitEnd = lastNul < 0 ? 0 : std::min(lastNul - lastNul % 2 + 2, own.size());
    if (unitEnd < own.size()) {
        const bool afterLineFeed = unitEnd == 0 || own.at(little ? unitEnd - 2 : unitEnd - 1) == '\n';
        if (afterLineFeed || own.at(unitEnd) == '\n') {
            later = own.sliced(unitEnd);
            own = own.first(unitEnd);
        }
    }
    Decoded made;
    made.encoding = order;
    made.text = QStringDecoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless)
                    .decode(own);
    made.appendable = later.isEmpty() && own.size() % 2 == 0;
    if (!later.isEmpty())
        made.text += fromBytes(later).text;
    return made;
}

Decoded decoded(QByteArrayView content)
{
    if (const std::optional<Encoding> order = utf16Order(content))
        return fromUtf16(content, *order);
    return fromBytes(content);
}

// The field separator of a text: of ";" (as the program writes), "," and a tab, the one
// its first record holds most often outside quotes; ";" when it holds none.
QChar separatorOf(QStringView text)
{
    int semicolons = 0;
    int commas = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u';')
            ++semicolons;
        else if (c == u',')
            ++commas;
        else if (c == u'\t')
            ++tabs;
    }
    if (commas > semicolons && commas >= tabs)
        return u',';
    if (tabs > semicolons && tabs > commas)
        return u'\t';
    return u';';
}

// How an existing overview is written, so that new rows take the same form: its
// encoding (see decoded), its line break (CR LF or line feed, as its first line ends)
// and its field separator.
struct Form {
    Decoded read;
    QString lineBreak = QStringLiteral("\n");
    QChar separator = u';';
};

Form formOf(const QByteArray& content)
{
    Form form;
    form.read = decoded(content);
    const qsizetype end = form.read.text.indexOf(u'\n');
    if (end > 0 && form.read.text.at(end - 1) == u'\r')
        form.lineBreak = QStringLiteral("\r\n");
    form.separator = separatorOf(form.read.text);
    return form;
}

// The records of a text, fields parted by the separator (RFC 4180, see records()).
QList<QStringList> recordsOf(QStringView text)
{
    const QChar separator = separatorOf(text);

    QList<QStringList> found;
    QStringList record;
    QString field;
    bool begun = false;  // the record holds a field, or a quote has opened one
    bool quoted = false; // inside a quoted field
    const auto endField = [&] {
        record.append(std::exchange(field, QString()));
    };
    const auto endRecord = [&] {
        if (begun || !field.isEmpty()) {
            endField();
            found.append(std::exchange(record, QStringList()));
        }
        begun = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == u'"' && field.isEmpty()) {
            quoted = begun = true;
        } else if (c == separator) {
            endField();
            begun = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
        } else {
            field += c;
        }
    }
    endRecord();
    return found;
}

// The program's rows (fields in double quotes parted by ";") with the file's separator.
QString withSeparator(const QString& row, QChar separator)
{
    if (separator == u';')
        return row;
    QStringList fields;
    for (const QString& field : recordsOf(row).value(0))
        fields.append(u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"');
    return fields.join(separator);
}

// The content in Windows-1252 throughout, the lines an earlier version added in UTF-8
// made over too; nothing when one of them has a character that Windows-1252 lacks.
std::optional<QByteArray> inWindows1252(const QByteArray& content)
{
    QByteArray out;
    out.reserve(content.size());
    for (const QByteArrayView line : linesOf(content)) {
        if (isAscii(line) || !isUtf8(line)) {
            out += line;
            continue;
        }
        const std::optional<QByteArray> made = toWindows1252(QString::fromUtf8(line));
        if (!made)
            return std::nullopt;
        out += *made;
    }
    return out;
}

// The content with the text added in the file's own encoding; nothing where that
// cannot keep the file right: a character that Windows-1252 lacks, or UTF-16 that is
// cut short or followed by rows in another encoding.
std::optional<QByteArray> addedInItsEncoding(const QByteArray& content, const Decoded& read, const QString& added)
{
    switch (read.encoding) {
    case Encoding::utf8:
        return content + added.toUtf8();
    case Encoding::windows1252: {
        const std::optional<QByteArray> rowBytes = toWindows1252(added);
        std::optional<QByteArray> whole = rowBytes ? inWindows1252(content) : std::nullopt;
        if (whole)
            *whole += *rowBytes;
        return whole;
    }
    case Encoding::utf16le:
    case Encoding::utf16be: {
        if (!read.appendable)
            return std::nullopt;
        QStringEncoder encoder(read.encoding == Encoding::utf16le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::Stateless);
        return content + QByteArray(encoder.encode(added));
    }
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

} // namespace

QByteArray header()
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + QByteArrayLiteral("Datum;Art;Firma;Betrag;Datei;Betreff;Absender\n");
}

QString row(const QDate& day, MailDocKind kind, const QString& company, const QString& amount,
            const QString& fileField, const QString& subject, const QString& sender)
{
    const QString art = kind == MailDocKind::rechnung ? QStringLiteral("Rechnung") : QStringLiteral("Zahlungsbeleg");
    return QStringList{quoted(day.toString(QStringLiteral("yyyy-MM-dd")), Guard::plain),
                       quoted(art, Guard::plain),
                       quoted(company, Guard::againstFormulas),
                       quoted(amount, Guard::againstFormulas),
                       quoted(fileField, Guard::againstFormulas),
                       quoted(subject, Guard::againstFormulas),
                       quoted(sender, Guard::againstFormulas)}
        .join(u';');
}

QString fileField(const QString& filedPath, const QString& base)
{
    QString field = filedPath;
    field.remove(base + u'/');
    return field;
}

QList<QStringList> records(const QByteArray& content)
{
    return recordsOf(decoded(content).text);
}

Mention mention(const QString& path, const QString& line)
{
    const UniqueFd file(FileRead::openRegular(Paths::encode(path), FileRead::Links::refuse));
    if (!file)
        return Mention::none;
    const Expected<QByteArray> content = FileRead::all(file);
    if (!content)
        return Mention::none;
    const QStringList wanted = recordsOf(line).value(0);
    constexpr qsizetype kFile = 4; // the field Datei
    if (wanted.size() <= kFile)
        return Mention::none;
    Mention found = Mention::none;
    for (const QStringList& record : records(*content)) {
        if (record == wanted)
            return Mention::line;
        if (record.size() > kFile && record.at(kFile) == wanted.at(kFile))
            found = Mention::other;
    }
    return found;
}

Expected<void> append(const QString& path, const QStringList& lines)
{
    const QByteArray native = Paths::encode(path);
    QByteArray content;
    mode_t mode = 0644;
    // Never through a link, and never waiting on a FIFO: only a regular file of that
    // name is an overview to add to.
    if (UniqueFd existing(FileRead::openRegular(native, FileRead::Links::refuse)); existing) {
        struct stat facts {};
        if (::fstat(existing.get(), &facts) != 0)
            return failed(path, errno);
        mode = facts.st_mode & 07777;
        const Expected<QByteArray> read = FileRead::all(existing);
        if (!read)
            return failed(path, read.errorCode());
        content = *read;
    } else if (errno == ELOOP || errno == EISDIR || errno == FileRead::kNotRegular) {
        return notAFile(path);
    } else if (errno == ENOENT) {
        content = header();
    } else {
        return failed(path, errno);
    }
    // The new rows take the file's own form: one file, one encoding, one kind of line
    // break, one separator, whatever program saved it last.
    const Form form = formOf(content);
    QStringList rows;
    for (const QString& line : lines)
        rows.append(withSeparator(line, form.separator));
    QString added = rows.join(form.lineBreak) + form.lineBreak;
    if (!form.read.text.isEmpty() && !form.read.text.endsWith(u'\n'))
        added.prepend(form.lineBreak);
    if (std::optional<QByteArray> kept = addedInItsEncoding(content, form.read, added))
        content = std::move(*kept);
    else
        // The whole file goes over to UTF-8, with the byte-order mark by which
        // spreadsheets know it, every row as it was read.
        content = QByteArrayLiteral("\xEF\xBB\xBF") + (form.read.text + added).toUtf8();

    // Written beside the overview, then renamed over it: a reader sees the old file
    // or the whole new one.
    const UniqueFd folder(::open(Paths::encode(Paths::parent(path)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return failed(path, errno);
    if (const Expected<void> written = FileWrite::replace(folder.get(), Paths::encode(Paths::fileName(path)), content,
                                                          mode, FileWrite::ModeIs::lessUmask);
        !written)
        return failed(path, written.errorCode());
    return {};
}

} // namespace MailOverview
