#include "mail/MailParts.h"

#include "mail/MailGMime.h"
#include "mail/MailText.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
std::optional<QByteArray> plainBase64(GMimeStream* raw, gint64 room)
{
    const GMime& gm = gmime();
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
    const auto* at = reinterpret_cast<const unsigned char*>(text.constData());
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
        if (std::optional<QByteArray> content = plainBase64(raw, room))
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

} // namespace

QList<Attachment> attachments(const QByteArray& message, bool withContent)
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
