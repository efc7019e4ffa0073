#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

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

// The file at path (its name through the codec, read with O_NOATIME where permitted)
// open for reading as a QFile that owns the descriptor: for Qt's readers of images,
// PDF and media, which cannot be handed a name that is not UTF-8. Nothing when it
// cannot be opened.
std::unique_ptr<QFile> device(const QString& path);

} // namespace FileRead
