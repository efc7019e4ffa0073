/*
 * Asks the kernel through statx for one number per path and compares these: same() for two paths,
 * topDir() for a folder and its parents in turn.
 */
#include "platform/VolumeId.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>

namespace VolumeId {

std::optional<quint64> of(const QString& path, bool followLink)
{
    struct statx info {};
    const int flags = AT_NO_AUTOMOUNT | (followLink ? 0 : AT_SYMLINK_NOFOLLOW);
    if (statx(AT_FDCWD, Paths::encode(path).constData(), flags, STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    if (info.stx_mask & STATX_MNT_ID)
        return info.stx_mnt_id;
    // Kernels before 5.8: the device number, marked so it can never equal a mount id.
    return (quint64(1) << 63) | makedev(info.stx_dev_major, info.stx_dev_minor);
}

bool same(const QString& item, const QString& folder)
{
    const auto first = of(item);
    const auto second = of(folder, true);
    // Both need a value first, as two empty optionals would compare equal.
    return first && second && *first == *second;
}

QString topDir(const QString& folder)
{
    QString path = FileTree::resolved(folder);
    if (path.isEmpty())
        return {};
    const auto id = of(path, true);
    if (!id)
        return {};
    while (path != u"/") {
        const QString up = Paths::parent(path);
        // An unreadable parent gives no value, which differs from id too and ends the walk. With a
        // volume mounted at /mnt/usb, /mnt/usb/a climbs to /mnt/usb and stops, since /mnt has
        // another id.
        if (of(up, true) != id)
            break;
        path = up;
    }
    return path;
}

} // namespace VolumeId
