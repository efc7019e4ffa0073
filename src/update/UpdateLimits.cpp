/*
 * Keeps the limits in force behind one lock and measures free space against their reserve. Limits
 * are handed out as copies, so set() does not change those a caller already holds.
 */
#include "update/UpdateLimits.h"

#include <QMutex>

#include <sys/statvfs.h>

#include <cerrno>

namespace UpdateLimits {

namespace {

struct Held {
    QMutex lock;
    Limits limits;
};

Held& held()
{
    static Held instance;
    return instance;
}

} // namespace

Limits current()
{
    Held& state = held();
    QMutexLocker locker(&state.lock);
    return state.limits;
}

Limits set(const Limits& limits)
{
    Held& state = held();
    QMutexLocker locker(&state.lock);
    const Limits previous = state.limits;
    state.limits = limits;
    return previous;
}

std::optional<qint64> freeBytes(int fd)
{
    struct statvfs info {};
    int result;
    do {
        result = ::fstatvfs(fd, &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::nullopt;
    // Both factors are widened before multiplying: 1000 blocks of 4096 bytes give 4,096,000.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool fits(int fd, qint64 more)
{
    return fits(fd, more, current().reserveBytes);
}

bool fits(int fd, qint64 more, qint64 reserve)
{
    const std::optional<qint64> available = freeBytes(fd);
    // Exactly the reserve may remain: with 100 MiB free and 64 reserved, 36 MiB fit, one byte more
    // does not.
    return !available || *available - more >= reserve;
}

} // namespace UpdateLimits
