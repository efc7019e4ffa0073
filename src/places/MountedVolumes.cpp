/*
 * Turns the mount table into a list of volumes without duplicates. list() gathers the live inputs
 * and hands them to fromMounts(), which takes the table, the user and the share lister as
 * arguments and so works on any given table.
 */
#include "places/MountedVolumes.h"

#include "core/Volumes.h"
#include "platform/Paths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace MountedVolumes {

QString loginName()
{
    if (const passwd* entry = ::getpwuid(::getuid()))
        return Paths::decode(entry->pw_name);
    return qEnvironmentVariable("USER");
}

namespace {

// A mount point directly inside one of the folders where volumes are mounted.
bool isVolumeFolder(const QString& path, const QString& user)
{
    QStringList parents = {QStringLiteral("/media"), QStringLiteral("/mnt")};
    // With an empty name the paths would end in a bare slash and match no parent, so they are left
    // out.
    if (!user.isEmpty()) {
        parents.append(QStringLiteral("/media/") + user);
        parents.append(QStringLiteral("/run/media/") + user);
    }
    // For the user "anna", "/media/anna/Stick" counts because its parent is "/media/anna".
    // "/media/anna" itself does not, although its parent is "/media": it only holds mount points.
    return parents.contains(Paths::parent(path)) && !parents.contains(path);
}

bool isHidden(const QString& path)
{
    return Paths::fileName(path).startsWith(u'.');
}

// A gvfs FUSE folder, this session's or any other's.
bool isGvfsType(const MountTable::Mount& mount)
{
    return mount.type == u"fuse.gvfsd-fuse";
}

} // namespace

QStringList fromMounts(const QList<MountTable::Mount>& mounts, const QString& user, const QString& gvfsFolder,
                       const std::function<QStringList(const QString&)>& shares)
{
    QStringList volumes;
    const auto add = [&](const QString& path) {
        if (!isHidden(path) && !volumes.contains(path))
            volumes.append(path);
    };
    for (const MountTable::Mount& mount : mounts) {
        // This test comes first, so the gvfs type must not count as virtual, or its shares would
        // never be listed.
        if (MountTable::isVirtualType(mount.type))
            continue;
        if (mount.path == u"/" || isVolumeFolder(mount.path, user))
            add(mount.path);
        else if (isGvfsType(mount) && mount.path == gvfsFolder && shares)
            for (const QString& share : shares(mount.path))
                add(Paths::appending(mount.path, share));
    }
    return volumes;
}

bool isGvfsMount(const MountTable::Mount& mount)
{
    return isGvfsType(mount) && mount.path == Volumes::gvfsFolder();
}

QStringList gvfsShares(const QString& gvfsMount)
{
    return QDir(gvfsMount).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QStringList list()
{
    return fromMounts(MountTable::read(Volumes::mountTableFile()), loginName(), Volumes::gvfsFolder(), &gvfsShares);
}

} // namespace MountedVolumes
