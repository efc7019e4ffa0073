#pragma once

#include "core/Volumes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QString>

namespace TestSupport {

// Has the mount table hold "/" of a local disk and the given line from now on.
// Volumes::setMountTableFile({}) gives the machine's own table back.
inline void mountTableWith(const QString& line)
{
    const QString table = makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
    writeFile(table, QString(QStringLiteral("28 1 254:1 / / rw - ext4 /dev/vda1 rw\n") + line + QLatin1Char('\n')).toUtf8());
    Volumes::setMountTableFile(table);
}

// Has the mount table name folder a share on a server (cifs) from now on: a folder
// of the test home that answers and can be written, which the program treats as a
// share.
inline void mountAsShare(const QString& folder)
{
    mountTableWith(QStringLiteral("40 28 0:50 / %1 rw - cifs //nas/Fotos rw").arg(folder));
}

// The mount table's line of a gvfs FUSE folder at folder.
inline QString gvfsMountLine(const QString& folder, int id = 41)
{
    return QStringLiteral("%1 28 0:%1 / %2 rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw").arg(id).arg(folder);
}

// This user's gvfs folder (Volumes::gvfsFolder(), in the test home's runtime folder),
// made where missing: where a fixture is mounted to stand for gvfs's own FUSE folder.
inline QString userGvfsFolder()
{
    const QString folder = Volumes::gvfsFolder();
    QDir().mkpath(folder);
    return folder;
}

// Has the mount table name folder a gvfs FUSE folder from now on: at userGvfsFolder(),
// the folders in it are the shares the desktop mounted for this user.
inline void mountAsGvfsFolder(const QString& folder)
{
    mountTableWith(gvfsMountLine(folder));
}

} // namespace TestSupport
