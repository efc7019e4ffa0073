#include "platform/Opener.h"

#include "platform/DesktopApps.h"
#include "platform/Spawn.h"

#include <QElapsedTimer>

#include <cerrno>

namespace Opener {

namespace {

Handler& current()
{
    static Handler handler;
    return handler;
}

Handler& revealer()
{
    static Handler handler;
    return handler;
}

Handler& folderShower()
{
    static Handler handler;
    return handler;
}

// How long xdg-open may take to report a failure of its own; after that, what ends is
// the application the user has been working in (xdg-open waits for it on a desktop
// without a file-opening service).
constexpr qint64 kFailureWindowMs = 20'000;

void openWithDesktop(const QString& path, const QObject* context, Failure failed)
{
    // xdg-open is watched, not detached, to learn whether it failed, and gets the path
    // as its exact bytes (a name may hold bytes that are not UTF-8). A caller that goes
    // does not end the application it started.
    QElapsedTimer clock;
    clock.start();
    const Expected<void> started = Spawn::watched(QStringLiteral("xdg-open"), {path}, context,
                                                  [clock, failed](Spawn::Outcome outcome) {
                                                      const bool quick = clock.elapsed() < kFailureWindowMs;
                                                      if (failed && quick && (outcome.crashed || outcome.exitCode != 0))
                                                          failed(failureReason(outcome.crashed ? -1 : outcome.exitCode));
                                                  });
    if (!started && failed) {
        failed(started.errorCode() == ENOENT ? QStringLiteral("„xdg-open“ ist nicht installiert (Paket xdg-utils).")
                                             : started.errorText());
    }
}

} // namespace

void open(const QString& path, const QObject* context, Failure failed)
{
    if (current())
        current()(path);
    else
        openWithDesktop(path, context, std::move(failed));
}

QString failureReason(int exitCode)
{
    switch (exitCode) {
    case 2: return QStringLiteral("Die Datei wurde nicht gefunden.");
    case 3: return QStringLiteral("Für diesen Dateityp ist kein Programm eingerichtet.");
    case 4: return QStringLiteral("Das Programm dafür hat einen Fehler gemeldet.");
    case 5: return QStringLiteral("Die Datei darf nicht gelesen werden.");
    default: break;
    }
    if (exitCode < 0)
        return QStringLiteral("Das Programm zum Öffnen wurde abgebrochen.");
    return QStringLiteral("Das Öffnen ist fehlgeschlagen (Fehlercode ") + QString::number(exitCode) + u')' + u'.';
}

QString failureText(const QString& name, const QString& reason)
{
    return QStringLiteral("„") + name + QStringLiteral("“ konnte nicht geöffnet werden: ") + reason;
}

Handler setHandler(Handler handler)
{
    Handler previous = std::move(current());
    current() = std::move(handler);
    return previous;
}

void reveal(const QString& path)
{
    if (revealer()) {
        revealer()(path);
        return;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    open(slash > 0 ? path.left(slash) : QStringLiteral("/"));
}

Handler setRevealHandler(Handler handler)
{
    Handler previous = std::move(revealer());
    revealer() = std::move(handler);
    return previous;
}

void showFolder(const QString& folder)
{
    if (folderShower())
        folderShower()(folder);
    else
        open(folder);
}

Handler setFolderHandler(Handler handler)
{
    Handler previous = std::move(folderShower());
    folderShower() = std::move(handler);
    return previous;
}

bool launchApplication(const QString& desktopId)
{
    const QString id = desktopId.endsWith(u".desktop") ? desktopId : desktopId + u".desktop";
    const QString entry = DesktopApps::find(id);
    return !entry.isEmpty() && DesktopApps::launch(entry);
}

} // namespace Opener
