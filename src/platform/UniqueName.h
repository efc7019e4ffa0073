#pragma once

#include "platform/Expected.h"

#include <QString>

#include <functional>

// The one collision rule of the program for placing a new item beside existing ones:
// the wanted name when it is free, else the base name, a blank, a number from 2 in
// parentheses and the extension ("Bericht (3).pdf", "archiv.tar (2).gz"; the form
// itself is Paths::numbered). Folders follow the same rule. A numbered name that would
// pass the file system's 255 bytes is made from a shortened base (Paths::fitName). The search gives up after
// a bound, so a file system that reports every name as taken ends in an error
// instead of an endless loop.
namespace UniqueName {

// How many numbered names are tried before giving up.
inline constexpr int kLimit = 10000;

// True when anything, even a dangling symbolic link, exists at the path, or when the
// path cannot be checked for another reason than its absence.
bool isTaken(const QString& path);

// A free path for name in folder. Reads no state of any model; callable from any thread.
Expected<QString> uniqueURL(const QString& name, const QString& folder);

// The same with the test for a taken path given, so a caller can also count names it
// has already handed out.
Expected<QString> uniqueURL(const QString& name, const QString& folder,
                            const std::function<bool(const QString&)>& taken);

// Moves the item at from into folder under the first free name for name, never
// replacing anything there (FileTree::renameNoReplace): a name taken between the look
// and the move makes it take the next. The path it got, or why it was not moved
// (EXDEV across volumes …), in which case it is still at from.
Expected<QString> place(const QString& from, const QString& name, const QString& folder);

} // namespace UniqueName
