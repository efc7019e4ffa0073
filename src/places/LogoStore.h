#pragma once

#include <QFuture>
#include <QString>

#include <optional>

// The user's logos: copies of the image files chosen for pins and folder icons, kept
// in the folder "Logos" of the program's data folder, so that a pin no longer depends
// on the file the user picked. Each copy is named by a new UUID in upper case and the
// chosen file's extension as it was ("png" when it had none). Logos are referred to
// by their full path only; the store keeps no list and never deletes one.
namespace LogoStore {

// The logo folder; every call creates it when it is missing (a failure is ignored).
QString folder();

// Lets the user choose an image in the program's chooser, then copies it byte for
// byte into the logo folder, off the main thread. The future delivers the copy's full
// path, or nothing when the user cancelled or the copy failed. Main thread.
QFuture<std::optional<QString>> pick();

// Copies the file at source into the logo folder under a new name; the copy's path.
// Only regular files are copied. Any thread.
std::optional<QString> store(const QString& source);

// The name a copy of a file with this name gets: "<UUID>.<extension>".
QString copyName(const QString& sourceName);

} // namespace LogoStore
