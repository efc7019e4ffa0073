#pragma once

#include "platform/Clock.h"

#include <QDateTime>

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
};
