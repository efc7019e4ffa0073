#include "platform/Opener.h"

#include "platform/DesktopApps.h"
#include "platform/Paths.h"
#include "platform/Spawn.h"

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
    // xdg-open gets the path as its exact bytes: Qt's own opener would hand it a file
    // URL in which an undecodable byte of the name stands as U+FFFD.
    (void)Spawn::detached(QStringLiteral("xdg-open"), {path});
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
