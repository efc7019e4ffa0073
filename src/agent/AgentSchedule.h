#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QTimer;

// The cleanup agent's schedule: one repeating timer that looks every 600 seconds
// whether a scan is due. The timer is a child of the agent; the agent decides what a
// due scan does.
class AgentSchedule final {
public:
    // The intervals the settings offer, in hours, with their German titles: "Nur von
    // Hand" (0), "Stündlich", "Alle 6 Stunden", "Täglich" (the default), "Wöchentlich".
    struct IntervalOption {
        qint64 hours;
        QString title;
    };
    static QList<IntervalOption> intervalOptions();

    // The timer looks this often whether a scan is due.
    static constexpr int timerSeconds = 600;

    // A schedule whose timer, once there is one, belongs to owner and calls fired.
    AgentSchedule(QObject* owner, std::function<void()> fired);

    // Replaces the timer by one for the interval; none below 1 hour.
    void restart(qint64 intervalHours);
    // The interval in seconds the live timer compares with; nothing without one.
    std::optional<double> intervalSeconds() const;
    // True while a timer is live and the interval has passed since the last scan, or
    // there was none.
    bool isDue(const std::optional<QDateTime>& lastRun, const QDateTime& now) const;

private:
    QObject* m_owner;
    std::function<void()> m_fired;
    QTimer* m_timer = nullptr;
    double m_intervalSeconds = 0;
};
