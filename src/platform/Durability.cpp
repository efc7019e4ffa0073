#include "platform/Durability.h"

#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QMutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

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

// The worker takes the files in batches: one hand-over per file would cost the copy a
// wake-up each. The queue holds few descriptors, so that a copy never runs out of them.
constexpr size_t kWritebackBatch = 32;
constexpr size_t kWritebackQueued = 64;
// The share of the descriptors the process may still open that the queue may hold:
// the copy itself, the threads the program starts and everything else keep the rest.
constexpr qint64 kShareOfRoom = 4;

namespace {

// How many more descriptors the process may open now: its limit less those open.
qint64 descriptorRoom()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<qint64>::max();
    qint64 open = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const struct dirent* entry = ::readdir(folder))
            open += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(folder);
    } else {
        open = qint64(limit.rlim_cur) / 2; // unknown: assume half of them taken
    }
    return std::max<qint64>(0, qint64(limit.rlim_cur) - open);
}

} // namespace

struct Writeback::Queue {
    std::mutex lock;
    std::condition_variable idle;
    std::vector<int> files; // duplicates, closed by whoever takes them
    size_t inBatch = 0;     // descriptors of the batch a worker writes out
    size_t capacity = 0;    // descriptors queued and in the batch together, at most
    size_t batch = 0;       // files that make a worker worth asking for
    bool scheduled = false; // a worker is asked for and will take the queue
    bool writing = false;   // a worker holds a batch
    bool closed = false;

    // On the worker: writes out batch after batch until the queue is empty.
    static void drain(const std::shared_ptr<Queue>& queue)
    {
        std::unique_lock locker(queue->lock);
        queue->scheduled = false;
        while (!queue->closed && !queue->files.empty()) {
            std::vector<int> batch = std::exchange(queue->files, {});
            queue->writing = true;
            queue->inBatch = batch.size();
            locker.unlock();
            // Starts the writing without waiting for it; errors show in the flush.
            for (const int fd : batch) {
                (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                ::close(fd);
            }
            locker.lock();
            queue->writing = false;
            queue->inBatch = 0;
        }
        queue->idle.notify_all();
    }
};

namespace {

// Quitting leaves it: writing out early is only a head start for the flush that
// decides, and a copy onto a share that stops answering holds its thread there.
QThreadPool& writebackPool()
{
    static QThreadPool& pool = Background::ownPool(1, Background::AtQuit::leave);
    return pool;
}

} // namespace

Writeback::Writeback()
    : m_queue(std::make_shared<Queue>())
{
    m_queue->capacity = size_t(capacityFor(descriptorRoom()));
    m_queue->batch = std::clamp<size_t>(m_queue->capacity / 2, 1, kWritebackBatch);
}

int Writeback::capacityFor(qint64 room)
{
    return int(std::clamp<qint64>(room / kShareOfRoom, 0, qint64(kWritebackQueued)));
}

int Writeback::capacity() const
{
    std::lock_guard locker(m_queue->lock);
    return int(m_queue->capacity);
}

bool Writeback::giveBack()
{
    std::unique_lock locker(m_queue->lock);
    const bool held = !m_queue->files.empty() || m_queue->writing;
    m_queue->capacity = 0;
    for (const int fd : std::exchange(m_queue->files, {}))
        ::close(fd);
    m_queue->idle.wait(locker, [this] { return !m_queue->writing; });
    return held;
}

Writeback::~Writeback()
{
    std::unique_lock locker(m_queue->lock);
    m_queue->closed = true;
    for (const int fd : std::exchange(m_queue->files, {}))
        ::close(fd);
    // A worker asked for but never started (the application quits) holds nothing.
    m_queue->idle.wait(locker, [this] { return !m_queue->writing; });
}

void Writeback::start(int fd)
{
    if (!flushing().load(std::memory_order_relaxed))
        return;
    std::lock_guard locker(m_queue->lock);
    if (m_queue->closed || m_queue->files.size() + m_queue->inBatch >= m_queue->capacity)
        return;
    // No descriptor left: the file is left to the flush.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    m_queue->files.push_back(copy);
    if (m_queue->scheduled || m_queue->writing || m_queue->files.size() < m_queue->batch)
        return;
    m_queue->scheduled = true;
    Background::start([queue = m_queue] { Queue::drain(queue); }, writebackPool());
}

void setFlushing(bool on)
{
    flushing().store(on, std::memory_order_relaxed);
}

} // namespace Durability
