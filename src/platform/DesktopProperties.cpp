/*
 * Looks up the owner of the service name on the session bus, then hands it the paths as file URLs
 * in one method call whose reply nobody waits for.
 */
#include "platform/DesktopProperties.h"

#include "platform/Paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

namespace DesktopProperties {

bool isAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A failed query yields a default reply value, false, so it counts as no owner.
    return bus.interface()->isServiceRegistered(kService).value();
}

bool show(const QStringList& paths)
{
    if (!isAvailable())
        return false;
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QString::fromLatin1(Paths::fileUrl(path).toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItemProperties"));
    call << uris << QString();
    // Only queues the message: true says it was sent, not that a window opened.
    return QDBusConnection::sessionBus().send(call);
}

} // namespace DesktopProperties
