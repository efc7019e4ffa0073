#include "platform/Shutdown.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

namespace Shutdown {

namespace {
std::atomic<bool> flag{false};
std::atomic<bool> following{false};
// The steady clock's count when the flag was set; 0 before.
std::atomic<std::chrono::steady_clock::rep> stamp{0};
} // namespace

void request()
{
    // The moment goes first: whoever sees the flag also finds when it was set.
    std::chrono::steady_clock::rep none = 0;
    stamp.compare_exchange_strong(none, std::max<std::chrono::steady_clock::rep>(
                                            std::chrono::steady_clock::now().time_since_epoch().count(), 1));
    flag.store(true, std::memory_order_release);
}

bool requested()
{
    return flag.load(std::memory_order_relaxed);
}

std::optional<std::chrono::steady_clock::time_point> requestedAt()
{
    if (!flag.load(std::memory_order_acquire))
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(stamp.load()));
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
