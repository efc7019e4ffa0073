#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <sys/xattr.h>

#include <cerrno>

namespace TagAttribute {

QStringList parse(const QByteArray& raw)
{
    QStringList tags;
    for (const QByteArray& part : raw.split(',')) {
        const QString tag = QString::fromUtf8(part).trimmed();
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

namespace {

// Reads the raw attribute; returns -1 with errno set on failure.
ssize_t readRaw(const char* path, QByteArray& out)
{
    char buffer[512];
    ssize_t length = lgetxattr(path, name, buffer, sizeof buffer);
    if (length >= 0) {
        out = QByteArray(buffer, length);
        return length;
    }
    if (errno != ERANGE)
        return -1;
    // Larger than the stack buffer: ask for the size, then read it.
    const ssize_t needed = lgetxattr(path, name, nullptr, 0);
    if (needed < 0)
        return -1;
    out.resize(needed);
    length = lgetxattr(path, name, out.data(), out.size());
    if (length >= 0)
        out.resize(length);
    return length;
}

bool isMissingAttribute(int error)
{
    return error == ENODATA || error == ENOTSUP;
}

} // namespace

Expected<QStringList> read(const QString& path)
{
    const QByteArray encoded = Paths::encode(path);
    QByteArray raw;
    if (readRaw(encoded.constData(), raw) < 0) {
        const int failure = errno;
        if (isMissingAttribute(failure))
            return QStringList{};
        return Error::system(failure);
    }
    return parse(raw);
}

Expected<QByteArrayList> readStored(const QString& path)
{
    const QByteArray encoded = Paths::encode(path);
    QByteArray raw;
    if (readRaw(encoded.constData(), raw) < 0) {
        const int failure = errno;
        if (isMissingAttribute(failure))
            return QByteArrayList{};
        return Error::system(failure);
    }
    QByteArrayList names;
    for (const QByteArray& part : raw.split(',')) {
        if (!part.trimmed().isEmpty())
            names.append(part);
    }
    return names;
}

QStringList readEncoded(const char* path)
{
    QByteArray raw;
    if (readRaw(path, raw) <= 0)
        return {};
    return parse(raw);
}

Expected<void> write(const QString& path, const QStringList& tags)
{
    QByteArrayList names;
    for (const QString& tag : tags)
        names.append(tag.toUtf8());
    return writeStored(path, names);
}

Expected<void> writeStored(const QString& path, const QByteArrayList& names)
{
    const QByteArray encoded = Paths::encode(path);
    if (names.isEmpty()) {
        if (lremovexattr(encoded.constData(), name) == 0 || errno == ENODATA)
            return {};
        return Error::system(errno);
    }
    // The comma separates names; a name holding one would come back as two.
    for (const QByteArray& tag : names) {
        if (tag.contains(','))
            return Error::system(EINVAL);
    }
    const QByteArray value = names.join(',');
    if (lsetxattr(encoded.constData(), name, value.constData(), value.size(), 0) == 0)
        return {};
    return Error::system(errno);
}

} // namespace TagAttribute
