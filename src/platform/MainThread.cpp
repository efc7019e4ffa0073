/*
 * Queues work on the application object, so a main-thread caller also returns before it runs.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace MainThread {

void post(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace MainThread
