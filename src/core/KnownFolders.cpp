#include "core/KnownFolders.h"

#include "core/Edition.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QFile>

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

QStringList userDirs()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(Paths::appending(Paths::standardized(config), QStringLiteral("user-dirs.dirs")));
    if (config.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return userDirsIn(file.readAll(), Paths::home());
}

QStringList userDirsIn(const QByteArray& text, const QString& home)
{
    QStringList folders;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (!line.startsWith("XDG_") || equals < 0)
            continue;
        if (!line.left(equals).trimmed().endsWith("_DIR"))
            continue;
        QByteArray value = line.mid(equals + 1).trimmed();
        if (value.startsWith('"')) {
            // Up to the closing quote; a backslash takes the next character as it is.
            QByteArray unquoted;
            qsizetype i = 1;
            for (; i < value.size() && value.at(i) != '"'; ++i) {
                if (value.at(i) == '\\' && i + 1 < value.size())
                    ++i;
                unquoted.append(value.at(i));
            }
            if (i >= value.size())
                continue;
            value = unquoted;
        }
        QString folder;
        if (value == "$HOME" || value.startsWith("$HOME/"))
            folder = home + Paths::decode(value.mid(5));
        else if (value.startsWith('/'))
            folder = Paths::decode(value);
        else
            continue;
        folders.append(Paths::standardized(folder));
    }
    return folders;
}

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
