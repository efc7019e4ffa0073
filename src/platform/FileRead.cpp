#include "platform/FileRead.h"

#include "platform/FileDigest.h"
#include "platform/Paths.h"

#include <unistd.h>

#include <cerrno>

namespace FileRead {

Expected<qint64> fill(int fd, char* data, qint64 size)
{
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, data + filled, size_t(size - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::system(errno);
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

Expected<QByteArray> all(const UniqueFd& fd, qint64 limit)
{
    constexpr qint64 kChunk = 16384;
    QByteArray bytes;
    for (;;) {
        const qint64 want = limit < 0 ? kChunk : std::min(kChunk, limit - bytes.size());
        if (want <= 0)
            return bytes;
        const qsizetype start = bytes.size();
        bytes.resize(start + want);
        const Expected<qint64> got = fill(fd.get(), bytes.data() + start, want);
        if (!got)
            return got.error();
        bytes.truncate(start + *got);
        if (*got < want)
            return bytes;
    }
}

std::unique_ptr<QFile> device(const QString& path)
{
    const int fd = FileDigest::openForReading(Paths::encode(path));
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace FileRead
