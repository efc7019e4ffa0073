#pragma once

#include "core/FileItem.h"

#include <QList>
#include <QString>
#include <QStringList>

// Tidying a folder: its loose files move into subfolders by category or by month
// ("yyyy-MM"), never over another file. The folder's own icon stays, and nothing
// inside a Trash is moved, since a Trash keeps its items and their records side by
// side by name. Works on the folder's listing as the pane holds it.
namespace FolderTidy {

enum class Mode { byType, byDate };

// The category of a file by its extension: "Bilder", "Videos", "Musik", "Archive",
// "Dokumente", "Programme" or "Sonstiges". Any thread.
QString category(const QString& url);

// The loose files of the folder's listing that tidying moves: everything that is no
// folder, but never the folder's own icon (".directory" and the picture it names in
// the folder), and nothing at all inside a Trash.
QList<FileItem> looseFiles(const QList<FileItem>& listing, const QString& folder);

// The subfolder (its name) tidying moves the file into.
QString subfolderName(const FileItem& item, Mode mode);

// One line per subfolder that tidying the files would fill, ordered by code point:
// "Bilder: 2 Datei(en)".
QString preview(const QList<FileItem>& files, Mode mode);

// Moves the files into subfolders of folder; one line per file that could not be
// moved ("<name>: <reason>").
QStringList run(const QList<FileItem>& files, const QString& folder, Mode mode);

} // namespace FolderTidy
