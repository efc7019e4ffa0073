#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

// Waiting a bounded time for a call that may never come back: listing or testing a
// folder on a network share whose server has stopped answering blocks in the kernel,
// where nothing can cancel it. The call runs on a thread of its own that is let go
// when the time is up; a pool thread would stay blocked, and the pools are waited for
// when the program quits. The work must own or copy everything it uses.
namespace TimeLimit {

// work()'s result, or nothing when it did not finish within limit (or no thread
// could be started). Call it from a worker thread: it blocks for up to limit.
template <typename T>
std::optional<T> run(std::chrono::milliseconds limit, std::function<T()> work)
{
    struct Slot {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<T> result;
    };
    auto slot = std::make_shared<Slot>();
    try {
        std::thread([slot, work = std::move(work)] {
            T result = work();
            std::lock_guard lock(slot->mutex);
            slot->result = std::move(result);
            slot->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(slot->mutex);
    if (!slot->finished.wait_for(lock, limit, [&] { return slot->result.has_value(); }))
        return std::nullopt;
    return std::move(slot->result);
}

} // namespace TimeLimit
