#include "platform/RunningWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Every register, so that a ticket finds the one it belongs to (ids are unique in the
// process); tests make registers of their own beside the shared one.
struct Registers {
    std::mutex mutex;
    QList<RunningWork*> all;
};

Registers& registers()
{
    static Registers* instance = new Registers;
    return *instance;
}

std::atomic<quint64> nextId{1};

} // namespace

RunningWork::Ticket::Ticket(Ticket&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

RunningWork::Ticket& RunningWork::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        end();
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
    const quint64 id = std::exchange(m_id, 0);
    if (id != 0)
        reach([id](RunningWork& work) { work.remove(id); });
}

void RunningWork::Ticket::setTitle(const QString& title)
{
    if (m_id != 0)
        reach([id = m_id, title](RunningWork& work) { work.retitle(id, title); });
}

void RunningWork::Ticket::reach(const std::function<void(RunningWork&)>& call)
{
    // Registers of this thread are called once the lock is given back (what they
    // announce may end other tickets); those of other threads get the call queued.
    QList<QPointer<RunningWork>> here;
    {
        Registers& state = registers();
        std::lock_guard lock(state.mutex);
        for (RunningWork* each : std::as_const(state.all)) {
            if (each->thread() == QThread::currentThread())
                here.append(each);
            else
                QMetaObject::invokeMethod(each, [each, call] { call(*each); }, Qt::QueuedConnection);
        }
    }
    for (const QPointer<RunningWork>& each : std::as_const(here)) {
        if (each)
            call(*each);
    }
}

RunningWork::RunningWork(QObject* parent) : QObject(parent)
{
    Registers& state = registers();
    std::lock_guard lock(state.mutex);
    state.all.append(this);
}

RunningWork::~RunningWork()
{
    Registers& state = registers();
    std::lock_guard lock(state.mutex);
    state.all.removeAll(this);
}

RunningWork& RunningWork::shared()
{
    // Never destroyed: tickets may end while static data goes.
    static RunningWork* instance = new RunningWork;
    return *instance;
}

RunningWork::Ticket RunningWork::begin(const QString& title, const QStringList& places, std::function<void()> stop)
{
    const quint64 id = nextId.fetch_add(1);
    m_entries.append({{id, title, places}, std::move(stop), false});
    Q_EMIT changed();
    // Nothing new runs while the program stops its work: this work is stopped as soon
    // as whoever began it has its ticket.
    if (m_stopping)
        QTimer::singleShot(0, this, [this, id] { cancel(QList<quint64>{id}); });
    return Ticket(id);
}

QList<RunningWork::Work> RunningWork::works() const
{
    QList<Work> all;
    all.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        all.append(entry.work);
    return all;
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
    if (removed > 0)
        Q_EMIT changed();
}

void RunningWork::retitle(quint64 id, const QString& title)
{
    for (Entry& entry : m_entries) {
        if (entry.work.id == id && entry.work.title != title) {
            entry.work.title = title;
            Q_EMIT changed();
        }
    }
}
