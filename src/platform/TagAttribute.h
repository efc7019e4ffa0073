#pragma once

#include "platform/Expected.h"

#include <QByteArrayList>
#include <QStringList>

// The tags of a file as the Linux desktops keep them: the extended attribute
// "user.xdg.tags", names separated by commas. A name cannot contain a comma.
namespace TagAttribute {

inline constexpr const char* name = "user.xdg.tags";

// The tag names of path (links are not followed). An item without the attribute has
// no tags; any other failure is an error.
Expected<QStringList> read(const QString& path);

// Same, for an already encoded path; used by listings.
QStringList readEncoded(const char* path);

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
