#pragma once

#include "platform/Expected.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QStringList>

// The tags of a file as the Linux desktops keep them: the extended attribute
// "user.xdg.tags", names separated by commas. A name cannot contain a comma.
namespace TagAttribute {

inline constexpr const char* name = "user.xdg.tags";

// The tag names of path (links are not followed). An item without the attribute has
// no tags; any other failure is an error.
Expected<QStringList> read(const QString& path);

// Same, for an already encoded path.
QStringList readEncoded(const char* path);

// Same, for the entry `entry` of the open folder folderFd, read relative to it (a link's
// own attribute, as above). folderPath, the folder's encoded path, serves only kernels
// that cannot read attributes relative to a folder. Used by listings and walks.
QStringList readAt(int folderFd, const char* entry, QByteArrayView folderPath);

// Writes the names (removes the attribute for an empty list). EINVAL, with nothing
// written, for a name that contains a comma.
Expected<void> write(const QString& path, const QStringList& tags);

// Splits the attribute's raw value into names.
QStringList parse(const QByteArray& raw);

// The names of path as stored, each with its own bytes (also those that are no UTF-8),
// in stored order; empty names left out. Errors as for read().
Expected<QByteArrayList> readStored(const QString& path);

// Writes names given as their stored bytes (removes the attribute for an empty list).
// EINVAL, with nothing written, for a name that contains a comma.
Expected<void> writeStored(const QString& path, const QByteArrayList& names);

} // namespace TagAttribute
