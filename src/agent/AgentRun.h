#pragma once

#include "platform/Background.h"
#include "platform/RunningWork.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class AgentState;
class RunRecord;

// The frame of the agent's long operations (a scan, an analysis, an execution, an
// undo): one run's state and steps in a QObject owned by the agent, that applies its
// results to the agent's state itself. Each step's slow work goes to the pool through
// Background::run with the run as its context, so that what comes back after the
// agent (and with it the run) is gone is dropped. The future finishes when the run has
// shown its outcome, or ends cancelled when the run is destroyed before.
//
// A run whose work changes files is abandoned when the program quits or the agent goes
// (abandon()): it waits for the work in flight, applies what it did, and starts
// nothing more, so that nothing done on disk goes unrecorded. While the program quits
// it waits no longer than quitting waits for that work (Background::quitDeadline):
// work on items of a volume that may not answer runs on a pool that quitting leaves,
// and what it would do after such a wait is not done (Shutdown::requested()).
class AgentRun : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentRun)

public:
    ~AgentRun() override;

    QFuture<void> future() { return m_promise.future(); }

    // Asks the work in flight to end soon (stopping()), waits for it, applies its
    // outcome, and lets the run record what it did without going on (abandoned()).
    // Called at most once; later calls do nothing.
    void abandon();
    bool abandoning() const { return m_abandoning; }
    // Abandoned while work was in flight that did not come back: dropped before it ran,
    // or still running when quitting stopped waiting. It may yet act.
    bool workLeftBehind() const { return m_workLeftBehind; }

Q_SIGNALS:
    // The run has shown its outcome; its future finishes next.
    void ended();

protected:
    explicit AgentRun(AgentState& agent);

    AgentState& agent() const { return m_agent; }
    // Announces `ended`, finishes the future and lets the run go.
    void end();
    // The end of a run that changed files: stores the agent's settings (when store is
    // given), then lets the run's record go (when there is one), off the window's
    // thread (while the run is abandoned, at once); then the run's work leaves the
    // register (ticket) and the run ends.
    void endRecorded(std::function<void()> store, std::shared_ptr<RunRecord> record, RunningWork::Ticket& ticket);

    // Runs work on the pool and then done(result) here, like Background::run, but an
    // abandon() meanwhile waits for the work and calls done itself; done then sees
    // abandoning() and should not go on. Work that never started (the pool closed), or
    // that has not ended by the time quitting stops waiting, gives no result, and done
    // is not called. Work on items of a volume that may not answer (touching) runs on
    // the pool that quitting leaves.
    template <typename Work, typename Done>
    void runAwaited(Work work, Done done, const QStringList& touching = {});

private:
    // What the run asks of its work in flight when it is abandoned, before it waits.
    virtual void stopping() {}
    // What the run records when it is abandoned, after the work in flight is applied.
    virtual void abandoned() {}
    // What quitting does with work on these paths: leaves it when any may lie on a
    // volume that may not answer.
    static Background::AtQuit atQuitFor(const QStringList& touching);

    template <typename Result>
    struct InFlight {
        std::mutex mutex;
        std::condition_variable settled;
        bool over = false;
        std::optional<Result> result;
        bool taken = false;

        void put(std::optional<Result> outcome)
        {
            std::lock_guard lock(mutex);
            result = std::move(outcome);
            over = true;
            settled.notify_all();
        }
        std::optional<Result> waitAndTake(const QDeadlineTimer& until)
        {
            std::unique_lock lock(mutex);
            taken = true;
            if (until.isForever())
                settled.wait(lock, [this] { return over; });
            else if (!settled.wait_until(lock, until.deadline<std::chrono::steady_clock>(), [this] { return over; }))
                return std::nullopt;
            return std::move(result);
        }
        std::optional<Result> take()
        {
            std::lock_guard lock(mutex);
            if (taken || !over)
                return std::nullopt;
            taken = true;
            return std::move(result);
        }
    };

    // Ends the wait of an abandon for work that is dropped without running.
    template <typename Result>
    struct Ticket {
        std::shared_ptr<InFlight<Result>> flight;
        std::optional<Result> outcome;
        ~Ticket() { flight->put(std::move(outcome)); }
    };

    AgentState& m_agent;
    QPromise<void> m_promise;
    bool m_abandoning = false;
    bool m_workLeftBehind = false;
    // Waits for the work in flight and applies it; false when it did not come back.
    std::function<bool()> m_awaitInFlight;
};

template <typename Work, typename Done>
void AgentRun::runAwaited(Work work, Done done, const QStringList& touching)
{
    using Result = std::invoke_result_t<Work&>;
    auto flight = std::make_shared<InFlight<Result>>();
    auto ticket = std::make_shared<Ticket<Result>>();
    ticket->flight = flight;
    const Background::AtQuit atQuit = atQuitFor(touching);
    m_awaitInFlight = [flight, done, atQuit]() mutable {
        std::optional<Result> outcome = flight->waitAndTake(Background::quitDeadline(atQuit));
        if (!outcome)
            return false;
        done(std::move(*outcome));
        return true;
    };
    Background::run(
        this,
        // The ticket is let go with the work, after it ran or when it was dropped.
        [ticket = std::move(ticket), work = std::move(work)]() mutable {
            ticket->outcome = work();
            ticket.reset();
        },
        [this, flight, done]() mutable {
            if (std::optional<Result> outcome = flight->take()) {
                m_awaitInFlight = nullptr;
                done(std::move(*outcome));
            }
        },
        atQuit == Background::AtQuit::leave ? Background::volumePool() : Background::pool());
}
