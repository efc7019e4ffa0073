#include "platform/FileWrite.h"

#include <unistd.h>

#include <cerrno>

namespace FileWrite {

Expected<void> all(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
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

} // namespace FileWrite
