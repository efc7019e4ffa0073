#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <functional>
#include <memory>

// Reading files for their content. Every reader of the program opens through
// openRegular(), which takes regular files only and never waits while opening: a pipe
// named like a photo, a device or a socket is refused at once instead of blocking the
// reader for ever. Every read that the kernel cuts short or interrupts is continued,
// so a caller sees all the bytes there are or the errno that stopped it.
namespace FileRead {

// Whether the last name of a path may be a link (followed to a regular file) or not.
enum class Links { follow, refuse };

// The errno for an entry that is neither a regular file nor a folder: a pipe, a
// device, a socket.
inline constexpr int kNotRegular = ENXIO;

// Opens a regular file to read it, with O_NOATIME where the ownership permits, so
// that our own reads do not make a file look used. A folder fails with EISDIR, a
// pipe, device or socket with kNotRegular, a link with Links::refuse with ELOOP; the
// open itself never blocks (O_NONBLOCK until the type is known, then cleared). The
// descriptor, or -1 with errno set.
int openRegular(const QByteArray& nativePath, Links links = Links::follow);
// The same for a name in the folder dirFd.
int openRegularAt(int dirFd, const char* name, Links links = Links::follow);

// Reads into data until size bytes are in or the file ends; the count read.
Expected<qint64> fill(int fd, char* data, qint64 size);

// The file's bytes from the current offset to its end, or its first limit bytes
// when a limit is given (limit + 1 shows that a file was longer). Works for files
// that report no size, such as those under /proc.
Expected<QByteArray> all(const UniqueFd& fd, qint64 limit = -1);

// Whether the regular files at a and b (opened by openRegular(), links followed) hold
// the same bytes; the errno of the first that cannot be opened or read.
Expected<bool> sameBytes(const QString& a, const QString& b);
// The same for two files open for reading, each read from where it stands. stop, when
// given, is asked before each chunk: once it says so, the comparison ends with
// ECANCELED. progress, when given, is told the bytes compared so far after each chunk
// that matched.
Expected<bool> sameBytes(int a, int b, const std::function<bool()>& stop = {},
                         const std::function<void(qint64 compared)>& progress = {});

// The regular file at path (its name through the codec, opened by openRegular())
// open for reading as a QFile that owns the descriptor: for Qt's readers of images,
// PDF, media and text, which cannot be handed a name that is not UTF-8 and would wait
// on a pipe. Nothing when it cannot be opened.
std::unique_ptr<QFile> device(const QString& path);

} // namespace FileRead
