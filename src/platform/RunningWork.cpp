#include "platform/RunningWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Who works for which work, noted from any thread. Never destroyed: workers may note
// their end while static data goes.
struct WorkerTable {
    struct Counted {
        std::multiset<pid_t> threads;
        std::multiset<pid_t> processes;
    };
    std::mutex mutex;
    std::map<std::pair<const RunningWork*, quint64>, Counted> works;
    // The objects whose background work is a work's, while its ticket is active.
    std::unordered_multimap<const QObject*, RunningWork::Served> doneBy;
};

WorkerTable& workerTable()
{
    static WorkerTable* instance = new WorkerTable;
    return *instance;
}

// The works the calling thread serves now.
thread_local RunningWork::ServedList t_served;

pid_t servingThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

bool servingOnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

// Adds the work unless into has it already.
void addServed(RunningWork::ServedList& into, const RunningWork::Served& work)
{
    if (std::find(into.cbegin(), into.cend(), work) == into.cend())
        into.push_back(work);
}

template <typename Change>
void changeWorkerCounts(const RunningWork::ServedList& served, Change change)
{
    WorkerTable& shared = workerTable();
    std::lock_guard lock(shared.mutex);
    for (const RunningWork::Served& each : served) {
        const auto key = std::make_pair(each.owner, each.id);
        WorkerTable::Counted& counted = shared.works[key];
        change(counted);
        if (counted.threads.empty() && counted.processes.empty())
            shared.works.erase(key);
    }
}

void eraseOneWorker(std::multiset<pid_t>& from, pid_t value)
{
    if (const auto found = from.find(value); found != from.end())
        from.erase(found);
}

} // namespace

RunningWork::Ticket::Ticket(Ticket&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

RunningWork::Ticket& RunningWork::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        end();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

RunningWork::Ticket::~Ticket()
{
    end();
}

void RunningWork::Ticket::end()
{
    RunningWork* owner = std::exchange(m_owner, nullptr);
    const quint64 id = std::exchange(m_id, 0);
    if (!owner)
        return;
    if (owner->thread() == QThread::currentThread())
        owner->remove(id);
    else
        QMetaObject::invokeMethod(owner, [owner, id] { owner->remove(id); }, Qt::QueuedConnection);
}

RunningWork::ServedList RunningWork::Ticket::served() const
{
    if (!m_owner)
        return {};
    return {Served{m_owner, m_id}};
}

RunningWork::Serving::Serving(ServedList served)
    : m_served(std::move(served))
    , m_before(t_served)
{
    for (const Served& each : m_served)
        addServed(t_served, each);
    // The window's thread only hands the work on: its waits are the whole window's.
    m_counted = !m_served.empty() && !servingOnWindowThread();
    if (m_counted) {
        const pid_t thread = servingThreadId();
        changeWorkerCounts(m_served, [thread](WorkerTable::Counted& counted) { counted.threads.insert(thread); });
    }
}

RunningWork::Serving::~Serving()
{
    if (m_counted) {
        const pid_t thread = servingThreadId();
        changeWorkerCounts(m_served, [thread](WorkerTable::Counted& counted) { eraseOneWorker(counted.threads, thread); });
    }
    t_served = std::move(m_before);
}

RunningWork::Helping::Helping(pid_t process)
    : m_served(t_served)
    , m_process(process)
{
    changeWorkerCounts(m_served, [process](WorkerTable::Counted& counted) { counted.processes.insert(process); });
}

RunningWork::Helping::~Helping()
{
    changeWorkerCounts(m_served, [process = m_process](WorkerTable::Counted& counted) {
        eraseOneWorker(counted.processes, process);
    });
}

RunningWork::RunningWork(QObject* parent) : QObject(parent) {}

RunningWork::~RunningWork()
{
    // A register made for a while (tests) leaves no objects behind that would pass for
    // doing its work once their memory is used again.
    WorkerTable& shared = workerTable();
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.doneBy, [this](const auto& entry) { return entry.second.owner == this; });
}

RunningWork& RunningWork::shared()
{
    // Never destroyed: tickets may end while static data goes.
    static RunningWork* instance = new RunningWork;
    return *instance;
}

RunningWork::Ticket RunningWork::begin(const QString& title, std::function<void()> stop, const QObject* doneBy)
{
    const quint64 id = m_next++;
    m_entries.append({{id, title}, std::move(stop), false});
    if (doneBy) {
        WorkerTable& shared = workerTable();
        std::lock_guard lock(shared.mutex);
        shared.doneBy.emplace(doneBy, Served{this, id});
    }
    Q_EMIT changed();
    // Nothing new runs while the program stops its work: this work is stopped as soon
    // as whoever began it has its ticket.
    if (m_stopping)
        QTimer::singleShot(0, this, [this, id] { cancel(QList<quint64>{id}); });
    return Ticket(this, id);
}

QList<RunningWork::Work> RunningWork::works() const
{
    QList<Work> all;
    all.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        all.append(entry.work);
    return all;
}

RunningWork::Workers RunningWork::workersOf(quint64 id) const
{
    Workers workers;
    WorkerTable& shared = workerTable();
    std::lock_guard lock(shared.mutex);
    const auto found = shared.works.find(std::make_pair(this, id));
    if (found == shared.works.end())
        return workers;
    const std::set<pid_t> threads(found->second.threads.cbegin(), found->second.threads.cend());
    const std::set<pid_t> processes(found->second.processes.cbegin(), found->second.processes.cend());
    workers.threads.assign(threads.cbegin(), threads.cend());
    workers.processes.assign(processes.cbegin(), processes.cend());
    return workers;
}

RunningWork::ServedList RunningWork::servedHere(const QObject* context)
{
    ServedList served = t_served;
    if (context) {
        WorkerTable& shared = workerTable();
        std::lock_guard lock(shared.mutex);
        const auto [from, to] = shared.doneBy.equal_range(context);
        for (auto each = from; each != to; ++each)
            addServed(served, each->second);
    }
    return served;
}

void RunningWork::cancel(const QList<quint64>& ids)
{
    // A cancel may end its own ticket at once, or begin other work: the calls run on a
    // copy, each only while its work is still registered.
    QList<std::pair<quint64, std::function<void()>>> calls;
    for (Entry& entry : m_entries) {
        if (entry.cancelled || (!ids.isEmpty() && !ids.contains(entry.work.id)))
            continue;
        entry.cancelled = true;
        calls.append({entry.work.id, entry.cancel});
    }
    for (const auto& [id, call] : std::as_const(calls)) {
        const bool stillThere = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                            [id = id](const Entry& entry) { return entry.work.id == id; });
        if (stillThere && call)
            call();
    }
}

void RunningWork::stopAll()
{
    m_stopping = true;
    cancel();
}

void RunningWork::remove(quint64 id)
{
    const qsizetype removed = m_entries.removeIf([id](const Entry& entry) { return entry.work.id == id; });
    {
        WorkerTable& shared = workerTable();
        std::lock_guard lock(shared.mutex);
        std::erase_if(shared.doneBy, [served = Served{this, id}](const auto& entry) { return entry.second == served; });
    }
    if (removed > 0)
        Q_EMIT changed();
}
