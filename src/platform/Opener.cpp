#include "platform/Opener.h"

#include "platform/DesktopApps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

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

// How long xdg-open may take to report a failure of its own; after that, what ends is
// the application the user has been working in (xdg-open waits for it on a desktop
// without a file-opening service).
constexpr qint64 kFailureWindowMs = 20'000;

void openWithDesktop(const QString& path, const QObject* context, Failure failed)
{
    // xdg-open is started and watched, not detached, to learn whether it failed. The
    // process belongs to the application object, never to the caller: a caller that
    // goes must not end the application it started.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    QPointer<const QObject> guard(context);
    const bool bound = context != nullptr;
    const auto report = [guard, bound, failed = std::move(failed)](const QString& reason) {
        if (failed && (!bound || guard))
            failed(reason);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, clock, report](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const bool quick = clock.elapsed() < kFailureWindowMs;
                         if (quick && (status != QProcess::NormalExit || code != 0))
                             report(failureReason(status == QProcess::NormalExit ? code : -1));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        report(QStringLiteral("„xdg-open“ ist nicht installiert (Paket xdg-utils)."));
    });
    process->start(QStringLiteral("xdg-open"), {path});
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

bool launchApplication(const QString& desktopId)
{
    const QString id = desktopId.endsWith(u".desktop") ? desktopId : desktopId + u".desktop";
    const QString entry = DesktopApps::find(id);
    return !entry.isEmpty() && DesktopApps::launch(entry);
}

} // namespace Opener
