// The cleanup agent's schedule: one repeating timer that looks every 600 seconds
// whether a scan is due, and the catch-up scan when the schedule is (re)started.

#include "agent/CleanupAgent.h"

#include <QPointer>
#include <QTimer>

#include <limits>

namespace {

// Hours beyond this would overflow the count of seconds; such a stored value means
// "practically never" and is treated as the largest interval that can be counted.
constexpr qint64 kMaxIntervalHours = std::numeric_limits<qint64>::max() / 3600;

// Seconds from `since` to `now`; negative when `since` lies in the future.
double secondsBetween(const QDateTime& since, const QDateTime& now)
{
    return double(since.msecsTo(now)) / 1000.0;
}

} // namespace

QList<CleanupAgent::IntervalOption> CleanupAgent::intervalOptions()
{
    return {{0, QStringLiteral("Nur von Hand")},
            {1, QStringLiteral("Stündlich")},
            {6, QStringLiteral("Alle 6 Stunden")},
            {24, QStringLiteral("Täglich")},
            {168, QStringLiteral("Wöchentlich")}};
}

void CleanupAgent::schedule()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    if (m_intervalHours < 1)
        return;
    m_timerIntervalSeconds = double(std::min(m_intervalHours, kMaxIntervalHours) * 3600);
    m_timer = new QTimer(this);
    m_timer->setInterval(std::chrono::seconds(scheduleTimerSeconds));
    connect(m_timer, &QTimer::timeout, this, [this] { handleScheduleTimer(); });
    m_timer->start();

    // Catch-up: an overdue scan runs at once (after the current event, so that a
    // change of the interval has been announced everywhere first), without the
    // receipt scan.
    if (!m_lastRun || secondsBetween(*m_lastRun, m_now()) >= m_timerIntervalSeconds)
        QMetaObject::invokeMethod(this, [this] { scan(true); }, Qt::QueuedConnection);
}

std::optional<double> CleanupAgent::scheduledIntervalSeconds() const
{
    if (!m_timer || !m_timer->isActive())
        return std::nullopt;
    return m_timerIntervalSeconds;
}

QFuture<void> CleanupAgent::handleScheduleTimer()
{
    if (!scheduledIntervalSeconds() || m_running)
        return QtFuture::makeReadyFuture();
    if (m_lastRun && secondsBetween(*m_lastRun, m_now()) < m_timerIntervalSeconds)
        return QtFuture::makeReadyFuture();
    QPointer<CleanupAgent> guard(this);
    return scan(true).then(this, [guard] {
        if (!guard || !guard->m_scheduledFollowUp)
            return QtFuture::makeReadyFuture();
        return guard->m_scheduledFollowUp();
    }).unwrap();
}

void CleanupAgent::setScheduledFollowUp(FollowUp followUp)
{
    m_scheduledFollowUp = std::move(followUp);
}

void CleanupAgent::setClock(Clock::Now now)
{
    m_now = now ? std::move(now) : Clock::system();
}
