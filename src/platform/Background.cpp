#include "platform/Background.h"

#include "platform/BlockedCalls.h"
#include "platform/RunningWork.h"
#include "platform/Shutdown.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Background {

namespace {

struct Pool {
    QThreadPool* pool;
    AtQuit atQuit;
    // Where it was made, for the line that says what held the quitting.
    std::string name;
};

struct Pools {
    std::mutex mutex;
    std::vector<Pool> all;
    QThreadPool* shared = nullptr;
    bool closed = false;
    bool following = false;
};

// The threads that run work of a pool quitting leaves, by their kernel ids: what they
// wait for holds nothing up.
struct LeftThreads {
    std::mutex mutex;
    std::multiset<pid_t> running;
};

LeftThreads& leftThreads()
{
    static LeftThreads* instance = new LeftThreads;
    return *instance;
}

// Set once the application object goes: no channel hands anything back from then on.
std::atomic<bool> channelsClosed{false};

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

// A pool's name: the source file below src/ and the line where it was made.
std::string nameOf(const std::source_location& madeAt)
{
    std::string file = madeAt.file_name();
    if (const size_t src = file.rfind("src/"); src != std::string::npos)
        file.erase(0, src + 4);
    return file + ':' + std::to_string(madeAt.line());
}

// Registers a new pool; the caller holds the mutex.
QThreadPool* addPool(Pools& state, int maxThreads, AtQuit atQuit, std::string name)
{
    if (state.all.empty())
        returnFreedMemory();
    auto* made = new QThreadPool;
    if (maxThreads > 0)
        made->setMaxThreadCount(maxThreads);
    state.all.push_back({made, atQuit, std::move(name)});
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
    if (!m_context || channelsClosed.load())
        return false;
    QMetaObject::invokeMethod(m_context, std::move(call), Qt::QueuedConnection);
    return true;
}

bool Handback::alive() const
{
    std::lock_guard lock(m_mutex);
    return m_context != nullptr && !channelsClosed.load();
}

QThreadPool& pool()
{
    Pools& state = pools();
    std::lock_guard lock(state.mutex);
    if (!state.shared)
        state.shared = addPool(state, std::max(QThread::idealThreadCount(), kWaitingThreads), AtQuit::wait,
                               "Background::pool()");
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

QThreadPool& ownPool(int maxThreads, AtQuit atQuit, std::source_location madeAt)
{
    Pools& state = pools();
    std::lock_guard lock(state.mutex);
    return *addPool(state, maxThreads, atQuit, nameOf(madeAt));
}

QDeadlineTimer quitDeadline(AtQuit atQuit)
{
    const std::optional<std::chrono::steady_clock::time_point> since = Shutdown::requestedAt();
    if (!since)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(*since + (atQuit == AtQuit::leave ? kLeftGrace : kQuitBound));
}

namespace {

// Sets the quitting flag, closes the pools for new work and drops what is queued; the
// pools, for the caller to wait for.
std::vector<Pool> close()
{
    Shutdown::request();
    std::vector<Pool> all;
    {
        Pools& state = pools();
        std::lock_guard lock(state.mutex);
        state.closed = true;
        all = state.all;
    }
    // Work still queued never starts; running work sees the quitting flag and ends.
    for (const Pool& each : all)
        each.pool->clear();
    return all;
}

// The watch that ends the process at the quitting deadline. Never destroyed: it may
// wake while static data goes.
struct QuitWatch {
    std::mutex mutex;
    std::condition_variable settled;
    bool armed = false;
    bool over = false; // quitProcess() returned: nothing is left to wait for
    bool quitting = false; // quitProcess() waits for the pools
    int exitCode = 0;
};

QuitWatch& quitWatch()
{
    static QuitWatch* instance = new QuitWatch;
    return *instance;
}

// What quitting still waits for: the pools it waits for that have work, and the
// window's thread while it has not come to wait for them.
std::string stillWaitedFor(bool poolsWaitedFor)
{
    std::string names;
    const auto add = [&names](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
    std::vector<Pool> all;
    {
        Pools& state = pools();
        std::lock_guard lock(state.mutex);
        all = state.all;
    }
    for (const Pool& each : all) {
        if (each.atQuit == AtQuit::wait && each.pool->activeThreadCount() > 0)
            add(each.name);
    }
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        add("QThreadPool::globalInstance()");
    if (!poolsWaitedFor)
        add("Fenster-Thread");
    return names;
}

} // namespace

void shutdown()
{
    for (const Pool& each : close())
        each.pool->waitForDone();
    // No work's completion outlives the application object: what workers handed back
    // and nobody ran goes now, on this thread and outside the lock of its event queue.
    // Left for the application object, it would be destroyed under that lock, and a
    // completion that holds an unfinished promise posts to that queue as it goes.
    channelsClosed = true;
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread())
        QCoreApplication::removePostedEvents(nullptr);
}

void armQuitDeadline()
{
    Shutdown::request();
    QuitWatch& watch = quitWatch();
    {
        std::lock_guard lock(watch.mutex);
        if (std::exchange(watch.armed, true))
            return;
    }
    const QDeadlineTimer deadline = quitDeadline(AtQuit::wait);
    std::thread([&watch, until = deadline.deadline<std::chrono::steady_clock>()] {
        std::unique_lock lock(watch.mutex);
        // Past the bound, what still holds the process is cut off only when it waits
        // on a volume that may not answer, or on nothing of files at all; local work
        // (a flush of the settings on a busy disk, a walk that is about to see the
        // quitting flag) is waited for, up to kLocalPatience more.
        auto next = until;
        for (;;) {
            if (watch.settled.wait_until(lock, next, [&watch] { return watch.over; }))
                return;
            if (std::chrono::steady_clock::now() >= until + kLocalPatience)
                break;
            std::set<pid_t> left;
            {
                LeftThreads& threads = leftThreads();
                std::lock_guard leftLock(threads.mutex);
                left.insert(threads.running.cbegin(), threads.running.cend());
            }
            if (BlockedCalls::look(left) != BlockedCalls::Verdict::localWork)
                break;
            next = std::chrono::steady_clock::now() + kLeftGrace;
        }
        const std::string held = stillWaitedFor(watch.quitting);
        const std::string line = std::string(program_invocation_short_name) + ": beendet, ohne länger zu warten auf: "
            + (held.empty() ? "?" : held) + '\n';
        // Straight to the descriptor: a stream that another thread holds must not keep
        // the process. What the streams still buffer is lost, as with a kill.
        (void)!::write(STDERR_FILENO, line.data(), line.size());
        std::_Exit(watch.exitCode);
    }).detach();
}

void quitProcess(int exitCode)
{
    QuitWatch& watch = quitWatch();
    {
        std::lock_guard lock(watch.mutex);
        watch.exitCode = exitCode;
        watch.quitting = true;
    }
    armQuitDeadline();
    const std::vector<Pool> all = close();
    // The work quitting waits for ends by itself (it sees the quitting flag) or is cut
    // off by the watch at the deadline.
    for (const Pool& each : all) {
        if (each.atQuit == AtQuit::wait)
            each.pool->waitForDone();
    }
    // The application object waits for this pool as it goes.
    QThreadPool::globalInstance()->waitForDone();
    // The work quitting leaves has its grace: what does not wait on a volume that does
    // not answer ends within it.
    const QDeadlineTimer grace = quitDeadline(AtQuit::leave);
    bool left = false;
    for (const Pool& each : all) {
        if (each.atQuit == AtQuit::leave && !each.pool->waitForDone(int(std::max<qint64>(grace.remainingTime(), 0))))
            left = true;
    }
    if (!left) {
        std::lock_guard lock(watch.mutex);
        watch.over = true;
        watch.settled.notify_all();
        return;
    }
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

void start(std::function<void()> work, QThreadPool& on, const QObject* context)
{
    bool left = false;
    {
        Pools& state = pools();
        std::lock_guard lock(state.mutex);
        if (state.closed)
            return;
        left = std::any_of(state.all.cbegin(), state.all.cend(),
                           [&on](const Pool& each) { return each.pool == &on && each.atQuit == AtQuit::leave; });
    }
    // The user's work this serves goes along, so that its threads are known wherever
    // they wait.
    if (RunningWork::ServedList served = RunningWork::servedHere(context); !served.empty()) {
        work = [served = std::move(served), work = std::move(work)] {
            const RunningWork::Serving serving(served);
            work();
        };
    }
    if (!left) {
        on.start(std::move(work));
        return;
    }
    on.start([work = std::move(work)] {
        const pid_t thread = pid_t(::syscall(SYS_gettid));
        {
            LeftThreads& threads = leftThreads();
            std::lock_guard lock(threads.mutex);
            threads.running.insert(thread);
        }
        work();
        LeftThreads& threads = leftThreads();
        std::lock_guard lock(threads.mutex);
        threads.running.erase(threads.running.find(thread));
    });
}

} // namespace Background
