#pragma once

#include "platform/Clock.h"

#include <QDateTime>

#include <optional>

// How much one file or folder is in use, as the folder analysis judges it.
struct ItemUsage {
    // Whole days since the newest known use or change; 9999 when nothing is known.
    qint64 days = 9999;
    // The system keeps read times for the item and it has not been read since its last
    // change. False when the system cannot tell (folders, volumes without read times).
    bool neverOpened = false;
    // A file's own size, for a folder the total of the files inside it.
    qint64 size = 0;
    bool isDir = false;

    friend bool operator==(const ItemUsage&, const ItemUsage&) = default;
};

// What a folder holds, counted over all its levels.
struct FolderSummary {
    qint64 size = 0;
    qint64 files = 0;
    // The latest modification among the counted files; the distant past without any.
    QDateTime newest = Clock::distantPast();
    // Whether a hidden folder lies anywhere in it (the mark another program may keep
    // in a folder it synchronises).
    bool holdsHiddenFolder = false;
};

// How much a file or folder is in use: the last read the system knows of, the newest
// change, and what a folder holds. Only reads; no file is changed, and the access
// times the last read is taken from are not touched by these reads. Any thread.
namespace UsageFacts {

// When the item was last read since its last change, where the system knows it.
std::optional<QDateTime> lastOpened(const QString& path);

// Days since the newest known use or change, whether it was never opened, its size
// (a folder's: the files inside) and whether it is a folder. Nothing is changed.
ItemUsage usage(const QString& path);
ItemUsage usage(const QString& path, const QDateTime& now);

// Size, number and newest change of the regular files at every level of a folder,
// hidden ones included, without the desktop's folder files; and whether a hidden
// folder lies in it.
FolderSummary folderInfo(const QString& folder);

} // namespace UsageFacts
