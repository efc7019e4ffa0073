#include "platform/Opener.h"

#include "platform/DesktopApps.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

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

void openWithDesktop(const QString& path)
{
    // QDesktopServices needs the GUI platform; without one, xdg-open is asked directly.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

} // namespace

void open(const QString& path)
{
    if (current())
        current()(path);
    else
        openWithDesktop(path);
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
