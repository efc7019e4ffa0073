#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// When a file was last read, as far as this system can tell. Linux keeps the time of
// the last read as the access time; with the usual "relatime" mount option it moves
// at the first read after every change and then about once a day. A read since the
// last change therefore shows as an access time newer than the modification time.
// Volumes mounted with "noatime" (or read-only) keep no such time, and folders do not
// either (their access time moves whenever anyone lists them, this program included):
// there the answer is "unknown", which callers must never read as "never opened".
// The program's own reads of files use O_NOATIME and leave the time alone.
namespace AccessTime {

struct LastRead {
    // The system keeps read times for this item.
    bool known = false;
    // When known: the last read, if there was one since the last change.
    std::optional<QDateTime> date;
};

// Links are not followed. An item that cannot be read gives "unknown".
LastRead lastRead(const QString& path);

// True when the options of a mount say that reads are recorded ("noatime" and "ro"
// mean they are not).
bool recordsReads(const QStringList& mountOptions);

} // namespace AccessTime
