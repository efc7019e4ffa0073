#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole small text files, read the way the cleanup agent reads scripts and notes:
// without touching their access time, so reading a file does not make it look used.
namespace TextFile {

// The text of a regular file of at most maxBytes bytes, when it is valid UTF-8. A link
// is followed, but only to a regular file; pipes and devices are never opened.
// Nothing when the file cannot be read, is larger, or is not UTF-8.
std::optional<QString> readUtf8(const QByteArray& nativePath, qint64 maxBytes);

} // namespace TextFile
