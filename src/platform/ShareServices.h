#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The desktop's programs that take files to send elsewhere: a new e-mail with the
// files attached (xdg-email) and a Bluetooth device (bluetooth-sendto). A service
// takes only regular files; a folder is offered to none. The programs are started
// detached, from an argument list (no shell), with absolute paths, so no file name
// can read as an option.
namespace ShareServices {

enum class Service { email, bluetooth };

// "E-Mail-Empfänger", "Bluetooth-Gerät".
QString title(Service service);
// The symbol of its menu entry.
QString symbol(Service service);

// True when the service's program is found in PATH.
bool isInstalled(Service service);

// The installed services that take every one of the items, in the order above.
QList<Service> forItems(const QStringList& paths);
// The installed services, in the order above: for items known to be files without
// looking at them.
QList<Service> installed();

// Hands the items to the service: one e-mail with every file attached, or one
// Bluetooth transfer of all of them. False, with nothing started, when the program is
// missing, an item is no regular file or the list is empty.
bool share(Service service, const QStringList& paths);

} // namespace ShareServices
