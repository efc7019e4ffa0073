#include "platform/Opener.h"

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

} // namespace Opener
