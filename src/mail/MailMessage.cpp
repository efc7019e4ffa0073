#include "mail/MailMessage.h"

#include "mail/MailText.h"

#include <QCryptographicHash>

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

namespace MailMessage {

namespace {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, Unref>;

QString fieldFrom(const char* text)
{
    return text ? MailText::field(QString::fromUtf8(text)).trimmed() : QString();
}

// Headers a mail program rewrites when a mail is read, flagged or deleted: they
// stay out of the digest that stands in for a missing Message-ID.
bool isStatusHeader(QByteArrayView line)
{
    static const QByteArrayView names[] = {"status:", "x-status:", "x-keywords:", "x-mozilla-status:",
                                           "x-mozilla-status2:", "x-mozilla-keys:", "x-uid:"};
    for (const QByteArrayView name : names) {
        if (line.size() >= name.size() && line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Calls visit(raw) for every header of the block: its name, colon and value with
// the line breaks of its continuation lines, without its final line end.
template <typename Visit>
void forEachHeader(QByteArrayView header, Visit visit)
{
    const qsizetype size = header.size();
    const char* data = header.data();
    qsizetype from = 0;
    const auto lineEnd = [&header, size](qsizetype at) {
        const qsizetype newline = header.indexOf('\n', at);
        return newline < 0 ? size : newline;
    };
    while (from < size) {
        const qsizetype start = from;
        qsizetype end = lineEnd(start);
        if (end == start || (end == start + 1 && data[start] == '\r'))
            return; // the empty line that ends the block
        from = end + 1;
        // Lines that begin with a blank continue the header.
        while (from < size && (data[from] == ' ' || data[from] == '\t')) {
            end = lineEnd(from);
            from = end + 1;
        }
        if (end > start && data[end - 1] == '\r')
            --end;
        visit(header.sliced(start, end - start));
    }
}

// A header's value with its continuation lines joined (line breaks dropped, the
// blanks after them kept) and blanks trimmed.
QByteArray unfolded(QByteArrayView raw, qsizetype colon)
{
    // Trimmed first (what the trim takes stands at either end whether or not the
    // line breaks are dropped before it), then copied a line at a time.
    const QByteArrayView value = raw.sliced(colon + 1).trimmed();
    QByteArray joined;
    joined.reserve(value.size());
    const char* at = value.data();
    const char* const end = at + value.size();
    while (at < end) {
        const char* lineEnd = at;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        joined.append(at, lineEnd - at);
        at = lineEnd + 1;
    }
    return joined;
}

QString stableId(const QByteArray& header)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    forEachHeader(header, [&digest](QByteArrayView line) {
        if (!isStatusHeader(line)) {
            digest.addData(line);
            digest.addData(QByteArrayView("\n"));
        }
    });
    return QStringLiteral("ohne-id-") + QString::fromLatin1(digest.result().toHex().left(32));
}

QString senderText(const QByteArray& raw)
{
    const GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, raw.constData()));
    if (!list || internet_address_list_length(list.get()) == 0)
        return MailText::field(QString::fromUtf8(raw)).trimmed();
    InternetAddress* address = internet_address_list_get_address(list.get(), 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(address)) {
        const GText text(internet_address_to_string(address, nullptr, FALSE));
        return fieldFrom(text.get());
    }
    const QString name = fieldFrom(internet_address_get_name(address));
    const QString mailbox = fieldFrom(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    return name.isEmpty() ? mailbox : name + QStringLiteral(" <") + mailbox + u'>';
}

// Printable ASCII without encoded words and without any of the special characters.
bool isPlain(QByteArrayView value, const char* special)
{
    for (const char c : value) {
        if (c < 0x20 || c > 0x7e || std::strchr(special, c))
            return false;
    }
    return !value.contains("=?");
}

struct Collected {
    bool withContent = false;
    QList<Attachment> attachments;
};

// The content of a part, its transfer encoding undone (base64, quoted-printable; other
// contents as they stand): read from the part's stream in the pieces GMime's own filter
// stream takes (so the decoder sees the very same input steps) and decoded straight into
// a buffer of the decoded size or a little more, which is kept. No filter objects and
// no buffer of their own per attachment: a scan decodes hundreds of them.
QByteArray decodedContent(GMimeDataWrapper* wrapper)
{
    GMimeStream* const raw = g_mime_data_wrapper_get_stream(wrapper);
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    // base64 takes four bytes for three, the other encodings at most one for one.
    gint64 room = std::clamp<gint64>(g_mime_stream_length(raw), 0, 64 << 20);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64)
        room = room * 3 / 4;
    if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        // Its "begin" line is looked for by GMime's filter only.
        GByteArray* const buffer = g_byte_array_sized_new(guint(room + 64));
        const GObjectPtr<GMimeStream> out(g_mime_stream_mem_new_with_byte_array(buffer));
        g_mime_data_wrapper_write_to_stream(wrapper, out.get());
        const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
        return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    }
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, encoding);
    QByteArray content;
    content.reserve(qsizetype(room + 64));
    char piece[4096];
    g_mime_stream_reset(raw);
    for (;;) {
        const ssize_t got = g_mime_stream_read(raw, piece, sizeof piece);
        const size_t length = got > 0 ? size_t(got) : 0;
        const qsizetype had = content.size();
        content.resize(had + qsizetype(g_mime_encoding_outlen(&state, length)));
        const size_t written = got > 0 ? g_mime_encoding_step(&state, piece, length, content.data() + had)
                                       : g_mime_encoding_flush(&state, piece, 0, content.data() + had);
        content.resize(had + qsizetype(written));
        if (got <= 0)
            break;
    }
    g_mime_stream_reset(raw);
    return content;
}

void collect(GMimeObject*, GMimeObject* part, gpointer data)
{
    if (!GMIME_IS_PART(part))
        return;
    const char* fileName = g_mime_part_get_filename(GMIME_PART(part));
    if (!fileName)
        return;
    auto* collected = static_cast<Collected*>(data);
    Attachment attachment;
    attachment.name = MailText::attachmentName(QString::fromUtf8(fileName));
    if (collected->withContent) {
        if (GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(part)))
            attachment.content = decodedContent(wrapper);
    }
    collected->attachments.append(std::move(attachment));
}

// Where the date of a trace field starts: after its last ";" that stands outside a
// comment ("(…)", nested, a backslash quoting the next character); -1 without one. A
// server's note after the date ("(CET; geprüft)") keeps its semicolons to itself.
qsizetype traceDateStart(QByteArrayView field)
{
    qsizetype found = -1;
    int depth = 0;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (depth > 0 && c == '\\')
            ++i;
        else if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ';' && depth == 0)
            found = i + 1;
    }
    return found;
}

// A date's text without its comments ("(CET)", nested, a backslash quoting the next
// character), each put as a blank: GMime's reader drops the zone of
// "+0100(CET)" when the comment follows it without a blank.
QByteArray withoutComments(const QByteArray& text)
{
    if (!text.contains('('))
        return text;
    QByteArray result;
    result.reserve(text.size());
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (depth > 0 && c == '\\')
            ++i;
        else if (c == '(') {
            if (depth++ == 0)
                result += ' ';
        } else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0)
            result += c;
    }
    return result.simplified();
}

std::optional<qint64> decodedDate(const QByteArray& raw)
{
    const QByteArray text = withoutComments(raw);
    GDateTime* when = g_mime_utils_header_decode_date(text.constData());
    if (!when)
        return std::nullopt;
    const qint64 seconds = g_date_time_to_unix(when);
    g_date_time_unref(when);
    return seconds;
}

} // namespace

qsizetype headerEnd(QByteArrayView message)
{
    qsizetype from = 0;
    while (from < message.size()) {
        const qsizetype newline = message.indexOf('\n', from);
        if (newline < 0)
            return -1;
        const qsizetype length = newline - from;
        if (length == 0 || (length == 1 && message.at(from) == '\r'))
            return newline + 1;
        from = newline + 1;
    }
    return -1;
}

QByteArray headerBlock(const QByteArray& message)
{
    const qsizetype end = headerEnd(message);
    return end < 0 ? message : message.left(end);
}

std::optional<QByteArray> rawHeader(const QByteArray& header, QByteArrayView name)
{
    std::optional<QByteArray> found;
    forEachHeader(header, [&](QByteArrayView line) {
        if (found || line.size() <= name.size() || line.at(name.size()) != ':'
            || line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0)
            return;
        found = unfolded(line, name.size());
    });
    return found;
}

std::optional<StatusField> statusField(QByteArrayView header)
{
    static constexpr QByteArrayView name("x-mozilla-status:");
    std::optional<StatusField> found;
    bool seen = false;
    forEachHeader(header, [&](QByteArrayView line) {
        if (seen || line.size() < name.size() || line.first(name.size()).compare(name, Qt::CaseInsensitive) != 0)
            return;
        seen = true;
        qsizetype at = name.size();
        while (at < line.size() && (line.at(at) == ' ' || line.at(at) == '\t'))
            ++at;
        qsizetype end = at;
        uint value = 0;
        while (end < line.size() && end - at < 5 && std::isxdigit(static_cast<unsigned char>(line.at(end)))) {
            const char c = char(std::tolower(static_cast<unsigned char>(line.at(end))));
            value = value * 16 + uint(c <= '9' ? c - '0' : c - 'a' + 10);
            ++end;
        }
        if (end - at != 4)
            return;
        for (qsizetype rest = end; rest < line.size(); ++rest) {
            if (line.at(rest) != ' ' && line.at(rest) != '\t')
                return;
        }
        found = StatusField{qsizetype(line.data() - header.data()) + at, value};
    });
    return found;
}

Summary summary(const QByteArray& header, bool withDates)
{
    ensureInitialised();
    Summary result;
    std::optional<QByteArray> messageId, subject, from, date, received;
    forEachHeader(header, [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return;
        const QByteArrayView name = line.first(colon);
        const auto take = [&](std::optional<QByteArray>& field, QByteArrayView wanted) {
            if (!field && name.size() == wanted.size() && name.compare(wanted, Qt::CaseInsensitive) == 0)
                field = unfolded(line, colon);
        };
        switch (name.size()) {
        case 10: take(messageId, "message-id"); break;
        case 7: take(subject, "subject"); break;
        case 4:
            take(from, "from");
            take(date, "date");
            break;
        case 8: take(received, "received"); break;
        default: break;
        }
    });
    // Plain values (ASCII without encoded words, quotes or comments, as most headers
    // are) are taken as they stand; everything else goes through GMime's decoders.
    if (messageId) {
        const QByteArray& raw = *messageId;
        if (raw.startsWith('<') && raw.endsWith('>') && raw.indexOf('>') == raw.size() - 1 && isPlain(raw, "<>\" ()"))
            result.id = QString::fromLatin1(raw.sliced(1, raw.size() - 2));
        else {
            const GText id(g_mime_utils_decode_message_id(raw.constData()));
            result.id = fieldFrom(id.get());
        }
    }
    if (result.id.isEmpty())
        result.id = stableId(header);
    if (subject) {
        if (isPlain(*subject, ""))
            result.subject = MailText::field(QString::fromLatin1(*subject)).trimmed();
        else {
            const GText text(g_mime_utils_header_decode_text(nullptr, subject->constData()));
            result.subject = fieldFrom(text.get());
        }
    }
    if (from) {
        const QByteArray& raw = *from;
        const qsizetype open = raw.indexOf('<');
        if (open >= 0 && raw.endsWith('>') && isPlain(raw, "\",;:()\\") && raw.indexOf('<', open + 1) < 0) {
            const QString name = MailText::field(QString::fromLatin1(raw.first(open))).trimmed();
            const QString mailbox = QString::fromLatin1(raw.sliced(open + 1, raw.size() - open - 2)).trimmed();
            result.sender = name.isEmpty() ? mailbox : name + QStringLiteral(" <") + mailbox + u'>';
        } else {
            result.sender = senderText(raw);
        }
    }
    if (withDates) {
        // The date of a trace field stands after its last semicolon outside comments.
        // The Date header is read only when that does not tell.
        if (received) {
            const qsizetype start = traceDateStart(*received);
            if (start >= 0)
                result.received = decodedDate(received->sliced(start).trimmed());
        }
        if (date && !result.received)
            result.date = decodedDate(*date);
    }
    return result;
}

QByteArray contentDigest(QByteArrayView message)
{
    qsizetype end = headerEnd(message);
    if (end < 0)
        end = message.size();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    forEachHeader(message.first(end), [&digest](QByteArrayView line) {
        if (!isStatusHeader(line)) {
            digest.addData(line);
            digest.addData(QByteArrayView("\n"));
        }
    });
    digest.addData(QByteArrayView("\n"));
    QByteArrayView body = message.sliced(end);
    while (!body.isEmpty() && (body.back() == '\n' || body.back() == '\r'))
        body.chop(1);
    digest.addData(body);
    return digest.result();
}

QList<Attachment> attachments(const QByteArray& message, bool withContent)
{
    ensureInitialised();
    const GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    const GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    const GObjectPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    Collected collected;
    collected.withContent = withContent;
    if (parsed)
        g_mime_message_foreach(parsed.get(), collect, &collected);
    return collected.attachments;
}

} // namespace MailMessage
