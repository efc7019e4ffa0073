#include "platform/RunningWork.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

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

RunningWork::RunningWork(QObject* parent) : QObject(parent) {}

RunningWork::~RunningWork() = default;

RunningWork& RunningWork::shared()
{
    // Never destroyed: tickets may end while static data goes.
    static RunningWork* instance = new RunningWork;
    return *instance;
}

RunningWork::Ticket RunningWork::begin(const QString& title, QStringList places, std::function<void()> stop)
{
    const quint64 id = m_next++;
    places.removeDuplicates();
    m_entries.append({{id, title, std::move(places)}, std::move(stop), false});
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
