#include "platform/VolumeName.h"

#include "platform/GioMounts.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"

#include <QDir>

#include <stdlib.h>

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

bool isGvfsShare(const QString& mountPoint)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty()
        && Paths::isInside(Paths::standardized(mountPoint), Paths::standardized(runtime + QStringLiteral("/gvfs")));
}

QString of(const QString& mountPoint, const std::optional<QString>& label)
{
    if (label && !label->isEmpty())
        return *label;
    const QString path = Paths::standardized(mountPoint);
    if (isGvfsShare(path))
        if (const std::optional<QString> name = GioMounts::name(path); name && !name->isEmpty())
            return *name;
    return path == u"/" ? QStringLiteral("Dateisystem") : QStringLiteral("Laufwerk");
}

QString of(const QString& mountPoint)
{
    return of(mountPoint, label(mountPoint));
}

} // namespace VolumeName
