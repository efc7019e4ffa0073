#include "platform/ShareServices.h"

#include "platform/Paths.h"
#include "platform/Spawn.h"

#include <QStandardPaths>

#include <sys/stat.h>

namespace {

QString program(ShareServices::Service service)
{
    switch (service) {
    case ShareServices::Service::email: return QStringLiteral("xdg-email");
    case ShareServices::Service::bluetooth: return QStringLiteral("bluetooth-sendto");
    }
    return {};
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return path.startsWith(u'/') && ::stat(Paths::encode(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool allRegularFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    for (const QString& path : paths) {
        if (!isRegularFile(path))
            return false;
    }
    return true;
}

} // namespace

namespace ShareServices {

QString title(Service service)
{
    switch (service) {
    case Service::email: return QStringLiteral("E-Mail-Empfänger");
    case Service::bluetooth: return QStringLiteral("Bluetooth-Gerät");
    }
    return {};
}

QString symbol(Service service)
{
    switch (service) {
    case Service::email: return QStringLiteral("envelope");
    case Service::bluetooth: return QStringLiteral("airplayaudio");
    }
    return {};
}

bool isInstalled(Service service)
{
    return !QStandardPaths::findExecutable(program(service)).isEmpty();
}

QList<Service> forItems(const QStringList& paths)
{
    return allRegularFiles(paths) ? installed() : QList<Service>();
}

QList<Service> installed()
{
    QList<Service> services;
    for (const Service service : {Service::email, Service::bluetooth}) {
        if (isInstalled(service))
            services.append(service);
    }
    return services;
}

bool share(Service service, const QStringList& paths)
{
    const QString executable = QStandardPaths::findExecutable(program(service));
    if (executable.isEmpty() || !allRegularFiles(paths))
        return false;
    QStringList arguments;
    for (const QString& path : paths) {
        if (service == Service::email)
            arguments.append(QStringLiteral("--attach"));
        arguments.append(Paths::standardized(path));
    }
    return Spawn::detached(executable, arguments).ok();
}

} // namespace ShareServices
