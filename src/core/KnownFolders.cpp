#include "core/KnownFolders.h"

#include "core/Edition.h"
#include "platform/Paths.h"


namespace KnownFolders {

QString home()
{
    static const QString path = Edition::demo() ? Edition::demoRoot() : Paths::home();
    return path;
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
    if (Edition::demo()) {
        switch (location) {
        case QStandardPaths::DesktopLocation: return Paths::appending(home(), QStringLiteral("Schreibtisch"));
        case QStandardPaths::DocumentsLocation: return Paths::appending(home(), QStringLiteral("Dokumente"));
        case QStandardPaths::DownloadLocation: return Paths::appending(home(), QStringLiteral("Downloads"));
        case QStandardPaths::PicturesLocation: return Paths::appending(home(), QStringLiteral("Bilder"));
        case QStandardPaths::MusicLocation: return Paths::appending(home(), QStringLiteral("Musik"));
        case QStandardPaths::MoviesLocation: return Paths::appending(home(), QStringLiteral("Filme"));
        default: return home();
        }
    }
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
        return Paths::appending(home(), QStringLiteral(".local/share/Trash/files"));
    // The home Trash of the freedesktop specification: $XDG_DATA_HOME/Trash/files.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return Paths::appending(Paths::standardized(data), QStringLiteral("Trash/files"));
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
