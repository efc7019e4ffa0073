#pragma once

#include "platform/Expected.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Installed applications, found by the id of their desktop entry
// ("org.example.Viewer.desktop") in the XDG applications folders, and started from
// the entry's Exec line: the program and its arguments as a list, never through a
// shell, without files (the entry's file placeholders are left out).
namespace DesktopApps {

// The path of the installed entry with that id (an entry in a subfolder of an
// applications folder has the subfolder in its id: "kde-viewer.desktop" for
// "kde/viewer.desktop"); the first folder holding the id decides. Empty when none is installed, when
// the entry is hidden, is no application, or names a TryExec program that is missing.
QString find(const QString& desktopId);

// The program and arguments of an entry's Exec value after the quoting rules of
// desktop entries, with the field codes (%f, %U, %i …) dropped and "%%" read as "%";
// empty when the value is empty or its quotes do not close.
QStringList execArguments(const QString& exec);
// The same with the file's absolute path for %f, %F, %u and %U, always as the exact
// text of the argument (never split, never read by a shell); an Exec line without
// such a code gets the path as its last argument.
QStringList execArguments(const QString& exec, const QString& file);

// An installed application as "Öffnen mit" offers it.
struct Application {
    QString id;        // the desktop entry's id ("org.example.Viewer.desktop")
    QString name;      // Name[de] or Name
    QString entryPath; // the entry file
    friend bool operator==(const Application&, const Application&) = default;
};

// The applications for a MIME type and then for its parent types, by the freedesktop
// MIME-applications rules, first the one defaultFor() names (what opening the file
// starts), then the rest: the defaults and added associations of the mimeapps.list
// files in the XDG config and data folders (in each folder the lists of the desktops
// named in XDG_CURRENT_DESKTOP before the general one), then the installed entries
// naming the type, folder by folder, in the order of each folder's mimeinfo.cache (those
// it does not list yet after them, by id), less the removed associations; a type named by one of its
// aliases counts as the type itself; hidden entries and those whose TryExec program is
// missing left out; each application once; at most `limit`. The installed entries are
// read into an index once and again when an applications folder or a mimeapps.list
// changes. Main thread.
QList<Application> forMimeType(const QString& mimeType, int limit = 15);
// The application that opens files of that type, as the desktop's own opener (gio
// open) chooses it, and so the first that forMimeType() offers: for the type and then
// for each parent type in turn, the first installed entry of the "Default Applications"
// of the highest-ranked mimeapps.list naming one, else the first application named for
// that type. A type's own program thus comes before the default of a type it derives
// from (a camera's raw format before TIFF). None when no program opens it.
std::optional<Application> defaultFor(const QString& mimeType);
// The type of the file at that path as the shared MIME database tells it by name and
// content; an empty file that no name rule claims is "text/plain".
QString mimeTypeOfFile(const QString& path);
// The type by the file's name alone: nothing is read, so it may be asked of a file on
// a volume that may not answer. A name no rule claims is "application/octet-stream".
QString mimeTypeOfName(const QString& path);
// The applications for the type of the file at that path.
QList<Application> forFile(const QString& path, int limit = 15);

// Starts the application of that entry, detached, with the file: inside
// "x-terminal-emulator -e" for an entry with Terminal=true.
Expected<void> openWith(const QString& entryPath, const QString& file);

// Starts the application of the entry at that path, detached. False when the entry
// cannot be read, has no usable Exec line, or the program cannot be started.
bool launch(const QString& entryPath);
// The same, with the German reason when the program does not start.
Expected<void> start(const QString& entryPath);

} // namespace DesktopApps
