/*
 * Asks the kernel for the free bytes and id of a folder's volume, and signals complete readings
 * through one shared object.
 */
#include "core/FreeSpace.h"

#include "platform/Paths.h"

#include <cerrno>
#include <sys/statvfs.h>

FreeSpace::Reading FreeSpace::read(const QString& folder)
{
    struct statvfs info {};
    int result = 0;
    // A call interrupted by a signal is repeated; other errors end the loop.
    do {
        result = ::statvfs(Paths::encode(folder).constData(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return {};
    Reading reading;
    reading.bytes = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    if (info.f_fsid != 0)
        reading.volume = static_cast<quint64>(info.f_fsid);
    return reading;
}

FreeSpace& FreeSpace::shared()
{
    // Never deleted, so it outlives static destruction at exit.
    static FreeSpace* space = new FreeSpace;
    return *space;
}

void FreeSpace::report(const Reading& reading)
{
    if (reading.bytes && reading.volume)
        Q_EMIT reported(*reading.volume, *reading.bytes);
}
