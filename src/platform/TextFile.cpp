#include "platform/TextFile.h"

#include "platform/FileRead.h"
#include "platform/UniqueFd.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace TextFile {

std::optional<QString> readUtf8(const QByteArray& nativePath, qint64 maxBytes)
{
    // Regular files only: a pipe or a device would block or never end.
    UniqueFd fd(FileRead::openRegular(nativePath));
    if (!fd)
        return std::nullopt;
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0 || facts.st_size > maxBytes)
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
