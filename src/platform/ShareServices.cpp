#include "platform/ShareServices.h"

#include "platform/DesktopApps.h"
#include "platform/Paths.h"
#include "platform/Spawn.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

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

// How long xdg-email may take to report that it opened nothing; after that, what ends
// is the mail program the user has been writing in (xdg-email waits for it where no
// desktop service opens the link).
constexpr qint64 kFailureWindowMs = 20'000;

// Whether a program takes "mailto:" links, found as xdg-email finds it: the MAILER
// variable first, then the desktop's default for the link's scheme.
bool mailProgramSetUp()
{
    if (!qEnvironmentVariableIsEmpty("MAILER"))
        return true;
    return DesktopApps::defaultFor(QStringLiteral("x-scheme-handler/mailto")).has_value();
}

QStringList arguments(ShareServices::Service service, const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        if (service == ShareServices::Service::email)
            result.append(QStringLiteral("--attach"));
        result.append(Paths::standardized(path));
    }
    return result;
}

QString emailLine(const QString& reason)
{
    return QStringLiteral("Keine neue E-Mail geöffnet: ") + reason;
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
    if (QStandardPaths::findExecutable(program(service)).isEmpty())
        return false;
    return service != Service::email || mailProgramSetUp();
}

QList<Service> forItems(const QStringList& paths)
{
    return takes(paths) ? installed() : QList<Service>();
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

bool takes(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    return std::all_of(paths.cbegin(), paths.cend(), isRegularFile);
}

bool share(Service service, const QStringList& paths, const QObject* context, Failure failed)
{
    const QString executable = QStandardPaths::findExecutable(program(service));
    if (executable.isEmpty() || paths.isEmpty())
        return false;
    if (service != Service::email)
        return Spawn::detached(executable, arguments(service, paths)).ok();
    // Watched, not detached, to learn whether an e-mail opened: xdg-email ends at once
    // with its own status when it finds no mail program.
    QElapsedTimer clock;
    clock.start();
    const Expected<void> started =
        Spawn::watched(executable, arguments(service, paths), context, [clock, failed](Spawn::Outcome outcome) {
            if (failed && clock.elapsed() < kFailureWindowMs && (outcome.crashed || outcome.exitCode != 0))
                failed(emailFailure(outcome.crashed ? -1 : outcome.exitCode));
        });
    if (!started && failed) {
        failed(emailLine(started.errorCode() == ENOENT ? QStringLiteral("„xdg-email“ ist nicht installiert (Paket xdg-utils).")
                                                       : started.errorText()));
    }
    return started.ok();
}

QString emailFailure(int exitCode)
{
    switch (exitCode) {
    case 2: return emailLine(QStringLiteral("Eine der Dateien wurde nicht gefunden."));
    case 3: return emailLine(QStringLiteral("Es ist kein E-Mail-Programm eingerichtet."));
    case 4: return emailLine(QStringLiteral("Das E-Mail-Programm hat einen Fehler gemeldet."));
    case 5: return emailLine(QStringLiteral("Eine der Dateien darf nicht gelesen werden."));
    case -1: return emailLine(QStringLiteral("Das E-Mail-Programm wurde abgebrochen."));
    default: break;
    }
    return emailLine(QStringLiteral("xdg-email meldet den Fehlercode ") + QString::number(exitCode) + u'.');
}

} // namespace ShareServices
