#include "platform/TextFile.h"

#include "platform/FileDigest.h"
#include "platform/FileRead.h"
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
    const Expected<QByteArray> bytes = FileRead::all(fd, maxBytes + 1);
    if (!bytes || bytes->size() > maxBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace TextFile
