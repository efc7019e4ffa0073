#include "platform/FileRead.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileRead {

namespace {

int openRetrying(int dirFd, const char* name, int flags)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int openRegularAt(int dirFd, const char* name, Links links)
{
    // O_NONBLOCK: opening a pipe without a writer returns at once instead of waiting
    // for one; O_NOCTTY: a terminal device never becomes ours.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    int fd = openRetrying(dirFd, name, flags | O_NOATIME);
    bool noAccessTime = true;
    // O_NOATIME is refused with EPERM on files of other owners; read them plainly.
    if (fd < 0 && errno == EPERM) {
        fd = openRetrying(dirFd, name, flags);
        noAccessTime = false;
    }
    if (fd < 0)
        return -1;
    struct stat opened {};
    int refusal = 0;
    if (::fstat(fd, &opened) != 0)
        refusal = errno;
    else if (S_ISDIR(opened.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(opened.st_mode))
        refusal = kNotRegular;
    // Reads of the file wait for data as usual again (F_SETFL keeps the access mode).
    else if (::fcntl(fd, F_SETFL, noAccessTime ? O_NOATIME : 0) != 0)
        refusal = errno;
    if (refusal != 0) {
        ::close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

int openRegular(const QByteArray& nativePath, Links links)
{
    return openRegularAt(AT_FDCWD, nativePath.constData(), links);
}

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

Expected<bool> sameBytes(const QString& a, const QString& b)
{
    const UniqueFd first(openRegular(Paths::encode(a)));
    if (!first)
        return Error::system(errno);
    const UniqueFd second(openRegular(Paths::encode(b)));
    if (!second)
        return Error::system(errno);
    return sameBytes(first.get(), second.get());
}

Expected<bool> sameBytes(int first, int second, const std::function<bool()>& stop,
                         const std::function<void(qint64 compared)>& progress)
{
    struct stat firstFacts {};
    struct stat secondFacts {};
    if (::fstat(first, &firstFacts) != 0 || ::fstat(second, &secondFacts) != 0)
        return Error::system(errno);
    if (firstFacts.st_size != secondFacts.st_size)
        return false;
    // Buffers no larger than the file, and not cleared first: a move compares many
    // small files, and clearing a megabyte for each cost more than reading it.
    constexpr qint64 kChunk = qint64(1) << 20;
    const qint64 chunk = std::clamp<qint64>(qint64(firstFacts.st_size) + 1, 4096, kChunk);
    const auto left = std::make_unique_for_overwrite<char[]>(size_t(chunk));
    const auto right = std::make_unique_for_overwrite<char[]>(size_t(chunk));
    qint64 compared = 0;
    for (;;) {
        if (stop && stop())
            return Error::system(ECANCELED);
        const Expected<qint64> gotLeft = fill(first, left.get(), chunk);
        if (!gotLeft)
            return gotLeft.error();
        const Expected<qint64> gotRight = fill(second, right.get(), chunk);
        if (!gotRight)
            return gotRight.error();
        // A file that grew or shrank while it was read differs.
        if (*gotLeft != *gotRight)
            return false;
        if (*gotLeft == 0)
            return true;
        if (std::memcmp(left.get(), right.get(), size_t(*gotLeft)) != 0)
            return false;
        compared += *gotLeft;
        if (progress)
            progress(compared);
    }
}

std::unique_ptr<QFile> device(const QString& path)
{
    const int fd = openRegular(Paths::encode(path));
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
