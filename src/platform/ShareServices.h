#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The desktop's programs that take files to send elsewhere: a new e-mail with the
// files attached (xdg-email) and a Bluetooth device (bluetooth-sendto). A service
// takes only regular files; a folder is offered to none. The programs are started
// from an argument list (no shell), with absolute paths, so no file name can read as
// an option.
namespace ShareServices {

enum class Service { email, bluetooth };

// "E-Mail-Empfänger", "Bluetooth-Gerät".
QString title(Service service);
// The symbol of its menu entry.
QString symbol(Service service);

// True when the service can do its work here: its program is found in PATH and, for
// e-mail, a program takes "mailto:" links as xdg-email looks for one (the MAILER
// variable, else the desktop's default for x-scheme-handler/mailto by the
// MIME-applications rules that "Öffnen mit" follows). Main thread.
bool isInstalled(Service service);

// The installed services that take every one of the items, in the order above.
QList<Service> forItems(const QStringList& paths);
// The installed services, in the order above: for items known to be files without
// looking at them.
QList<Service> installed();

// True when the list holds items and every one is a regular file, as the services
// take them. Looks at the items: off the window's thread where they may lie on a
// volume that may not answer.
bool takes(const QStringList& paths);

using Failure = std::function<void(const QString& reason)>;

// Hands the items, which takes() found to be regular files, to the service: one e-mail
// with every file attached, or one Bluetooth transfer of all of them. Called on the
// window's thread. The e-mail program is watched: when it ends at once without opening
// an e-mail (none set up, a file gone), failed gets the German line that says so, on
// this thread and only while context lives. False, with nothing started, when the
// program is missing or the list is empty.
bool share(Service service, const QStringList& paths, const QObject* context = nullptr, Failure failed = {});

// The German line for an e-mail that xdg-email ended with this exit status without
// opening (-1: ended by a signal).
QString emailFailure(int exitCode);

} // namespace ShareServices
