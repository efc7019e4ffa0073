#pragma once

#include "platform/Expected.h"

#include <QByteArray>

#include <sys/types.h>

// Writing through a descriptor: every write that the kernel cuts short or interrupts
// is continued, so a caller learns that all bytes are written or the errno that
// stopped them. And replacing a file whole: the new bytes go to a hidden file beside
// it, reach the disk, and then take its name, so a reader sees the old file or the
// whole new one.
namespace FileWrite {

// Writes the size bytes at data from the descriptor's offset on.
Expected<void> all(int fd, const char* data, qint64 size);
inline Expected<void> all(int fd, const QByteArray& data)
{
    return all(fd, data.constData(), data.size());
}

// How the mode given for a new file applies: less the umask, as open() applies it, or
// exactly as given.
enum class ModeIs { lessUmask, exact };

// Writes bytes to a new hidden file beside name in the folder dirFd (never through a
// link), flushed to the disk and closed, and returns its name; the caller renames it
// into place. On failure nothing of it is left.
Expected<QByteArray> beside(int dirFd, const QByteArray& name, const QByteArray& bytes, mode_t mode, ModeIs modeIs);

// Replaces name in the folder dirFd by a file holding bytes, written beside it and then
// renamed over it.
Expected<void> replace(int dirFd, const QByteArray& name, const QByteArray& bytes, mode_t mode, ModeIs modeIs);

} // namespace FileWrite
