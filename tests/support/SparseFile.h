#pragma once

// Sparse files for the tests of copies: data at a few places, holes between them.
#include "platform/Paths.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SparseFile {

// Makes a file of size bytes that holds each piece's bytes at its offset and holes
// everywhere else; false when it cannot be written.
inline bool make(const QString& path, qint64 size, const QList<QPair<qint64, QByteArray>>& pieces)
{
    const int fd = ::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = ::ftruncate(fd, off_t(size)) == 0;
    for (const auto& [offset, bytes] : pieces)
        written = written && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) == bytes.size();
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    return written;
}

// The bytes the file takes on its volume; -1 when it cannot be looked at.
inline qint64 allocated(const QString& path)
{
    struct stat info {};
    if (::lstat(Paths::encode(path).constData(), &info) != 0)
        return -1;
    return qint64(info.st_blocks) * 512;
}

// A disk image of 48 MiB that holds 1.5 MiB: a start, a stretch in the middle and,
// when dataAtTheEnd, the last bytes; otherwise it ends in a hole.
inline QList<QPair<qint64, QByteArray>> imagePieces(bool dataAtTheEnd)
{
    constexpr qint64 kMiB = 1 << 20;
    QList<QPair<qint64, QByteArray>> pieces{{0, QByteArray(kMiB / 2, 'A')}, {20 * kMiB + 4321, QByteArray(kMiB, 'M')}};
    if (dataAtTheEnd)
        pieces.append({48 * kMiB - 777, QByteArray(777, 'E')});
    return pieces;
}
inline constexpr qint64 kImageSize = qint64(48) << 20;

} // namespace SparseFile
