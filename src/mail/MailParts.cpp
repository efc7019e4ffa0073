#include "mail/MailParts.h"

#include "mail/MailGMime.h"
#include "mail/MailText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace MailParts {

namespace {

using MailGMime::GObjectPtr;
using MailGMime::gmime;
using MailGMime::GMime;

struct Collected {
    bool withContent = false;
    QList<Attachment> attachments;
};

// The value of each base64 letter; -2 for the line breaks between them, -1 for the rest.
constexpr std::array<signed char, 256> base64Values = [] {
    std::array<signed char, 256> values{};
    for (signed char& value : values)
        value = -1;
    const char* const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[size_t(static_cast<unsigned char>(letters[i]))] = static_cast<signed char>(i);
    values['\r'] = -2;
    values['\n'] = -2;
    return values;
}();

// A base64 body as mail programs write it, decoded a group of four letters at a
// time: lines of base64 letters and nothing else, one or two "=" only at its very end
// and the letters then filling their last group. Such a body decodes to the same bytes
// in every decoder; anything else (a stray character, a group left open, text after
// the padding) is left to GMime's decoder, which has its own ways with them. Most
// attachments are base64, and a scan decodes hundreds of them.
std::optional<QByteArray> plainBase64(QByteArrayView text)
{
    const qsizetype size = text.size();
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = at + size;
    while (end > at && base64Values[end[-1]] == -2)
        --end;
    int padding = 0;
    while (end > at && end[-1] == '=' && padding < 3) {
        --end;
        ++padding;
    }
    if (padding > 2)
        return std::nullopt;
    QByteArray content(size / 4 * 3 + 3, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(content.data());
    uint32_t group = 0;
    int letters = 0;
    while (at < end) {
        // A whole group of four letters at once, as long as no line break interrupts it.
        if (letters == 0 && end - at >= 4) {
            const int a = base64Values[at[0]], b = base64Values[at[1]], c = base64Values[at[2]],
                      d = base64Values[at[3]];
            if ((a | b | c | d) >= 0) {
                const uint32_t bits = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
                out[0] = static_cast<unsigned char>(bits >> 16);
                out[1] = static_cast<unsigned char>(bits >> 8);
                out[2] = static_cast<unsigned char>(bits);
                out += 3;
                at += 4;
                continue;
            }
        }
        const int value = base64Values[*at++];
        if (value == -2)
            continue;
        if (value < 0)
            return std::nullopt;
        group = group << 6 | uint32_t(value);
        if (++letters == 4) {
            *out++ = static_cast<unsigned char>(group >> 16);
            *out++ = static_cast<unsigned char>(group >> 8);
            *out++ = static_cast<unsigned char>(group);
            group = 0;
            letters = 0;
        }
    }
    // The padding closes the last group: two letters give one byte, three give two.
    if ((letters + padding) % 4 != 0 || (padding > 0 && letters + padding != 4))
        return std::nullopt;
    if (padding > 0) {
        group <<= 6 * padding;
        *out++ = static_cast<unsigned char>(group >> 16);
        if (padding == 1)
            *out++ = static_cast<unsigned char>(group >> 8);
    }
    content.resize(qsizetype(out - reinterpret_cast<unsigned char*>(content.data())));
    return content;
}

// The content of a part, its transfer encoding undone (base64, quoted-printable; other
// contents as they stand): read from the part's stream in the pieces GMime's own filter
// stream takes (so the decoder sees the very same input steps) and decoded straight into
// a buffer of the decoded size or a little more, which is kept. No filter objects and
// no buffer of their own per attachment: a scan decodes hundreds of them.
QByteArray decodedContent(GMimeDataWrapper* wrapper)
{
    const GMime& gm = gmime();
    GMimeStream* const raw = gm.g_mime_data_wrapper_get_stream(wrapper);
    const GMimeContentEncoding encoding = gm.g_mime_data_wrapper_get_encoding(wrapper);
    // base64 takes four bytes for three, the other encodings at most one for one.
    gint64 room = std::clamp<gint64>(gm.g_mime_stream_length(raw), 0, 64 << 20);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64)
        room = room * 3 / 4;
    if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        // Its "begin" line is looked for by GMime's filter only.
        GByteArray* const buffer = g_byte_array_sized_new(guint(room + 64));
        const GObjectPtr<GMimeStream> out(gm.g_mime_stream_mem_new_with_byte_array(buffer));
        gm.g_mime_data_wrapper_write_to_stream(wrapper, out.get());
        const GByteArray* bytes = gm.g_mime_stream_mem_get_byte_array(reinterpret_cast<GMimeStreamMem*>(out.get()));
        return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    }
    if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
        QByteArray text(qsizetype(room) * 4 / 3 + 8, Qt::Uninitialized);
        qsizetype size = 0;
        gm.g_mime_stream_reset(raw);
        for (;;) {
            if (size == text.size())
                text.resize(text.size() * 2 + 4096);
            const ssize_t got = gm.g_mime_stream_read(raw, text.data() + size, size_t(text.size() - size));
            if (got <= 0)
                break;
            size += got;
        }
        gm.g_mime_stream_reset(raw);
        if (std::optional<QByteArray> content = plainBase64(QByteArrayView(text).first(size)))
            return *std::move(content);
    }
    GMimeEncoding state;
    gm.g_mime_encoding_init_decode(&state, encoding);
    QByteArray content;
    content.reserve(qsizetype(room + 64));
    char piece[4096];
    gm.g_mime_stream_reset(raw);
    for (;;) {
        const ssize_t got = gm.g_mime_stream_read(raw, piece, sizeof piece);
        const size_t length = got > 0 ? size_t(got) : 0;
        const qsizetype had = content.size();
        content.resize(had + qsizetype(gm.g_mime_encoding_outlen(&state, length)));
        const size_t written = got > 0 ? gm.g_mime_encoding_step(&state, piece, length, content.data() + had)
                                       : gm.g_mime_encoding_flush(&state, piece, 0, content.data() + had);
        content.resize(had + qsizetype(written));
        if (got <= 0)
            break;
    }
    gm.g_mime_stream_reset(raw);
    return content;
}

void collect(GMimeObject*, GMimeObject* part, gpointer data)
{
    const GMime& gm = gmime();
    if (!G_TYPE_CHECK_INSTANCE_TYPE(part, gm.g_mime_part_get_type()))
        return;
    const char* fileName = gm.g_mime_part_get_filename(reinterpret_cast<GMimePart*>(part));
    if (!fileName)
        return;
    auto* collected = static_cast<Collected*>(data);
    Attachment attachment;
    attachment.name = MailText::attachmentName(QString::fromUtf8(fileName));
    if (collected->withContent) {
        if (GMimeDataWrapper* wrapper = gm.g_mime_part_get_content(reinterpret_cast<GMimePart*>(part)))
            attachment.content = decodedContent(wrapper);
    }
    collected->attachments.append(std::move(attachment));
}

// The plain reader: the shapes nearly every receipt mail has, read without GMime,
// with exactly GMime's result. A scan reads hundreds of such mails, and GMime makes
// dozens of objects for each, a good part of its time in GLib's shared counters and
// locks. Whatever is not plain in every respect goes to GMime.

// Where the lines of a text start and end (without their line feed).
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The next line of text from at; nothing at the end of the text.
std::optional<Line> nextLine(QByteArrayView text, qsizetype at)
{
    if (at >= text.size())
        return std::nullopt;
    const void* const newline = std::memchr(text.data() + at, '\n', size_t(text.size() - at));
    const qsizetype end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
    return Line{at, end};
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A token of RFC 2045: printable ASCII without blanks and the special characters.
bool isTokenChar(char c)
{
    return c > 0x20 && c < 0x7f && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// The three headers that shape a part, unfolded (the line feeds of continuation
// lines dropped, their blanks kept).
struct PartHeaders {
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> disposition;
    std::optional<QByteArray> encoding;
};

// The header block of text starting at from, up to its empty line; where the body
// starts is set to after that line. Nothing unless every line is a plain header
// ("name: value", the name printable ASCII, continuation lines after it), the block
// has its empty line, and no shaping header stands twice.
std::optional<PartHeaders> readHeaders(QByteArrayView text, qsizetype from, qsizetype limit, qsizetype* body)
{
    PartHeaders headers;
    std::optional<QByteArray>* current = nullptr;
    qsizetype at = from;
    for (;;) {
        const std::optional<Line> line = nextLine(text, at);
        if (!line || line->end > limit)
            return std::nullopt;
        const QByteArrayView content = text.sliced(line->start, line->end - line->start);
        at = line->end + 1;
        if (content.isEmpty()) {
            *body = std::min(at, text.size());
            return headers;
        }
        if (isBlank(content.front())) {
            // A line of blanks alone may end the block or continue a header, as a
            // reader takes it.
            if (line->start == from || std::all_of(content.begin(), content.end(), isBlank))
                return std::nullopt;
            if (current)
                **current += content.toByteArray();
            continue;
        }
        const qsizetype colon = content.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArrayView name = content.first(colon);
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
            return std::nullopt;
        current = nullptr;
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            current = &headers.contentType;
        else if (name.compare("content-disposition", Qt::CaseInsensitive) == 0)
            current = &headers.disposition;
        else if (name.compare("content-transfer-encoding", Qt::CaseInsensitive) == 0)
            current = &headers.encoding;
        if (!current)
            continue;
        if (current->has_value())
            return std::nullopt;
        *current = content.sliced(colon + 1).toByteArray();
    }
}

// A shaping header's value: its first word (a type or a disposition) and its
// parameters, each name in small letters with its value. Nothing unless the value is
// plain: printable ASCII, no comments, every parameter "name=token" or "name=\"text\""
// (the text without quotes or backslashes, no blank at either end, no encoded word),
// no name twice and no name of RFC 2231's continued or encoded values.
struct HeaderValue {
    QByteArray first;
    QList<std::pair<QByteArray, QByteArray>> parameters;

    std::optional<QByteArray> parameter(QByteArrayView name) const
    {
        for (const auto& [key, value] : parameters) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    }
};

std::optional<HeaderValue> readValue(QByteArrayView raw)
{
    for (const char c : raw) {
        if (!isBlank(c) && (c < 0x20 || c > 0x7e))
            return std::nullopt;
    }
    HeaderValue value;
    qsizetype at = 0;
    const auto skipBlanks = [&raw, &at] {
        while (at < raw.size() && isBlank(raw.at(at)))
            ++at;
    };
    skipBlanks();
    qsizetype end = at;
    while (end < raw.size() && raw.at(end) != ';' && !isBlank(raw.at(end)))
        ++end;
    value.first = raw.sliced(at, end - at).toByteArray().toLower();
    at = end;
    for (;;) {
        skipBlanks();
        if (at == raw.size())
            return value;
        if (raw.at(at) != ';')
            return std::nullopt;
        ++at;
        skipBlanks();
        qsizetype nameEnd = at;
        while (nameEnd < raw.size() && isTokenChar(raw.at(nameEnd)) && raw.at(nameEnd) != '*')
            ++nameEnd;
        const QByteArray name = raw.sliced(at, nameEnd - at).toByteArray().toLower();
        if (name.isEmpty() || nameEnd == raw.size() || raw.at(nameEnd) != '=' || value.parameter(name))
            return std::nullopt;
        at = nameEnd + 1;
        QByteArrayView text;
        if (at < raw.size() && raw.at(at) == '"') {
            const qsizetype close = raw.indexOf('"', at + 1);
            if (close < 0)
                return std::nullopt;
            text = raw.sliced(at + 1, close - at - 1);
            at = close + 1;
            if (text.isEmpty() || text.contains('\\') || text.contains('\t') || text.front() == ' '
                || text.back() == ' ' || text.contains("=?"))
                return std::nullopt;
        } else {
            qsizetype valueEnd = at;
            while (valueEnd < raw.size() && isTokenChar(raw.at(valueEnd)))
                ++valueEnd;
            text = raw.sliced(at, valueEnd - at);
            at = valueEnd;
            if (text.isEmpty())
                return std::nullopt;
        }
        value.parameters.append({name, text.toByteArray()});
    }
}

// "type/subtype" in small letters, both tokens; nothing for anything else.
std::optional<std::pair<QByteArray, QByteArray>> mediaType(const HeaderValue& value)
{
    const qsizetype slash = value.first.indexOf('/');
    if (slash < 0 || !isToken(value.first.first(slash)) || !isToken(value.first.sliced(slash + 1)))
        return std::nullopt;
    return std::pair(value.first.first(slash), value.first.sliced(slash + 1));
}

// One leaf part (the whole message when it has a single part): its attachment when
// it carries a file name. False when its shape is not plain.
bool readLeaf(QByteArrayView text, const PartHeaders& headers, const std::optional<HeaderValue>& type,
              qsizetype body, qsizetype bodyEnd, bool withContent, QList<Attachment>& found)
{
    std::optional<QByteArray> fileName;
    if (headers.disposition) {
        const std::optional<HeaderValue> disposition = readValue(*headers.disposition);
        if (!disposition || !isToken(disposition->first))
            return false;
        fileName = disposition->parameter("filename");
    }
    if (!fileName && type)
        fileName = type->parameter("name");
    if (!fileName)
        return true;
    Attachment attachment;
    attachment.name = MailText::attachmentName(QString::fromLatin1(*fileName));
    if (withContent) {
        // "base64" with blanks around it, nothing else.
        const std::optional<HeaderValue> encoding = headers.encoding ? readValue(*headers.encoding) : std::nullopt;
        if (!encoding || encoding->first != "base64" || !encoding->parameters.isEmpty())
            return false;
        std::optional<QByteArray> content = plainBase64(text.sliced(body, bodyEnd - body));
        if (!content)
            return false;
        attachment.content = *std::move(content);
    }
    found.append(std::move(attachment));
    return true;
}

// The attachments of a mail in one of the plain shapes: line feeds only, either a
// single part or one multipart (mixed, alternative or related) of single parts with
// its closing boundary, file names in plain ASCII, the parts that carry one in clean
// base64 (see plainBase64). Nothing for every other mail.
std::optional<QList<Attachment>> readPlain(QByteArrayView text, bool withContent)
{
    if (std::memchr(text.data(), '\r', size_t(text.size())) || std::memchr(text.data(), '\0', size_t(text.size())))
        return std::nullopt;
    qsizetype body = 0;
    const std::optional<PartHeaders> headers = readHeaders(text, 0, text.size(), &body);
    if (!headers || body == 1)
        return std::nullopt;
    std::optional<HeaderValue> type;
    std::optional<std::pair<QByteArray, QByteArray>> media;
    if (headers->contentType) {
        type = readValue(*headers->contentType);
        if (type)
            media = mediaType(*type);
        if (!media)
            return std::nullopt;
    }
    QList<Attachment> found;
    const bool multipart = media && media->first == "multipart";
    if (media && media->first == "message")
        return std::nullopt;
    if (!multipart) {
        if (!readLeaf(text, *headers, type, body, text.size(), withContent, found))
            return std::nullopt;
        return found;
    }
    if (media->second != "mixed" && media->second != "alternative" && media->second != "related")
        return std::nullopt;
    const std::optional<QByteArray> boundary = type->parameter("boundary");
    if (!boundary || boundary->size() > 70 || boundary->contains(' '))
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    // The boundary lines: where each starts, and whether it closes the multipart. A line
    // that begins as one and goes on otherwise is left to GMime, as is anything of the
    // boundary after the closing line.
    QList<qsizetype> starts;
    qsizetype closing = -1;
    // Found from the dashes: base64 has none, so the search passes over the bodies of
    // the attachments at the speed of memchr.
    for (qsizetype at = body; at < text.size();) {
        const void* const dash = std::memchr(text.data() + at, '-', size_t(text.size() - at));
        if (!dash)
            break;
        const qsizetype start = static_cast<const char*>(dash) - text.data();
        at = start + 1;
        if ((start > body && text.at(start - 1) != '\n') || !text.sliced(start).startsWith(delimiter))
            continue;
        at = start + delimiter.size();
        if (closing >= 0)
            return std::nullopt;
        const std::optional<Line> line = nextLine(text, start);
        const QByteArrayView rest = text.sliced(start + delimiter.size(), line->end - start - delimiter.size());
        if (rest == "--")
            closing = start;
        else if (!rest.isEmpty())
            return std::nullopt;
        starts.append(start);
    }
    if (closing < 0 || starts.size() < 2)
        return std::nullopt;
    for (qsizetype k = 0; k + 1 < starts.size(); ++k) {
        const qsizetype partStart = nextLine(text, starts.at(k))->end + 1;
        // The line feed before a boundary line belongs to the boundary.
        const qsizetype partEnd = std::max(partStart, starts.at(k + 1) - 1);
        qsizetype partBody = 0;
        const std::optional<PartHeaders> part = readHeaders(text, partStart, partEnd, &partBody);
        if (!part)
            return std::nullopt;
        std::optional<HeaderValue> partType;
        if (part->contentType) {
            partType = readValue(*part->contentType);
            const std::optional<std::pair<QByteArray, QByteArray>> partMedia =
                partType ? mediaType(*partType) : std::nullopt;
            if (!partMedia || partMedia->first == "multipart" || partMedia->first == "message")
                return std::nullopt;
        }
        if (!readLeaf(text, *part, partType, std::min(partBody, partEnd), partEnd, withContent, found))
            return std::nullopt;
    }
    return found;
}

} // namespace

QList<Attachment> attachments(const QByteArray& message, bool withContent)
{
    if (std::optional<QList<Attachment>> plain = readPlain(message, withContent))
        return *std::move(plain);
    return gmimeAttachments(message, withContent);
}

std::optional<QList<Attachment>> plainAttachments(QByteArrayView message, bool withContent)
{
    return readPlain(message, withContent);
}

QList<Attachment> gmimeAttachments(const QByteArray& message, bool withContent)
{
    const GMime& gm = gmime();
    const GObjectPtr<GMimeStream> stream(
        gm.g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    const GObjectPtr<GMimeParser> parser(gm.g_mime_parser_new_with_stream(stream.get()));
    const GObjectPtr<GMimeMessage> parsed(gm.g_mime_parser_construct_message(parser.get(), nullptr));
    Collected collected;
    collected.withContent = withContent;
    if (parsed)
        gm.g_mime_message_foreach(parsed.get(), collect, &collected);
    return collected.attachments;
}

} // namespace MailParts
