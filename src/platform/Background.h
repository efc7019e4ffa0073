#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <type_traits>
#include <utility>

// The one way slow work leaves the main thread and comes back. Work runs on a pool;
// what it hands back runs on the thread of a context object, and only while that
// object lives: a result for a pane, a scan or a view that is gone is dropped, never
// delivered to freed memory. The pools are owned here: when the program quits, the
// quitting flag is set and every pool is waited for, so no worker outlives the data
// it uses, except the pools of work that may wait on a volume that may not answer:
// quitting never joins those, and the process ends without them (quitProcess). Nor
// does anything else hold the program once it quits: the process ends a bound after
// the quitting flag, whatever still runs (armQuitDeadline).
namespace Background {

// A channel from any thread back to one context object. Made on the context's
// thread; closed for good when the context is destroyed. Posting and destruction are
// serialised, so a call is either queued at the context before it goes (and then
// removed with its other events) or not queued at all.
class Handback final {
public:
    // A channel to context, which must live on the calling thread.
    static std::shared_ptr<Handback> to(QObject* context);
    ~Handback();
    Handback(const Handback&) = delete;
    Handback& operator=(const Handback&) = delete;

    // Queues call to run on the context's thread, after what is already queued
    // there. False, and the call is dropped, once the context is gone.
    bool post(std::function<void()> call);
    // False once the context is gone; workers may end early then.
    bool alive() const;

private:
    explicit Handback(QObject* context);

    mutable std::mutex m_mutex;
    QObject* m_context;
    QMetaObject::Connection m_watch;
};

// Requests for work whose newest answer is all that counts, such as a look at a
// share: one run at a time, and the requests made while it runs fold into one more
// run after it, so a share that stopped answering holds one worker, not one a
// request. Used on one thread.
class OneRunAtATime final {
public:
    // True when a run is to start now; false when one is running and this request
    // folds into the run after it.
    bool start()
    {
        if (m_running) {
            m_again = true;
            return false;
        }
        m_running = true;
        return true;
    }
    // Ends the run; true when requests came meanwhile and one more run is due.
    bool finish()
    {
        m_running = false;
        return std::exchange(m_again, false);
    }

private:
    bool m_running = false;
    bool m_again = false;
};

// Threads a pool for work that may wait on a file keeps at least, however few
// processors the machine has: a read from a share that stopped answering, a slow stick
// or a helper process holds its thread, and the work behind it must still find one.
inline constexpr int kWaitingThreads = 4;

// What quitting does with a pool's work that still runs.
enum class AtQuit {
    // Waits for it; long work sees the quitting flag (Shutdown) and ends early.
    wait,
    // Leaves it: work that may wait on a volume that may not answer (a share, a FUSE
    // mount, a stick), where the wait may last for good. The process ends without it,
    // and work that acts once such a wait is over checks Shutdown::requested() first,
    // so nothing the user left behind by quitting is done later.
    leave,
};

// How long quitting gives work that still runs, counted from the quitting flag. Work
// that quitting leaves has kLeftGrace to end by itself: a cancelled copy that removes
// its temporary copy, a look at a share that answers; what runs after it waits on a
// volume that does not answer and is left. Everything else has kQuitBound, after
// which the process ends whatever still runs, so the program is gone within a second
// of its last window closing.
inline constexpr std::chrono::milliseconds kLeftGrace{250};
inline constexpr std::chrono::milliseconds kQuitBound{1000};
// How much longer than kQuitBound the end waits for local work that still holds the
// process (BlockedCalls): it ends by itself, and only a fault would keep it for good.
inline constexpr std::chrono::seconds kLocalPatience{30};

// Until when quitting waits for work of a pool of this kind: kLeftGrace or kQuitBound
// after the quitting flag, and forever before it is set. Whoever waits for its own
// workers while the program quits (a run that records what its worker did) waits no
// longer than this, for the pool the work runs on.
QDeadlineTimer quitDeadline(AtQuit atQuit);

// The program's pool for background work: as many threads as processors, and at
// least kWaitingThreads.
QThreadPool& pool();

// The pool for work that may wait on a volume that may not answer: a read, a look or
// a change on a share, a FUSE mount or a stick that may keep its thread for good.
// Quitting leaves it (AtQuit::leave). Many threads, since each such wait holds one.
QThreadPool& volumePool();

// The pool for the parallel pieces of one task that may wait on files (the entries of
// a big folder, the folders of many previews): QtConcurrent's maps are handed this
// pool, never Qt's global one, which the window's painting waits on. Its pieces never
// wait on a pool themselves; the task that hands them out runs elsewhere and waits
// for them, so quitting leaves this pool and waits for that task where it waits for
// the task's own pool. As many threads as processors, and at least kWaitingThreads.
QThreadPool& filePool();

// A pool of its own with at most maxThreads threads, for work that must not wait
// behind other work or flood the shared pool (copies, walks of big trees). Quitting
// waits for it like the shared pool, or leaves it (AtQuit::leave). It is named by
// where it was made, for the line that says what held the quitting.
QThreadPool& ownPool(int maxThreads, AtQuit atQuit = AtQuit::wait,
                     std::source_location madeAt = std::source_location::current());

// Sets the quitting flag, drops the work still queued and waits for every pool, those
// that quitting leaves too: no worker outlives the data it uses. Runs by itself when
// the application object is destroyed (in the program, once quitProcess() found no
// such work running); tests and helper programs may call it earlier.
void shutdown();

// From now on the process ends at quitDeadline(AtQuit::wait) when what still runs
// then waits on a volume that may not answer, or on nothing of files (BlockedCalls),
// the window's thread included, unless quitProcess() has returned before; local file
// work still running is given up to kLocalPatience more. It ends with the code
// quitProcess() was given (0 before), and standard error names what quitting still
// waited for. Sets the quitting flag. The program arms it as its
// event loop ends, so that nothing it did not foresee (a worker of a waited pool
// stuck on a share, a wait of the window's thread) holds it for good; any work cut
// off there is cut off as by a kill, which every write of the program survives
// (atomic replacement, journals, the hidden names of copies in progress).
void armQuitDeadline();

// Ends the program once its event loop is over and its windows are gone: sets the
// quitting flag, drops the work still queued and waits for the pools whose work
// quitting waits for (and for Qt's global pool), for as long as armQuitDeadline()
// lets it, and for those it leaves up to kLeftGrace after the flag; then, while work
// that quitting leaves still runs (it waits on a volume that does not answer), ends
// the process at once with exitCode, so that no destructor of static data that such
// work may still use runs, and nothing of that work happens later. Returns when no
// such work runs; main then returns as usual.
void quitProcess(int exitCode);

// Has the calling worker thread's heap hand back its free end to the system when the
// thread ends, after everything else the thread keeps (its text engines among them)
// is freed: a thread's heap shrinks only when a large block is freed in it, and
// trimming the process walks the heaps' free blocks but leaves their free ends, so
// what a thread that ends freed last would stay resident. Call it first in the
// thread's work, before the thread keeps anything of its own.
void trimHeapWhenThreadEnds();

// Trims the heaps of the threads that called trimHeapWhenThreadEnds and have ended
// since the last call, once more: other threads may have freed blocks of theirs
// later (results handed over, data shared by the threads), and the heap of an ended
// thread does not trim itself for small blocks freed. Call it when what the threads
// made is done with.
void trimHeapsOfEndedThreads();

// Runs work() on the pool. Nothing comes back. The work serves the user's work
// (RunningWork) that the calling thread serves, and the work whose background work is
// context's: quitting reads where it waits.
void start(std::function<void()> work, QThreadPool& on = pool(), const QObject* context = nullptr);

// Has the pool start all its threads now, from a worker of the shared pool: the first
// burst of work handed to it later, from the main thread, then finds them waiting
// instead of making them (a few milliseconds each). Threads left idle end as usual.
void prestart(QThreadPool& pool);

// Runs work() on the pool, then done(result) on context's thread, but only while
// context lives. work runs even when the context goes meanwhile: it must own or
// copy what it uses.
template <typename Work, typename Done>
void run(QObject* context, Work work, Done done, QThreadPool& on = pool())
{
    std::shared_ptr<Handback> back = Handback::to(context);
    start(
        [back = std::move(back), work = std::move(work), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                back->post(std::move(done));
            } else {
                back->post([result = work(), done = std::move(done)]() mutable { done(std::move(result)); });
            }
        },
        on, context);
}

// Runs work(handback) on the pool; work hands back as often as it likes (progress,
// batches of results) through the channel to context.
template <typename Work>
void stream(QObject* context, Work work, QThreadPool& on = pool())
{
    start([back = Handback::to(context), work = std::move(work)]() mutable { work(*back); }, on, context);
}

} // namespace Background
