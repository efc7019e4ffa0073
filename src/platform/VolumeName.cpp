#include "platform/VolumeName.h"

#include "platform/GioMounts.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QThread>

#include <stdlib.h>

#include <mutex>

namespace VolumeName {

namespace {

QString resolved(const QString& path)
{
    char* real = ::realpath(Paths::encode(path).constData(), nullptr);
    if (!real)
        return {};
    const QString result = Paths::decode(real);
    ::free(real);
    return result;
}

// udev writes bytes that are unsafe in a file name as "\xNN" ("\x20" for a blank).
QString unescapeLabel(const QString& name)
{
    QByteArray bytes = Paths::encode(name);
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes.at(i));
    }
    return QString::fromUtf8(out);
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The names GIO gave shares on the main thread, for the other threads.
struct KnownNames {
    std::mutex mutex;
    QHash<QString, QString> byMountPoint;
};

KnownNames& knownNames()
{
    static KnownNames names;
    return names;
}

// The name of the share mounted at path (standardized): GIO's on the main thread,
// elsewhere the one GIO gave there last.
std::optional<QString> shareName(const QString& path)
{
    KnownNames& known = knownNames();
    if (!onMainThread()) {
        const std::lock_guard lock(known.mutex);
        const auto found = known.byMountPoint.constFind(path);
        return found == known.byMountPoint.cend() ? std::nullopt : std::optional(*found);
    }
    const std::optional<QString> name = GioMounts::name(path);
    if (!name || name->isEmpty())
        return std::nullopt;
    const std::lock_guard lock(known.mutex);
    known.byMountPoint.insert(path, *name);
    return name;
}

} // namespace

std::optional<QString> label(const QString& mountPoint)
{
    const QString wanted = Paths::standardized(mountPoint);
    QString source;
    // The last mount at a place hides the earlier ones.
    for (const MountTable::Mount& mount : MountTable::read())
        if (mount.path == wanted)
            source = mount.source;
    if (!source.startsWith(u"/dev/"))
        return std::nullopt;
    const QString device = resolved(source);
    if (device.isEmpty())
        return std::nullopt;
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    for (const QString& entry : labels.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (resolved(labels.filePath(entry)) == device)
            return unescapeLabel(entry);
    return std::nullopt;
}

QString gvfsFolder()
{
    // GLib's runtime folder: $XDG_RUNTIME_DIR, else the cache folder.
    QString runtime = Paths::decode(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.startsWith(u'/'))
        runtime = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return runtime.startsWith(u'/') ? Paths::appending(Paths::standardized(runtime), QStringLiteral("gvfs")) : QString();
}

bool isGvfsShare(const QString& mountPoint)
{
    const QString gvfs = gvfsFolder();
    return !gvfs.isEmpty() && Paths::isInside(Paths::standardized(mountPoint), gvfs);
}

QString of(const QString& mountPoint, const std::optional<QString>& label)
{
    if (label && !label->isEmpty())
        return *label;
    const QString path = Paths::standardized(mountPoint);
    if (isGvfsShare(path))
        if (const std::optional<QString> name = shareName(path))
            return *name;
    return path == u"/" ? QStringLiteral("Dateisystem") : QStringLiteral("Laufwerk");
}

QString of(const QString& mountPoint)
{
    return of(mountPoint, label(mountPoint));
}

QString ofFolder(const QString& folder, const QString& top)
{
    // gvfs's FUSE folder holds every share of the desktop's: items on a share have that
    // folder as their volume's top, and the share is the folder directly in it.
    const QString gvfs = gvfsFolder();
    const QString path = Paths::standardized(folder);
    if (!gvfs.isEmpty() && Paths::isInside(path, gvfs) && !Paths::isInside(Paths::standardized(top), gvfs))
        return of(Paths::appending(gvfs, Paths::below(path, gvfs).section(u'/', 0, 0)), std::nullopt);
    return of(top, label(top));
}

} // namespace VolumeName
