#pragma once

#include <QHash>
#include <QString>

#include <optional>

// A desktop entry (a ".desktop" file) of an installed program, as a file list shows
// it: under the program's German name, with its icon and the kind "Programm", the
// way the applications folder looks on the desktops. Only entries of type
// Application in an applications folder count; every other file keeps its file
// name. Reads small files only; any thread.
struct DesktopEntry {
    QString name; // Name[de_DE], Name[de] or Name
    QString icon; // a theme icon name or an absolute picture path; may be empty

    // The entry at path when it is a program's entry in an applications folder
    // (an XDG "applications" folder or below); nothing for any other file.
    static std::optional<DesktopEntry> program(const QString& path);

    // True when the path names a ".desktop" file in an applications folder.
    static bool isInApplicationsFolder(const QString& path);

    // What a file list shows as the entry's kind.
    static QString kind();

    // The keys of the file's [Desktop Entry] group with their values unescaped
    // (\s, \n, \t, \r, \\), localised ones under their full key ("Name[de]"); the
    // first value of a key counts. Empty when the file cannot be read.
    static QHash<QString, QString> keys(const QString& path);
};
