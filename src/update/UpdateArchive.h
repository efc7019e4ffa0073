#pragma once

#include "platform/Expected.h"
#include "update/UpdateLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// The ZIP archive of an update, written and read with libarchive (in the update module,
// see UpdateLibrary). An update holds one program folder under the program's name.
// Unpacking takes nothing on trust: every name must stay inside the target folder (no
// absolute names, no ".."), links must point inside it and lead there by their own
// text, through no other link, and only files, folders and links are written, never
// devices, pipes or hard links, with their permissions but neither owner nor set-id
// bits. It stops at the ceilings of UpdateLimits on what the files hold together and
// on the count of entries, and before the volume is full.
namespace UpdateArchive {

// One entry to write: its name inside the archive, its type and permission bits and,
// for a file, its contents (from source when given, else data); for a link, data is
// its target.
struct Entry {
    QByteArray path;
    mode_t mode = 0;
    QByteArray data;
    QString source;
};

// Writes the entries, in their order, into a new ZIP archive.
Expected<void> write(const QString& zip, const QList<Entry>& entries);

// The entries of the whole folder as the folder top: every file, folder and link, the
// signature folder included, each folder before what it holds. Fails on anything else.
Expected<QList<Entry>> entries(const QString& folder, const QString& top);

// Writes the entries of the folder into a new ZIP archive.
Expected<void> pack(const QString& folder, const QString& top, const QString& zip);

// Unpacks the archive into the folder into (which exists and is empty), within the
// limits given. Fails with a reason for the log on the first entry it refuses or cannot
// write, with EFBIG as its code at a ceiling and ENOSPC before the volume would be full;
// what was written until then stays for the caller to remove.
Expected<void> unpack(const QString& zip, const QString& into, const UpdateLimits::Limits& limits);

} // namespace UpdateArchive
