#include "core/WorkWaits.h"

#include "core/VolumeAnswers.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/BlockedCalls.h"

#include <QSet>

#include <set>

namespace {

// More processor time than a waiting thread takes when it is woken: a step of its own.
constexpr quint64 kStepRunTime = 1'000'000; // ns

} // namespace

WorkWaits::WorkWaits(const RunningWork& work, QObject* parent)
    : QObject(parent)
    , m_work(work)
    , m_answers(new VolumeAnswers(this))
{
    connect(m_answers, &VolumeAnswers::changed, this, &WorkWaits::changed);
}

WorkWaits::~WorkWaits() = default;

void WorkWaits::forget()
{
    ++m_round;
    m_answers->forget();
    m_looks.clear();
    m_stuck.clear();
}

void WorkWaits::look(quint64 id)
{
    Look& look = m_looks[id];
    look.running = true;
    look.startedAt = std::chrono::steady_clock::now();
    Background::run(
        this,
        [workers = m_work.workersOf(id)] {
            std::vector<Observed> observed;
            const auto add = [&observed](pid_t process, pid_t thread) {
                const std::optional<BlockedCalls::ThreadWait> wait = BlockedCalls::waitOf(process, thread);
                if (!wait)
                    return;
                Observed seen{process, thread, {}, wait->call, wait->runTime};
                // The mount table alone tells the volume; the volume itself is not asked.
                for (const QString& subject : wait->subjects) {
                    if (std::optional<QString> volume = Volumes::mountThatMayHang(subject))
                        seen.places.push_back({subject, std::move(*volume)});
                }
                observed.push_back(std::move(seen));
            };
            for (const pid_t thread : workers.threads)
                add(0, thread);
            for (const pid_t process : workers.processes) {
                for (const pid_t thread : BlockedCalls::threadsOf(process))
                    add(process, thread);
            }
            return observed;
        },
        [this, id, round = m_round](std::vector<Observed> observed) {
            if (round != m_round)
                return;
            const auto found = m_looks.find(id);
            if (found == m_looks.end())
                return;
            const bool first = !found->seen;
            found->running = false;
            found->seen = true;
            found->observed = std::move(observed);
            if (first)
                Q_EMIT changed();
        },
        Background::volumePool());
}

WorkWaits::Judgement WorkWaits::judgeLook(const Look& look, std::chrono::steady_clock::time_point now)
{
    // A look that has not come back for long is held by a thread stuck in the kernel.
    if (look.running && now - look.startedAt >= VolumeAnswers::kSilentAfter)
        return {State::waitsOnSilentVolume, {}, {}};
    if (!look.seen)
        return {State::undecided, {}, {}};
    Judgement worst;
    for (const Observed& each : look.observed) {
        if (each.places.empty())
            continue;
        const auto [entry, first] = m_stuck.try_emplace({each.process, each.thread});
        Stuck& stuck = entry->second;
        // A thread that waits in a call is woken now and then without a step (a signal has
        // it look whether it must end): the same call with the processor time barely
        // grown is still that one call.
        if (first || stuck.call != each.call || each.runTime - stuck.runTime > kStepRunTime)
            stuck = Stuck{each.call, each.runTime, now};
        // A call on several volumes (a copy from one share to another) waits on the one
        // that does not answer.
        for (const Place& place : each.places) {
            m_answers->watch(place.volume);
            Judgement judged;
            switch (m_answers->state(place.volume)) {
            case VolumeAnswers::State::answers:
                continue;
            case VolumeAnswers::State::unknown:
                judged = {State::undecided, place.volume, place.path};
                break;
            case VolumeAnswers::State::silent:
                // Both must hold: the volume leaves a look unanswered, and this thread has
                // not taken a step in as long.
                judged = {now - stuck.since >= VolumeAnswers::kSilentAfter ? State::waitsOnSilentVolume
                                                                             : State::undecided,
                          place.volume, place.path};
                break;
            }
            if (int(judged.state) > int(worst.state))
                worst = judged;
        }
    }
    return worst;
}

QHash<quint64, WorkWaits::Judgement> WorkWaits::judge()
{
    const auto now = std::chrono::steady_clock::now();
    QHash<quint64, Judgement> judged;
    QSet<quint64> registered;
    std::set<std::pair<pid_t, pid_t>> threads;
    for (const RunningWork::Work& work : m_work.works()) {
        registered.insert(work.id);
        const Look& look = m_looks[work.id];
        judged.insert(work.id, judgeLook(look, now));
        for (const Observed& each : look.observed)
            threads.insert({each.process, each.thread});
        if (!look.running)
            this->look(work.id);
    }
    // What is no longer there starts anew if it comes back.
    m_looks.removeIf([&registered](const auto& entry) { return !registered.contains(entry.key()); });
    std::erase_if(m_stuck, [&threads](const auto& entry) { return !threads.count(entry.first); });
    return judged;
}
