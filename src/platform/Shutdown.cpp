#include "platform/Shutdown.h"

#include <QCoreApplication>

#include <atomic>

namespace Shutdown {

namespace {
std::atomic<bool> flag{false};
std::atomic<bool> following{false};
} // namespace

void request()
{
    flag.store(true, std::memory_order_relaxed);
}

bool requested()
{
    return flag.load(std::memory_order_relaxed);
}

void followApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || following.exchange(true))
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { request(); }, Qt::DirectConnection);
    // Also when the application object goes away without an event loop having run:
    // the post routines run before it waits for the global thread pool.
    qAddPostRoutine(request);
}

} // namespace Shutdown
