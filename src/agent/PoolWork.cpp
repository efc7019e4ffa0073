/*
 * Hands out the indexes below count one by one from an atomic counter that the caller and its pool
 * helpers share, so a thread that finishes early simply takes more. Once the caller's own loop
 * runs dry it closes the shared state and waits for just those helpers that have already entered.
 */
#include "agent/PoolWork.h"

#include "platform/Background.h"
#include "platform/Shutdown.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace PoolWork {

namespace {

// Shared with the helpers, which may start after the caller has returned: those find
// the work closed and touch nothing of the caller's.
struct Share {
    explicit Share(qsizetype count, const std::function<void(qsizetype)>& work) : count(count), work(&work) {}

    void loop()
    {
        for (qsizetype i = next.fetch_add(1, std::memory_order_relaxed); i < count && !Shutdown::requested();
             i = next.fetch_add(1, std::memory_order_relaxed))
            (*work)(i);
    }

    const qsizetype count;
    const std::function<void(qsizetype)>* const work;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    int active = 0;
    bool closed = false;
};

} // namespace

void forEach(qsizetype count, int helpers, const std::function<void(qsizetype)>& work)
{
    if (count <= 0)
        return;
    auto share = std::make_shared<Share>(count, work);
    // The caller takes a share itself: count 3 with helpers 8 starts two pool tasks, and count 1
    // starts none.
    for (int i = 0; i < helpers && i + 1 < count; ++i) {
        Background::start([share] {
            {
                // Checking closed and raising active under one lock leaves no gap: the caller
                // either sees this helper and waits, or the helper leaves before it touches work,
                // which dangles once forEach has returned.
                std::lock_guard lock(share->mutex);
                if (share->closed)
                    return;
                ++share->active;
            }
            share->loop();
            std::lock_guard lock(share->mutex);
            --share->active;
            share->idle.notify_all();
        });
    }
    share->loop();
    std::unique_lock lock(share->mutex);
    share->closed = true;
    share->idle.wait(lock, [&share] { return share->active == 0; });
}

} // namespace PoolWork
