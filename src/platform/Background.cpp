#include "platform/Background.h"

#include "platform/Shutdown.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Background {

namespace {

struct Pools {
    std::mutex mutex;
    std::vector<std::pair<QThreadPool*, AtQuit>> all;
    QThreadPool* shared = nullptr;
    bool closed = false;
    bool following = false;
};

// Threads of the pool for work that may wait on a volume: each share that stopped
// answering holds one per waiting request, and work for other volumes must still
// find one.
constexpr int kVolumeThreads = 64;

Pools& pools()
{
    // Never destroyed: workers may still ask for a pool while static data goes.
    static Pools* instance = new Pools;
    return *instance;
}

// glibc raises the size at which a heap hands its free top back to the system each
// time a big block is freed, up to 64 MB; the heaps of worker threads are never
// trimmed otherwise, so what a big listing or sort used on the workers stayed
// resident for good. Fixing the threshold at glibc's own default keeps that off.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

#if defined(__GLIBC__)
// Above glibc's threshold for consolidating and trimming (64 KB) and below the size it
// maps on its own (128 KB at the least): freeing a block of this size trims the heap
// it lies in, its free end above the trim threshold goes back to the system.
constexpr size_t kTrimmingBlock = 96 * 1024;

// One block of each ended thread's heap, kept until trimHeapsOfEndedThreads frees it.
std::mutex leftBlocksMutex;
std::vector<void*> leftBlocks;

// Frees a trimming block made by the thread that ends, so the block comes from that
// thread's own heap; and leaves one made at the thread's start behind, low in its heap,
// to trim it again once what others free into it later has gone.
struct HeapTrimAtEnd {
    void* leftBehind = ::malloc(kTrimmingBlock);

    ~HeapTrimAtEnd()
    {
        void* block = ::malloc(kTrimmingBlock);
        ::free(block);
        if (leftBehind) {
            std::lock_guard lock(leftBlocksMutex);
            leftBlocks.push_back(leftBehind);
        }
    }
};
#endif

// Registers a new pool; the caller holds the mutex.
QThreadPool* addPool(Pools& state, int maxThreads, AtQuit atQuit)
{
    if (state.all.empty())
        returnFreedMemory();
    auto* made = new QThreadPool;
    if (maxThreads > 0)
        made->setMaxThreadCount(maxThreads);
    state.all.emplace_back(made, atQuit);
    if (!state.following && QCoreApplication::instance()) {
        state.following = true;
        qAddPostRoutine(shutdown);
    }
    return made;
}

} // namespace

std::shared_ptr<Handback> Handback::to(QObject* context)
{
    std::shared_ptr<Handback> made(new Handback(context));
    std::weak_ptr<Handback> weak = made;
    // Direct: runs inside the context's destructor, before its queued events go.
    made->m_watch = QObject::connect(
        context, &QObject::destroyed, context,
        [weak] {
            if (std::shared_ptr<Handback> back = weak.lock()) {
                std::lock_guard lock(back->m_mutex);
                back->m_context = nullptr;
            }
        },
        Qt::DirectConnection);
    return made;
}

Handback::Handback(QObject* context) : m_context(context) {}

Handback::~Handback()
{
    std::lock_guard lock(m_mutex);
    if (m_context)
        QObject::disconnect(m_watch);
}

bool Handback::post(std::function<void()> call)
{
    std::lock_guard lock(m_mutex);
    if (!m_context)
        return false;
    QMetaObject::invokeMethod(m_context, std::move(call), Qt::QueuedConnection);
    return true;
}

bool Handback::alive() const
{
    std::lock_guard lock(m_mutex);
    return m_context != nullptr;
}

QThreadPool& pool()
{
    Pools& state = pools();
    std::lock_guard lock(state.mutex);
    if (!state.shared)
        state.shared = addPool(state, std::max(QThread::idealThreadCount(), kWaitingThreads), AtQuit::wait);
    return *state.shared;
}

QThreadPool& volumePool()
{
    static QThreadPool& volumes = ownPool(kVolumeThreads, AtQuit::leave);
    return volumes;
}

QThreadPool& filePool()
{
    static QThreadPool& files = ownPool(std::max(QThread::idealThreadCount(), kWaitingThreads), AtQuit::leave);
    return files;
}

QThreadPool& ownPool(int maxThreads, AtQuit atQuit)
{
    Pools& state = pools();
    std::lock_guard lock(state.mutex);
    return *addPool(state, maxThreads, atQuit);
}

namespace {

// Sets the quitting flag, closes the pools for new work and drops what is queued; the
// pools, for the caller to wait for.
std::vector<std::pair<QThreadPool*, AtQuit>> close()
{
    Shutdown::request();
    std::vector<std::pair<QThreadPool*, AtQuit>> all;
    {
        Pools& state = pools();
        std::lock_guard lock(state.mutex);
        state.closed = true;
        all = state.all;
    }
    // Work still queued never starts; running work sees the quitting flag and ends.
    for (const auto& [each, atQuit] : all)
        each->clear();
    return all;
}

} // namespace

void shutdown()
{
    for (const auto& [each, atQuit] : close())
        each->waitForDone();
}

void quitProcess(int exitCode)
{
    const std::vector<std::pair<QThreadPool*, AtQuit>> all = close();
    for (const auto& [each, atQuit] : all) {
        if (atQuit == AtQuit::wait)
            each->waitForDone();
    }
    const bool left = std::any_of(all.cbegin(), all.cend(), [](const std::pair<QThreadPool*, AtQuit>& pool) {
        return pool.second == AtQuit::leave && pool.first->activeThreadCount() > 0;
    });
    if (!left)
        return;
    // What the program wrote to its outputs is out before the process ends.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void prestart(QThreadPool& target)
{
    start([&target] {
        // Every thread holds on until all have started, so none is taken twice; a
        // second at most, whatever else the pool is busy with.
        const int count = target.maxThreadCount();
        auto started = std::make_shared<QSemaphore>();
        auto go = std::make_shared<QSemaphore>();
        int handed = 0;
        for (; handed < count; ++handed) {
            if (!target.tryStart([started, go] {
                    started->release();
                    go->tryAcquire(1, 1000);
                }))
                break;
        }
        started->tryAcquire(handed, 1000);
        go->release(handed);
    });
}

void trimHeapWhenThreadEnds()
{
#if defined(__GLIBC__)
    // Made on the thread's first call, so it goes after everything made later.
    thread_local HeapTrimAtEnd trim;
    (void)trim;
#endif
}

void trimHeapsOfEndedThreads()
{
#if defined(__GLIBC__)
    std::vector<void*> blocks;
    {
        std::lock_guard lock(leftBlocksMutex);
        blocks.swap(leftBlocks);
    }
    for (void* block : blocks)
        ::free(block);
#endif
}

void start(std::function<void()> work, QThreadPool& on)
{
    {
        Pools& state = pools();
        std::lock_guard lock(state.mutex);
        if (state.closed)
            return;
    }
    on.start(std::move(work));
}

} // namespace Background
