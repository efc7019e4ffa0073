#include "core/KnownFolders.h"

#include "core/Edition.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace KnownFolders {

namespace {

// The demo home's standard folders, as dir() names them.
constexpr QStandardPaths::StandardLocation demoLocations[] = {
    QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
    QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation,     QStandardPaths::MoviesLocation,
};

// A standard folder of the demo home at base: a fixed German name, base itself for
// any other location.
QString demoFolder(const QString& base, QStandardPaths::StandardLocation location)
{
    switch (location) {
    case QStandardPaths::DesktopLocation: return Paths::appending(base, QStringLiteral("Schreibtisch"));
    case QStandardPaths::DocumentsLocation: return Paths::appending(base, QStringLiteral("Dokumente"));
    case QStandardPaths::DownloadLocation: return Paths::appending(base, QStringLiteral("Downloads"));
    case QStandardPaths::PicturesLocation: return Paths::appending(base, QStringLiteral("Bilder"));
    case QStandardPaths::MusicLocation: return Paths::appending(base, QStringLiteral("Musik"));
    case QStandardPaths::MoviesLocation: return Paths::appending(base, QStringLiteral("Filme"));
    default: return base;
    }
}

QString demoTrash(const QString& base)
{
    return Paths::appending(base, QStringLiteral(".local/share/Trash/files"));
}

bool isWritableFolder(const QString& path)
{
    struct stat info {};
    const QByteArray encoded = Paths::encode(path);
    return ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(encoded.constData(), W_OK | X_OK) == 0;
}

// The demo home and its standard folders where they are missing. A place that
// cannot be made leaves the folder missing: the pane then says so.
QString madeDemoHome(const QString& path)
{
    (void)FileTree::makePath(path);
    for (const QStandardPaths::StandardLocation location : demoLocations)
        (void)FileTree::makePath(demoFolder(path, location));
    (void)FileTree::makePath(demoTrash(path));
    return path;
}

} // namespace

QString home()
{
    static const QString path = Edition::demo() ? madeDemoHome(demoHome()) : Paths::home();
    return path;
}

QString demoHome()
{
    static const QString path = demoHomeFor(Edition::demoRoot(), Paths::home());
    return path;
}

QString demoHomeFor(const QString& demoRoot, const QString& userHome)
{
    const QString root = Paths::standardized(demoRoot);
    const QString shared = Paths::parent(Paths::parent(root));
    if (isWritableFolder(root))
        return root;
    // The nearest folder that is there must be the shared folder or lie in it, and
    // take new folders; anything else in the way (a file, a missing shared folder)
    // sends the home below the user's own.
    QString existing = root;
    struct stat info {};
    while (::lstat(Paths::encode(existing).constData(), &info) != 0 && errno == ENOENT && existing != u"/")
        existing = Paths::parent(existing);
    if (existing != root && Paths::isInside(existing, shared, true) && isWritableFolder(existing))
        return root;
    return Paths::appending(Paths::appending(userHome, Paths::fileName(Paths::parent(root))), Paths::fileName(root));
}

namespace {

// The folder the desktop reports for the user, or the real home folder.
QString systemDir(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? Paths::home() : Paths::standardized(path);
}

} // namespace

QString dir(QStandardPaths::StandardLocation location)
{
    if (Edition::demo())
        return demoFolder(home(), location);
    return systemDir(location);
}

QString desktop() { return dir(QStandardPaths::DesktopLocation); }
QString documents() { return dir(QStandardPaths::DocumentsLocation); }
QString userDocuments() { return systemDir(QStandardPaths::DocumentsLocation); }
QString downloads() { return dir(QStandardPaths::DownloadLocation); }
QString pictures() { return dir(QStandardPaths::PicturesLocation); }

QString photoLibrary() { return Paths::appending(pictures(), QStringLiteral("Fotos-Mediathek")); }

bool isPhotoLibrary(const QString& path)
{
    // The name first: walks ask this for every folder they meet.
    return Paths::fileName(path) == u"Fotos-Mediathek"
           && Paths::standardized(path) == Paths::standardized(photoLibrary());
}
QString music() { return dir(QStandardPaths::MusicLocation); }
QString movies() { return dir(QStandardPaths::MoviesLocation); }

QString applications()
{
    return QStringLiteral("/usr/share/applications");
}

QString iCloud()
{
    return Paths::appending(home(), QStringLiteral("iCloud Drive"));
}

QString trash()
{
    if (Edition::demo())
        return demoTrash(home());
    // The home Trash of the freedesktop specification: $XDG_DATA_HOME/Trash/files.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return Paths::appending(Paths::standardized(data), QStringLiteral("Trash/files"));
}

bool isTrash(const QString& folder)
{
    const QString trashFolder = trash();
    return Paths::standardized(folder) == Paths::standardized(trashFolder) || FileTree::sameItem(folder, trashFolder, FileTree::LastLink::follow);
}

QString eigeneDateien()
{
    return Paths::appending(iCloud(), QStringLiteral("Eigene Dateien"));
}

QString title(const QString& path)
{
    const QString standard = Paths::standardized(path);
    if (standard == Paths::standardized(iCloud()))
        return QStringLiteral("iCloud Drive");
    if (standard == Paths::standardized(trash()))
        return QStringLiteral("Papierkorb");
    const QString name = Paths::fileName(path);
    return name.isEmpty() ? QStringLiteral("/") : name;
}

} // namespace KnownFolders
