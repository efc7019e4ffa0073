#include "platform/RunningWork.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

#include <utility>

namespace {

// The register that tickets report to; tickets made by a fresh register in a test
// report to it as well, since ids are never reused across registers.
QList<QPointer<RunningWork>>& registers()
{
    static QList<QPointer<RunningWork>> all;
    return all;
}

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
    if (id == 0)
        return;
    for (const QPointer<RunningWork>& each : std::as_const(registers())) {
        if (each)
            each->remove(id);
    }
}

void RunningWork::Ticket::setTitle(const QString& title)
{
    if (m_id == 0)
        return;
    for (const QPointer<RunningWork>& each : std::as_const(registers())) {
        if (each)
            each->retitle(m_id, title);
    }
}

RunningWork::RunningWork(QObject* parent) : QObject(parent)
{
    registers().append(this);
}

RunningWork::~RunningWork()
{
    registers().removeAll(this);
}

RunningWork& RunningWork::shared()
{
    // Never destroyed: tickets may end while static data goes.
    static RunningWork* instance = new RunningWork;
    return *instance;
}

RunningWork::Ticket RunningWork::begin(const QString& title, const QStringList& places, std::function<void()> cancel)
{
    // Ids are unique in the process, so a ticket finds its entry whichever register holds it.
    static quint64 next = 1;
    const quint64 id = next++;
    m_entries.append({{id, title, places}, std::move(cancel), false});
    Q_EMIT changed();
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
    // A cancel may end its own ticket at once (or begin other work): the calls run on
    // a copy, each only while its work is still registered.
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
