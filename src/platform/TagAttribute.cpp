#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <fcntl.h>
#include <linux/types.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>

// getxattrat came with Linux 6.13; the number is the same on every architecture.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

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

// Reads the raw attribute through get(value, size), which behaves as lgetxattr does;
// returns -1 with errno set on failure.
template <typename Get>
ssize_t readRawWith(Get get, QByteArray& out)
{
    char buffer[512];
    ssize_t length = get(buffer, sizeof buffer);
    if (length >= 0) {
        out = QByteArray(buffer, length);
        return length;
    }
    if (errno != ERANGE)
        return -1;
    // Larger than the stack buffer: ask for the size, then read it.
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0)
        return -1;
    out.resize(needed);
    length = get(out.data(), out.size());
    if (length >= 0)
        out.resize(length);
    return length;
}

ssize_t readRaw(const char* path, QByteArray& out)
{
    return readRawWith([path](void* value, size_t size) { return lgetxattr(path, name, value, size); }, out);
}

// The kernel's argument record of getxattrat.
struct XattrArgs {
    alignas(8) std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// Cleared once the kernel turns out not to know getxattrat.
std::atomic<bool> relativeReads{true};

ssize_t readRawAt(int folderFd, const char* entry, QByteArrayView folderPath, QByteArray& out)
{
    if (relativeReads.load(std::memory_order_relaxed)) {
        const ssize_t length = readRawWith(
            [folderFd, entry](void* value, size_t size) {
                XattrArgs args{reinterpret_cast<std::uintptr_t>(value), std::uint32_t(size), 0};
                return ssize_t(::syscall(SYS_getxattrat, folderFd, entry, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args));
            },
            out);
        // A sandbox may refuse a call it does not know with EPERM instead.
        if (length >= 0 || (errno != ENOSYS && errno != EPERM))
            return length;
        if (errno == ENOSYS)
            relativeReads.store(false, std::memory_order_relaxed);
    }
    // By the whole path, as fast as the relative call; a path too long for the kernel
    // is reached through the folder's descriptor instead.
    thread_local QByteArray path;
    path.resize(0); // keeps the buffer
    path.append(folderPath.data(), folderPath.size());
    if (!path.endsWith('/'))
        path.append('/');
    path.append(entry);
    if (path.size() >= PATH_MAX) {
        path = "/proc/self/fd/" + QByteArray::number(folderFd) + '/';
        path.append(entry);
    }
    return readRaw(path.constData(), out);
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

QStringList readAt(int folderFd, const char* entry, QByteArrayView folderPath)
{
    QByteArray raw;
    if (readRawAt(folderFd, entry, folderPath, raw) <= 0)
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
