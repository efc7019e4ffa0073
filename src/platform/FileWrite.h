#pragma once

#include "platform/Expected.h"

#include <QByteArray>

// Writing through a descriptor: every write that the kernel cuts short or interrupts
// is continued, so a caller learns that all bytes are written or the errno that
// stopped them.
namespace FileWrite {

// Writes the size bytes at data from the descriptor's offset on.
Expected<void> all(int fd, const char* data, qint64 size);
inline Expected<void> all(int fd, const QByteArray& data)
{
    return all(fd, data.constData(), data.size());
}

} // namespace FileWrite
