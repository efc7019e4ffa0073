#include "platform/TextFile.h"

#include "platform/FileDigest.h"
#include "platform/UniqueFd.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace TextFile {

std::optional<QString> readUtf8(const QByteArray& nativePath, qint64 maxBytes)
{
    // Opening a pipe or a device would block or never end; what the path leads to is
    // looked at first.
    struct stat target {};
    if (::stat(nativePath.constData(), &target) != 0 || !S_ISREG(target.st_mode) || target.st_size > maxBytes)
        return std::nullopt;
    UniqueFd fd(FileDigest::openForReading(nativePath));
    if (!fd)
        return std::nullopt;
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > maxBytes)
        return std::nullopt;
    // Read one byte past the limit, so a file that grew since is still caught.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return std::nullopt;
    bytes.truncate(filled);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace TextFile
