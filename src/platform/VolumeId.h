#pragma once

#include <QString>

#include <optional>

// The identity of the volume that holds a path. It is the mount id from statx: bind
// mounts share a device number but refuse a rename across them, so the mount is what
// decides whether a move can be a rename.
namespace VolumeId {

// The volume of the item at path (a link itself unless followLink is set): the mount
// id where the kernel reports it, else a value derived from the device number that
// never equals a mount id. Nothing when the path cannot be read.
std::optional<quint64> of(const QString& path, bool followLink = false);

// True when item (a link itself) lies on the volume of folder (a link to a folder is
// followed), so that moving item into folder can be a rename; false when either
// cannot be read.
bool same(const QString& item, const QString& folder);

// The mount point of the file system that holds the folder (its real path is used),
// found by walking up until the volume changes. Empty when the folder cannot be read.
QString topDir(const QString& folder);

} // namespace VolumeId
