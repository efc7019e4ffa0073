#include "platform/Durability.h"

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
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

// What one flush covers: the file system of the folder, or the folder itself when it
// cannot be read (its flush then fails on its own).
QString fileSystemOf(const QString& folder)
{
    struct stat info {};
    if (::stat(Paths::encode(folder).constData(), &info) != 0)
        return u"?" + folder;
    return QString::number(quint64(info.st_dev));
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

void PendingSources::add(qsizetype key, const QString& source, const QString& folder, qint64 bytes)
{
    m_items.append({key, source, folder});
    m_bytes += bytes;
}

void PendingSources::settle(const Settled& settled)
{
    QHash<QString, Expected<void>> flushes;
    QList<QString> systems;
    systems.reserve(m_items.size());
    for (const Item& item : std::as_const(m_items)) {
        const QString system = fileSystemOf(item.folder);
        if (!flushes.contains(system))
            flushes.insert(system, flush(item.folder));
        systems.append(system);
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        const Expected<void> flushed = flushes.value(systems.at(i));
        if (flushed)
            removingSource(item.source);
        settled(item, flushed);
    }
    m_items.clear();
    m_bytes = 0;
}

void setFlushing(bool on)
{
    flushing().store(on, std::memory_order_relaxed);
}

} // namespace Durability
