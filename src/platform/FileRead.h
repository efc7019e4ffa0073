#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QByteArray>

// Reading whole files, or their first bytes, through a descriptor: every read that
// the kernel cuts short or interrupts is continued, so a caller sees all the bytes
// there are or the errno that stopped it.
namespace FileRead {

// Reads into data until size bytes are in or the file ends; the count read.
Expected<qint64> fill(int fd, char* data, qint64 size);

// The file's bytes from the current offset to its end, or its first limit bytes
// when a limit is given (limit + 1 shows that a file was longer). Works for files
// that report no size, such as those under /proc.
Expected<QByteArray> all(const UniqueFd& fd, qint64 limit = -1);

} // namespace FileRead
