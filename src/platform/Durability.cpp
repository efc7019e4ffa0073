#include "platform/Durability.h"

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QMutex>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace Durability {

namespace {

struct Watch {
    QMutex lock;
    Observer observer;
};

Watch& watch()
{
    static Watch instance;
    return instance;
}

std::atomic<bool>& flushing()
{
    static std::atomic<bool> on{true};
    return on;
}

void notify(Event event, const QString& path)
{
    Observer observer;
    {
        Watch& shared = watch();
        QMutexLocker locker(&shared.lock);
        observer = shared.observer;
    }
    if (observer)
        observer(event, path);
}

} // namespace

Observer setObserver(Observer observer)
{
    Watch& shared = watch();
    QMutexLocker locker(&shared.lock);
    std::swap(shared.observer, observer);
    return observer;
}

Expected<void> flush(const QString& folder)
{
    if (flushing().load(std::memory_order_relaxed)) {
        const UniqueFd fd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return Error::system(errno);
        if (::syncfs(fd.get()) != 0)
            return Error::system(errno);
    }
    notify(Event::flushed, folder);
    return {};
}

void removingSource(const QString& path)
{
    notify(Event::removingSource, path);
}

void setFlushing(bool on)
{
    flushing().store(on, std::memory_order_relaxed);
}

} // namespace Durability
