#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// The user's standard folders. In the demo edition all of them except the
// applications folder lie in the demo persona's home folder. The home folder is
// worked out once, on first use; the others are derived from it on every access.
namespace KnownFolders {

// The home folder. In the demo edition the persona's (demoHome()), which is made on
// first use with its standard folders where they are missing.
QString home();

// Where the demo persona's home lies: the edition's demo root where this user may
// have it (the folder exists and is writable, or it can be made inside the shared
// folder above it, "/home/Shared", that the system provides), else the same folders
// below the user's own home ("~/Kelvora Demo/Talvi"). The shared folder itself is
// never made: it belongs to the system.
QString demoHome();
// The same rule for a given demo root and user home, for tests.
QString demoHomeFor(const QString& demoRoot, const QString& userHome);
QString desktop();
QString documents();
// The user's own Documents folder as the desktop names it, also in the demo edition
// (whose documents() lies in the sample home); the real home folder when there is none.
QString userDocuments();
QString downloads();
QString pictures();
// The folder of the program's photo library, "Fotos-Mediathek" in pictures(). It
// belongs to the library: walks over the user's files (the agent's passes, the tag
// search) leave it out, as they leave out the packages of other systems.
QString photoLibrary();
// True when path is that folder. Cheap for any other name; callable from any thread.
bool isPhotoLibrary(const QString& path);
QString music();
QString movies();
// Desktop entries of the installed programs; the same in every edition.
QString applications();
// The folder "iCloud Drive" in the home folder; a folder like any other that may be missing.
QString iCloud();
// The files folder of the user's freedesktop Trash.
QString trash();
// True when the folder is trash(), also reached another way (through a link or another
// mount of the home). Folders other than trash() as written are looked at on the disk:
// ask where the folder is read anyway, never on the window's thread for a folder that
// may hang.
bool isTrash(const QString& folder);
QString eigeneDateien();

// Every folder the user's user-dirs.dirs names ($XDG_CONFIG_HOME/user-dirs.dirs):
// all its XDG_*_DIR entries, templates and public share included, whatever their
// names and language, in file order; none without the file. The file is read at
// each call (it is small and lies in the configuration folder): the desktop's own
// tool may have renamed the folders meanwhile.
QStringList userDirs();
// The folders named in a user-dirs.dirs text, "$HOME" standing for home: each value
// in double quotes (with backslash escapes) or bare, beginning with "$HOME" or "/";
// comments, other lines and other values are passed over.
QStringList userDirsIn(const QByteArray& text, const QString& home);

// A standard user folder. Normal editions ask the XDG user directories (home when
// there is none); the demo edition uses a fixed German name inside its home, and
// home itself for any other location.
QString dir(QStandardPaths::StandardLocation location);

// The title of a folder for pane titles and lists: "iCloud Drive" and "Papierkorb"
// for those two folders (compared after standardising both sides), else the name.
QString title(const QString& path);

} // namespace KnownFolders
