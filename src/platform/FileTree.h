#pragma once

#include "platform/Expected.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QString>

#include <optional>

// Whole-tree file operations that never follow a symbolic link and never overwrite.
// They work relative to open folder descriptors where they can, so a link planted
// while they run is removed or refused, never followed. A failure carries the errno
// value and its German text.
namespace FileTree {

// Moves an entry without ever replacing one that exists (renameat2 with
// RENAME_NOREPLACE). A file system that does not know the flag gets a plain rename
// after an existence check. EXDEV when the two places lie on different mounts.
Expected<void> renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);
Expected<void> renameNoReplace(const QString& from, const QString& to);

// True when anything is at path, a dangling link included (the last name is not
// followed).
bool exists(const QString& path);

// When the entry at path came into being (its birth time); none when the file system
// keeps no birth time or the entry cannot be examined. The last name is not followed.
std::optional<QDateTime> birthTime(const QString& path);

// True when path is a folder or a link to one.
bool isFolder(const QString& path);

// The path with every link and "." or ".." resolved (realpath); empty when any part
// of it is missing or it leads into a loop of links.
QString resolved(const QString& path);

// Where the link at path points, made absolute against the link's folder; nothing
// when path is no link.
std::optional<QString> linkTarget(const QString& path);

// Creates the folder and every missing folder above it (like mkdir -p); a folder
// that exists already, or a link to one, counts as done. ENOTDIR when a file stands
// in the way.
Expected<void> makePath(const QString& path);

// The names in the folder dirFd ("." and ".." left out), read to the end before the
// caller changes anything in it. A read error fails the whole list.
Expected<QByteArrayList> names(int dirFd);

enum class Removal {
    keepPermissions, // like rm -r: a folder without write permission stops the removal
    makeWritable,    // own folders without write permission are opened up first (our own
                     // temporary copies, a Trash the user asked to empty)
};

// Deletes the entry name in the folder dirFd and, for a folder, everything in it.
// Links are removed, not followed. Goes on after a failing entry and returns the
// first error.
Expected<void> removeAt(int dirFd, const char* name, Removal mode = Removal::keepPermissions);

// The same for a path; the folders above the entry are resolved as usual.
Expected<void> remove(const QString& path, Removal mode = Removal::keepPermissions);

} // namespace FileTree
