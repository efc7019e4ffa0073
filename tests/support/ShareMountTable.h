#pragma once

#include "core/Volumes.h"
#include "support/TestSupport.h"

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

// Has the mount table name folder gvfs's own FUSE folder from now on: the folders in
// it are the shares the desktop mounted.
inline void mountAsGvfsFolder(const QString& folder)
{
    mountTableWith(QStringLiteral("41 28 0:51 / %1 rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw").arg(folder));
}

} // namespace TestSupport
