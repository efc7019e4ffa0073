/*
 * Converts path names between raw bytes and text and reshapes path strings by pure text rules;
 * only the home, working-folder and account lookups ask the system. decode() followed by encode()
 * gives back the same bytes: wellFormed() decides which bytes are characters, and each remaining
 * byte travels as one low surrogate that isEscape() recognizes on the way back. isInside(),
 * below() and abbreviatingHome() compare text alone, so they need a path that has already been
 * through standardized(). The naming helpers build on extension(), which decides for baseName(),
 * numbered() and fitName() where a name splits.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Paths {

namespace {

// Example: the stray byte 0xFF becomes U+DCFF, and encode() subtracts the base to get 0xFF again.
// Bytes below 0x80 are always valid ASCII and never need an escape.
constexpr char16_t kEscapeBase = 0xDC00; // + the byte, 0x80 … 0xFF
constexpr char16_t kReplacement = 0xFFFD;

// low and high narrow the range for the second byte, where wellFormed() has to shut out overlong
// forms, surrogates and values past U+10FFFF.
bool isContinuation(uchar byte, uchar low = 0x80, uchar high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at data (at most left bytes) and its
// code point; 0 when the first byte starts none. Overlong forms, surrogates and code
// points above U+10FFFF are not well-formed, so each UTF-8 text has one byte form.
int wellFormed(const uchar* data, qsizetype left, char32_t& codePoint)
{
    const uchar lead = data[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // 0x80 to 0xBF can only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
    // and 0xF5 upward would exceed U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    if (lead < 0xE0) {
        if (left < 2 || !isContinuation(data[1]))
            return 0;
        // Example: C3 BC gives 0x03 << 6 | 0x3C = 0xFC, the letter ü.
        codePoint = char32_t(lead & 0x1F) << 6 | (data[1] & 0x3F);
        return 2;
    }
    if (lead < 0xF0) {
        // After 0xE0 a second byte below 0xA0 would encode less than U+0800; after 0xED one above
        // 0x9F would encode a surrogate, which decode() must not take for a character because
        // encode() could read it as an escape.
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : 0xBF;
        if (left < 3 || !isContinuation(data[1], low, high) || !isContinuation(data[2]))
            return 0;
        codePoint = char32_t(lead & 0x0F) << 12 | char32_t(data[1] & 0x3F) << 6 | (data[2] & 0x3F);
        return 3;
    }
    // After 0xF0 a second byte below 0x90 would stay under U+10000; after 0xF4 one above 0x8F
    // would pass U+10FFFF.
    const uchar low = lead == 0xF0 ? 0x90 : 0x80;
    const uchar high = lead == 0xF4 ? 0x8F : 0xBF;
    if (left < 4 || !isContinuation(data[1], low, high) || !isContinuation(data[2]) || !isContinuation(data[3]))
        return 0;
    codePoint = char32_t(lead & 0x07) << 18 | char32_t(data[1] & 0x3F) << 12 | char32_t(data[2] & 0x3F) << 6
        | (data[3] & 0x3F);
    return 4;
}

bool isEscape(char16_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

void appendUtf8(QByteArray& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(char(codePoint));
    } else if (codePoint < 0x800) {
        out.append(char(0xC0 | codePoint >> 6));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(char(0xE0 | codePoint >> 12));
        out.append(char(0x80 | (codePoint >> 6 & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(char(0xF0 | codePoint >> 18));
        out.append(char(0x80 | (codePoint >> 12 & 0x3F)));
        out.append(char(0x80 | (codePoint >> 6 & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    }
}

bool hasSurrogate(QStringView text)
{
    for (const QChar unit : text) {
        if (unit.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

QByteArray encode(const QString& path)
{
    // Text without surrogates is plain UTF-8; only pairs and escapes need the loop.
    if (!hasSurrogate(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 3);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        // Pairs are tested before escapes, because the low half of a real pair can lie in the
        // escape range U+DC80 to U+DCFF too.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, path.at(i + 1).unicode()));
            ++i;
        } else if (isEscape(unit)) {
            out.append(char(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate that no byte stands for (no name read from the disk
            // holds one): written as the replacement mark, as Qt would.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

QString decode(QByteArrayView native)
{
    const auto* data = reinterpret_cast<const uchar*>(native.data());
    const qsizetype size = native.size();
    qsizetype ascii = 0;
    while (ascii < size && data[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(native.data(), size);
    QString out;
    out.reserve(size);
    out.append(QLatin1StringView(native.data(), ascii));
    for (qsizetype i = ascii; i < size;) {
        char32_t codePoint = 0;
        const int length = wellFormed(data + i, size - i, codePoint);
        if (length == 0) {
            // Only one byte is escaped and reading resumes at the next, so E2 82 41 becomes
            // U+DCE2, U+DC82 and 'A'.
            out.append(QChar(char16_t(kEscapeBase + data[i])));
            ++i;
            continue;
        }
        if (codePoint >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(codePoint)));
            out.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            out.append(QChar(char16_t(codePoint)));
        }
        i += length;
    }
    return out;
}

bool hasUndecodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString display(const QString& text)
{
    if (!hasUndecodable(text))
        return text;
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar unit = shown.at(i);
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        shown[i] = QChar(kReplacement);
    }
    return shown;
}

QUrl fileUrl(const QString& path)
{
    return QUrl::fromEncoded("file://" + encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString fromFileUrl(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != u"file")
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        return {};
    // Asked for fully encoded, so QUrl does not interpret the escapes as UTF-8 first; %FF arrives
    // as byte 0xFF and decode() keeps it.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/'))
        return {};
    return decode(path);
}

QString home()
{
    // An empty HOME counts as unset.
    if (const char* value = std::getenv("HOME"); value && *value)
        return standardized(decode(value));
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() may return -1 when it has no fixed limit; 16384 bytes then serve as the buffer for
    // the strings that entry points into.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return standardized(decode(found->pw_dir));
    return QDir::homePath();
}

QString currentFolder()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the buffer was too small and is doubled, 4096 to 8192 and so on; other
        // errors, such as a deleted working folder, fall back to Qt.
        if (errno != ERANGE)
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    return decode(buffer.data());
}

namespace {

// True for an absolute path that standardizing leaves as it is: no empty, "." or ".."
// part and no slash at the end. Listed entries are written so; seeing it takes no copy.
bool isStandard(QStringView path)
{
    if (path.size() < 2 || path.front() != u'/' || path.back() == u'/')
        return path == u"/";
    qsizetype start = 1;
    // The last part ends at path.size(), which puts start one past it and stops the loop; a
    // doubled slash shows up as an empty part.
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView part = path.mid(start, end - start);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

QString standardized(const QString& path)
{
    if (path.isEmpty() || isStandard(path))
        return path;
    const bool absolute = path.startsWith(u'/');
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            // A ".." cancels the part before it unless that is itself a kept "..". With none to
            // cancel it vanishes in an absolute path and stays in a relative one: "/../b" gives
            // "/b", "a/../../b" gives "../b".
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    const QString joined = parts.join(u'/');
    if (absolute)
        return u'/' + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString fileName(const QString& path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    if (view == u"/")
        return {};
    const qsizetype slash = view.lastIndexOf(u'/');
    return view.mid(slash + 1).toString();
}

QString parent(const QString& path)
{
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    const qsizetype slash = view.lastIndexOf(u'/');
    // Position 0 is a top-level item and -1 a name without any slash; both yield the root.
    if (slash <= 0)
        return QStringLiteral("/");
    return view.left(slash).toString();
}

QString appending(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

bool isInside(const QString& path, const QString& folder, bool orSame)
{
    if (path == folder)
        return orSame;
    // The root already ends in a slash, so the boundary test below would look one character too
    // far.
    if (folder == u"/")
        return path.startsWith(u'/');
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

QString below(const QString& path, const QString& folder)
{
    if (path == folder)
        return {};
    return path.mid(folder == u"/" ? 1 : folder.size() + 1);
}

QString extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString baseName(const QString& name)
{
    const QString ext = extension(name);
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

QString numbered(const QString& name, int n)
{
    const QString ext = extension(name);
    const QString numberedBase = baseName(name) + QStringLiteral(" (") + QString::number(n) + u')';
    return ext.isEmpty() ? numberedBase : numberedBase + u'.' + ext;
}

QString fitName(const QString& name, int maxBytes)
{
    const auto bytes = [](const QString& text) { return encode(text).size(); };
    if (bytes(name) <= maxBytes)
        return name;
    QString suffix = extension(name).isEmpty() ? QString() : u'.' + extension(name);
    QString base = baseName(name);
    // An extension over half the limit (127 of 255 bytes) is cut like ordinary text; a shorter one
    // fits by itself, so the loop below ends within the limit even if base runs empty.
    if (bytes(suffix) > maxBytes / 2) {
        suffix.clear();
        base = name;
    }
    // Both halves of a pair go together; a leftover high half would be encoded as the three-byte
    // replacement mark. Example: 300 letters a plus ".pdf" at 255 bytes leaves 251 letters.
    while (!base.isEmpty() && bytes(base + suffix) > maxBytes)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() && base.at(base.size() - 2).isHighSurrogate() ? 2 : 1);
    return base + suffix;
}

namespace {

// The home folder of a user account by its name; empty when there is no such account.
QString accountHome(const QString& name)
{
    const QByteArray user = encode(name);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return decode(found->pw_dir);
}

} // namespace

QString absolute(const QString& path, const QString& base)
{
    return standardized(path.startsWith(u'/') ? path : appending(base, path));
}

QString expandUser(const QString& text, const QString& base, const QString& home)
{
    // Blank input ends up as base itself, because absolute() appends nothing and drops the slash.
    QString path = text.trimmed();
    if (path == u"~") {
        path = home;
    } else if (path.startsWith(QStringLiteral("~/"))) {
        path = home + path.mid(1);
    } else if (path.startsWith(u'~')) {
        // "~name" or "~name/rest": that account's home; an unknown name stays as typed.
        const qsizetype slash = path.indexOf(u'/');
        // For "~al/x" the slash is at 3, so two characters from position 1 give "al" and mid(3)
        // keeps "/x".
        const QString name = path.mid(1, slash < 0 ? -1 : slash - 1);
        const QString account = accountHome(name);
        if (!account.isEmpty())
            path = account + (slash < 0 ? QString() : path.mid(slash));
    }
    return absolute(path, base);
}

QString abbreviatingHome(const QString& path, const QString& home)
{
    // Only a leading home folder, ending at a component boundary, is written as "~".
    const QString homePath = standardized(home);
    if (homePath.isEmpty() || homePath == u"/")
        return path;
    if (path == homePath)
        return QStringLiteral("~");
    if (path.startsWith(homePath) && path.size() > homePath.size() && path.at(homePath.size()) == u'/')
        return u'~' + path.mid(homePath.size());
    return path;
}

QString shortenedHome(const QString& text, const QString& home)
{
    const QString homePath = standardized(home);
    // An empty search text would match without moving forward, and the root would match at slashes
    // throughout the text.
    if (homePath.isEmpty() || homePath == u"/")
        return text;
    QString shortened;
    qsizetype copied = 0;
    qsizetype from = 0;
    // copied marks the end of the text already written, from the place where the search resumes. A
    // rejected match moves only from, so the passed-over text is still copied with the next piece.
    for (qsizetype at = text.indexOf(homePath); at >= 0; at = text.indexOf(homePath, from)) {
        const qsizetype end = at + homePath.size();
        if (end < text.size() && text.at(end) != u'/') {
            from = at + 1; // "/home/al" inside "/home/alice": not a folder of its own
            continue;
        }
        shortened += QStringView(text).mid(copied, at - copied);
        shortened += u'~';
        copied = from = end;
    }
    shortened += QStringView(text).mid(copied);
    return shortened;
}

} // namespace Paths
