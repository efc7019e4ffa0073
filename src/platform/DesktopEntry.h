#pragma once

#include <QHash>
#include <QString>

#include <optional>

// A desktop entry (a ".desktop" file) of a program, as a file list shows it: under the
// program's German name, with its icon and the kind "Programm", the way the
// applications folder and the desktop's launchers look on the desktops. Only entries
// of type Application count that the user may start: those in an applications folder,
// and elsewhere (a launcher on the desktop) those marked executable, as the desktops
// demand before they run one; every other file keeps its file name, so a launcher
// that merely arrived (a download) cannot pass for another file. Reads small files
// only; any thread.
struct DesktopEntry {
    QString name; // Name[de_DE], Name[de] or Name
    QString icon; // a theme icon name or an absolute picture path; may be empty

    // The entry at path when it is a program's entry that may be started (above);
    // nothing for any other file.
    static std::optional<DesktopEntry> program(const QString& path);

    // True when the path names a ".desktop" file in an applications folder.
    static bool isInApplicationsFolder(const QString& path);
    // True when the path names a ".desktop" file that may be started: in an
    // applications folder, a regular file marked executable for this user, or a link
    // to an entry in an applications folder.
    static bool isTrusted(const QString& path);

    // What a file list shows as the entry's kind.
    static QString kind();

    // The keys of the file's [Desktop Entry] group with their values unescaped
    // (\s, \n, \t, \r, \\), localised ones under their full key ("Name[de]"); the
    // first value of a key counts. Empty when the file cannot be read.
    static QHash<QString, QString> keys(const QString& path);
};
