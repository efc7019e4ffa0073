#pragma once

#include "platform/Expected.h"

#include <QString>

// A folder of the user's own for files the program writes for a moment (a copy to
// open in another program): made with the rights 0700, and refused when something
// else already lies at its place: a link, a file, or a folder of another user. So
// nobody can plant a link there that makes the program write or remove elsewhere.
namespace PrivateFolder {

// The folder with this name inside parent (made with its parents when missing), or
// the German reason why it cannot be used.
Expected<QString> ensure(const QString& parent, const QString& name);

// The same below the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), which
// only its owner may enter.
Expected<QString> inCache(const QString& name);

// Removes the entry called name inside folder when it is a plain file or a link
// (the link itself, never what it points to); folders and other kinds stay. A name
// that is not one file name ("", ".", "..", with "/") is refused.
Expected<void> removeFile(const QString& folder, const QString& name);

} // namespace PrivateFolder
