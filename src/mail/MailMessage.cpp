#include "mail/MailMessage.h"

#include "mail/MailText.h"

#include <QCryptographicHash>

#include <gmime/gmime.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

namespace MailMessage {

namespace {

#define ORVALIS_GMIME_FUNCTIONS(X)                                                                                     \
    X(g_mime_init)                                                                                                     \
    X(g_mime_data_wrapper_get_encoding)                                                                                \
    X(g_mime_data_wrapper_get_stream)                                                                                  \
    X(g_mime_data_wrapper_write_to_stream)                                                                             \
    X(g_mime_encoding_flush)                                                                                           \
    X(g_mime_encoding_init_decode)                                                                                     \
    X(g_mime_encoding_outlen)                                                                                          \
    X(g_mime_encoding_step)                                                                                            \
    X(g_mime_message_foreach)                                                                                          \
    X(g_mime_parser_construct_message)                                                                                 \
    X(g_mime_parser_new_with_stream)                                                                                   \
    X(g_mime_part_get_content)                                                                                         \
    X(g_mime_part_get_filename)                                                                                        \
    X(g_mime_part_get_type)                                                                                            \
    X(g_mime_stream_length)                                                                                            \
    X(g_mime_stream_mem_get_byte_array)                                                                                \
    X(g_mime_stream_mem_new_with_buffer)                                                                               \
    X(g_mime_stream_mem_new_with_byte_array)                                                                           \
    X(g_mime_stream_read)                                                                                              \
    X(g_mime_stream_reset)                                                                                             \
    X(g_mime_utils_decode_message_id)                                                                                  \
    X(g_mime_utils_header_decode_date)                                                                                 \
    X(g_mime_utils_header_decode_text)                                                                                 \
    X(internet_address_get_name)                                                                                       \
    X(internet_address_list_get_address)                                                                               \
    X(internet_address_list_length)                                                                                    \
    X(internet_address_list_parse)                                                                                     \
    X(internet_address_mailbox_get_addr)                                                                               \
    X(internet_address_mailbox_get_type)                                                                               \
    X(internet_address_to_string)

// GMime's functions, from the library opened at run time: GMime brings a dozen
// libraries of its own (GIO, GPGME, IDN, mount …) whose loading and relocation cost a
// helper's start more than its list of mails. The helper opens it on a thread of its
// own as it starts (prepare()), while it reads the mailboxes; most header fields are
// read without it, and the first that needs it waits for it.
struct GMime {
#define ORVALIS_GMIME_MEMBER(name) decltype(&::name) name = nullptr;
    ORVALIS_GMIME_FUNCTIONS(ORVALIS_GMIME_MEMBER)
#undef ORVALIS_GMIME_MEMBER
};

const GMime* openGMime()
{
    void* const library = ::dlopen(ORVALIS_GMIME_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto api = std::make_unique<GMime>();
    bool complete = true;
#define ORVALIS_GMIME_RESOLVE(name)                                                                                    \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(library, #name));                                       \
    complete = complete && api->name;
    ORVALIS_GMIME_FUNCTIONS(ORVALIS_GMIME_RESOLVE)
#undef ORVALIS_GMIME_RESOLVE
    if (!complete)
        return nullptr;
    api->g_mime_init();
    return api.release(); // kept for the rest of the run, as the library is
}

std::shared_future<const GMime*>& opening()
{
    static std::shared_future<const GMime*> future = std::async(std::launch::async, openGMime).share();
    return future;
}

// GMime, opened and set up; waits while it is being opened. A system without it ends
// the process as a missing library at its start would have.
const GMime& gmime()
{
    const GMime* const api = opening().get();
    if (!api) {
        static constexpr char text[] = "orvalis-mail: GMime (" ORVALIS_GMIME_LIBRARY ") lässt sich nicht laden.\n";
        (void)!::write(STDERR_FILENO, text, sizeof text - 1);
        std::_Exit(127);
    }
    return *api;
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
    const GMime& gm = gmime();
    const GObjectPtr<InternetAddressList> list(gm.internet_address_list_parse(nullptr, raw.constData()));
    if (!list || gm.internet_address_list_length(list.get()) == 0)
        return MailText::field(QString::fromUtf8(raw)).trimmed();
    InternetAddress* address = gm.internet_address_list_get_address(list.get(), 0);
    if (!G_TYPE_CHECK_INSTANCE_TYPE(address, gm.internet_address_mailbox_get_type())) {
        const GText text(gm.internet_address_to_string(address, nullptr, FALSE));
        return fieldFrom(text.get());
    }
    const QString name = fieldFrom(gm.internet_address_get_name(address));
    const QString mailbox = fieldFrom(gm.internet_address_mailbox_get_addr(reinterpret_cast<InternetAddressMailbox*>(address)));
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

// "local@domain" with both sides dot-atoms (letters, digits and the other characters
// RFC 5322 allows in an atom, parts joined by single dots), as nearly every Message-ID
// is: GMime reads such an id back as it stands.
bool isDotAtomAddress(QByteArrayView id)
{
    static constexpr QByteArrayView others("!#$%&'*+-/=?^_`{|}~");
    const qsizetype at = id.indexOf('@');
    if (at <= 0 || at == id.size() - 1 || id.indexOf('@', at + 1) >= 0)
        return false;
    const auto dotAtom = [](QByteArrayView part) {
        bool afterDot = true;
        for (const char c : part) {
            if (c == '.') {
                if (afterDot)
                    return false;
                afterDot = true;
                continue;
            }
            if (!std::isalnum(static_cast<unsigned char>(c)) && !others.contains(c))
                return false;
            afterDot = false;
        }
        return !afterDot;
    };
    return dotAtom(id.first(at)) && dotAtom(id.sliced(at + 1)) && !id.contains("=?");
}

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

// Days from 1970-01-01 to the day given (proleptic Gregorian calendar).
qint64 daysSinceEpoch(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// The date in the one form nearly every mail server and program writes,
// "Fri, 05 Dec 2025 09:41:07 +0100" (the day of the week may be left out, the day
// may have one digit), read without GMime: a scan reads thousands of them, and
// GMime's reader takes a lock of GLib's time zones for each. Anything else, and a
// day of the week that does not fit the date, is left to GMime.
std::optional<qint64> commonDate(QByteArrayView text)
{
    static constexpr const char* weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    qsizetype at = 0;
    const auto digits = [&text, &at](qsizetype count) {
        int value = 0;
        for (qsizetype i = 0; i < count; ++i, ++at) {
            if (at >= text.size() || text.at(at) < '0' || text.at(at) > '9')
                return -1;
            value = value * 10 + (text.at(at) - '0');
        }
        return value;
    };
    const auto literal = [&text, &at](char c) {
        if (at >= text.size() || text.at(at) != c)
            return false;
        ++at;
        return true;
    };
    int weekday = -1;
    if (text.size() > 5 && text.at(3) == ',') {
        for (int i = 0; i < 7 && weekday < 0; ++i) {
            if (text.first(3) == QByteArrayView(weekdays[i]))
                weekday = i;
        }
        if (weekday < 0 || text.at(4) != ' ')
            return std::nullopt;
        at = 5;
    }
    const bool oneDigit = at + 1 < text.size() && text.at(at + 1) == ' ';
    const int day = digits(oneDigit ? 1 : 2);
    if (day < 1 || !literal(' ') || at + 3 > text.size())
        return std::nullopt;
    int month = 0;
    for (int i = 0; i < 12 && month == 0; ++i) {
        if (text.sliced(at, 3) == QByteArrayView(months[i]))
            month = i + 1;
    }
    at += 3;
    if (month == 0 || !literal(' '))
        return std::nullopt;
    const int year = digits(4);
    if (year < 1971 || !literal(' '))
        return std::nullopt;
    const int hour = digits(2);
    const bool colon1 = literal(':');
    const int minute = digits(2);
    const bool colon2 = literal(':');
    const int second = digits(2);
    if (!colon1 || !colon2 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || !literal(' '))
        return std::nullopt;
    const bool ahead = literal('+');
    if (!ahead && !literal('-'))
        return std::nullopt;
    const int zoneHours = digits(2);
    const int zoneMinutes = digits(2);
    if (at != text.size() || zoneHours < 0 || zoneHours > 14 || zoneMinutes < 0 || zoneMinutes > 59)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] || (month == 2 && day == 29 && !leap))
        return std::nullopt;
    const qint64 days = daysSinceEpoch(year, month, day);
    // 1970-01-01 was a Thursday.
    if (weekday >= 0 && int(((days % 7) + 7 + 3) % 7) != weekday)
        return std::nullopt;
    const qint64 offset = (zoneHours * 3600 + zoneMinutes * 60) * (ahead ? 1 : -1);
    return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::optional<qint64> decodedDate(const QByteArray& raw)
{
    const QByteArray text = withoutComments(raw);
    if (const std::optional<qint64> common = commonDate(text))
        return common;
    const GMime& gm = gmime();
    GDateTime* when = gm.g_mime_utils_header_decode_date(text.constData());
    if (!when)
        return std::nullopt;
    const qint64 seconds = g_date_time_to_unix(when);
    g_date_time_unref(when);
    return seconds;
}

} // namespace

void prepare()
{
    (void)opening();
}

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
        if (raw.size() > 2 && raw.startsWith('<') && raw.endsWith('>') && isDotAtomAddress(raw.sliced(1, raw.size() - 2)))
            result.id = QString::fromLatin1(raw.sliced(1, raw.size() - 2));
        else {
            const GText id(gmime().g_mime_utils_decode_message_id(raw.constData()));
            result.id = fieldFrom(id.get());
        }
    }
    if (result.id.isEmpty())
        result.id = stableId(header);
    if (subject) {
        if (isPlain(*subject, ""))
            result.subject = MailText::field(QString::fromLatin1(*subject)).trimmed();
        else {
            const GText text(gmime().g_mime_utils_header_decode_text(nullptr, subject->constData()));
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

} // namespace MailMessage
