/*
 * Puts bytes on disk through descriptors, in three layers that each build on the one before. The
 * lowest loops over write(), the middle one fills and closes a fresh temporary file, and the top
 * one renames that file over the target. Errors travel up as errno values, and the upper two
 * layers unlink the temporary file when a step fails.
 */
#include "platform/FileWrite.h"

#include "platform/UniqueFd.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace FileWrite {

Expected<void> all(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // A short write moves the start: if 4 of 10 bytes are taken, the next call offers the 6
        // from data + 4.
        const ssize_t written = ::write(fd, data + done, size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Error::system(errno);
        // Nothing written without an error: the device takes no more.
        if (written == 0)
            return Error::system(EIO);
        done += written;
    }
    return {};
}

Expected<QByteArray> beside(int dirFd, const QByteArray& name, const QByteArray& bytes, mode_t mode, ModeIs modeIs)
{
    // "notes.txt" gives ".notes.txt.<random>.tmp"; a name already starting with a dot gets no
    // second one.
    const QByteArray hidden = name.startsWith('.') ? name : '.' + name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary =
            hidden + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        int opened;
        do {
            opened = ::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        } while (opened < 0 && errno == EINTR);
        UniqueFd fd(opened);
        if (!fd) {
            // O_EXCL refuses a name already in use, so another random one is tried, up to 100 in
            // all.
            if (errno == EEXIST)
                continue;
            return Error::system(errno);
        }
        Expected<void> written = all(fd.get(), bytes);
        if (written && ::fsync(fd.get()) != 0)
            written = Error::system(errno);
        // openat() has taken the umask off: 0666 under umask 022 became 0644, and fchmod()
        // restores 0666.
        if (written && modeIs == ModeIs::exact && ::fchmod(fd.get(), mode) != 0)
            written = Error::system(errno);
        // Some file systems report a failed write only when the file is closed.
        if (const int closed = fd.close(); written && closed != 0)
            written = Error::system(closed);
        if (!written) {
            ::unlinkat(dirFd, temporary.constData(), 0);
            return written.error();
        }
        return temporary;
    }
    return Error::system(EEXIST);
}

Expected<void> replace(int dirFd, const QByteArray& name, const QByteArray& bytes, mode_t mode, ModeIs modeIs)
{
    const Expected<QByteArray> temporary = beside(dirFd, name, bytes, mode, modeIs);
    if (!temporary)
        return temporary.error();
    if (::renameat(dirFd, temporary->constData(), dirFd, name.constData()) != 0) {
        // Kept first, because unlinkat() may overwrite errno.
        const int error = errno;
        ::unlinkat(dirFd, temporary->constData(), 0);
        return Error::system(error);
    }
    return {};
}

} // namespace FileWrite
