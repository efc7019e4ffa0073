#include "mail/MailMessage.h"

#include "mail/MailGMime.h"
#include "mail/MailText.h"

#include <QCryptographicHash>

#include <cctype>
#include <cstring>

namespace MailMessage {

namespace {

using MailGMime::GObjectPtr;
using MailGMime::GText;
using MailGMime::gmime;
using MailGMime::GMime;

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

} // namespace MailMessage
