#include "agent/AgentSchedule.h"

#include <QTimer>

#include <limits>

namespace {

// Hours beyond this would overflow the count of seconds; such a stored value means
// "practically never" and is treated as the largest interval that can be counted.
constexpr qint64 kMaxIntervalHours = std::numeric_limits<qint64>::max() / 3600;

} // namespace

QList<AgentSchedule::IntervalOption> AgentSchedule::intervalOptions()
{
    return {{0, QStringLiteral("Nur von Hand")},
            {1, QStringLiteral("Stündlich")},
            {6, QStringLiteral("Alle 6 Stunden")},
            {24, QStringLiteral("Täglich")},
            {168, QStringLiteral("Wöchentlich")}};
}

AgentSchedule::AgentSchedule(QObject* owner, std::function<void()> fired)
    : m_owner(owner)
    , m_fired(std::move(fired))
{
}

void AgentSchedule::restart(qint64 intervalHours)
{
    delete m_timer;
    m_timer = nullptr;
    if (intervalHours < 1)
        return;
    m_intervalSeconds = double(std::min(intervalHours, kMaxIntervalHours) * 3600);
    m_timer = new QTimer(m_owner);
    m_timer->setInterval(std::chrono::seconds(timerSeconds));
    QObject::connect(m_timer, &QTimer::timeout, m_owner, [fired = m_fired] { fired(); });
    m_timer->start();
}

std::optional<double> AgentSchedule::intervalSeconds() const
{
    if (!m_timer || !m_timer->isActive())
        return std::nullopt;
    return m_intervalSeconds;
}

bool AgentSchedule::isDue(const std::optional<QDateTime>& lastRun, const QDateTime& now) const
{
    if (!intervalSeconds())
        return false;
    // Negative when the last run lies in the future: not due.
    return !lastRun || double(lastRun->msecsTo(now)) / 1000.0 >= m_intervalSeconds;
}
