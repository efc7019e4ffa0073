#pragma once

#include <QIcon>
#include <QString>

#include <functional>

// The icons the sheets of this area show for files and folders. The application
// installs the program's icon store as the source; without one, the icon theme's
// folder picture or the picture for the file's type is used. Main thread only.
namespace EntryIcons {

using Source = std::function<QIcon(const QString& url, bool isFolder)>;

// Replaces the source; an empty function restores the theme's pictures.
void setSource(Source source);

QIcon icon(const QString& url, bool isFolder);

} // namespace EntryIcons
