/*
 * Works out a last read from file times and mount options. lastRead() takes the type and both
 * times from one statx call, has mountOptions() find the mount and recordsReads() judge its
 * options, and only then compares the times. A step that fails returns a default LastRead, whose
 * known is false.
 */
#include "platform/AccessTime.h"

#include "platform/MountTable.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace AccessTime {

namespace {

QDateTime toDateTime(const struct statx_timestamp& time)
{
    return QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}

bool isNewer(const struct statx_timestamp& a, const struct statx_timestamp& b)
{
    // Nanoseconds count only when the seconds are equal; two equal times are not newer, so they
    // yield no read.
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The options of the mount that holds the item: found by the mount id where the kernel
// reports one, else by the longest mount point above the item's real path.
std::optional<QStringList> mountOptions(const QByteArray& nativePath, const struct statx& info)
{
    if (info.stx_mask & STATX_MNT_ID) {
        const QList<MountTable::Mount> mounts = MountTable::now();
        for (const MountTable::Mount& mount : mounts) {
            if (mount.id == info.stx_mnt_id)
                return mount.options;
        }
        // An id missing from the table ends in unknown; the path search below is for a kernel that
        // reports no id.
        return std::nullopt;
    }
    // The parent is resolved, not the item, which may itself be a link. For "/a" the last slash is
    // at 0, and the minimum of 1 keeps "/".
    const QByteArray parent = nativePath.left(std::max<qsizetype>(1, nativePath.lastIndexOf('/')));
    char resolved[PATH_MAX];
    if (!::realpath(parent.constData(), resolved))
        return std::nullopt;
    const std::optional<MountTable::Mount> holder = MountTable::innermost(Paths::decode(resolved));
    return holder ? std::optional(holder->options) : std::nullopt;
}

} // namespace

bool recordsReads(const QStringList& mountOptions)
{
    return !mountOptions.contains(QStringLiteral("noatime")) && !mountOptions.contains(QStringLiteral("ro"));
}

LastRead lastRead(const QString& path)
{
    const QByteArray native = Paths::encode(path);
    struct statx info {};
    const unsigned mask = STATX_TYPE | STATX_ATIME | STATX_MTIME | STATX_MNT_ID;
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &info) != 0)
        return {};
    if (!(info.stx_mask & STATX_TYPE) || !(info.stx_mask & STATX_ATIME) || !(info.stx_mask & STATX_MTIME)
        || S_ISDIR(info.stx_mode))
        return {};
    const std::optional<QStringList> options = mountOptions(native, info);
    if (!options || !recordsReads(*options))
        return {};
    LastRead answer;
    answer.known = true;
    // known is already true, so an access time that is not newer gives a known answer without a
    // date.
    if (isNewer(info.stx_atime, info.stx_mtime))
        answer.date = toDateTime(info.stx_atime);
    return answer;
}

} // namespace AccessTime
