#pragma once

#include "platform/MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The volumes a browser window lists in its sidebar: the startup volume "/" and the
// volumes mounted where the desktop puts removable and network volumes ("/media",
// "/media/<user>", "/run/media/<user>", "/mnt") and the shares of the desktop's
// gvfs folder (this user's: other sessions' gvfs folders hold none of this user's
// shares). Names starting with "." are hidden volumes and left out. The order is
// the mount table's.
namespace MountedVolumes {

// The user's login name (the user database's, else $USER).
QString loginName();

// Reads the mount table now (the one Volumes reads) and lists the gvfs folders in it:
// that waits as long as a gvfs share does, so never on the window's thread.
QStringList list();

// True for the mount point of this user's gvfs FUSE folder (Volumes::gvfsFolder), which
// holds the desktop's shares.
bool isGvfsMount(const MountTable::Mount& mount);
// The visible entries of a gvfs folder: the shares it holds. May wait on a share.
QStringList gvfsShares(const QString& gvfsMount);

// The same from a given table; `user` is the login name, `gvfsFolder` this user's gvfs
// folder and `shares` lists the visible entries of that folder.
QStringList fromMounts(const QList<MountTable::Mount>& mounts, const QString& user, const QString& gvfsFolder,
                       const std::function<QStringList(const QString& gvfsMount)>& shares);

} // namespace MountedVolumes
