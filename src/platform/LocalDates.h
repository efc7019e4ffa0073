#pragma once

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <limits>

// Instants of one long list (an index, a device's files) as dates in the system's time
// zone, each at the offset the zone had then. Each stretch of the zone between two of
// its transitions (a summer, a winter) is looked up once, and a date takes its offset
// from there. Converting through the C library's local time would look at
// /etc/localtime again for every date when TZ is unset, and converting through the
// zone itself costs nearly as much. One object serves one thread.
class LocalDates final {
public:
    QDateTime atMSecs(qint64 msecs)
    {
        if (!m_zone.isValid())
            return QDateTime::fromMSecsSinceEpoch(msecs);
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offsetAt(msecs));
    }
    QDateTime atSecs(qint64 secs) { return atMSecs(secs * 1000); }

private:
    struct Stretch {
        qint64 from;  // the first instant, inclusive
        qint64 until; // exclusive
        int offset;   // seconds east of UTC
        bool holds(qint64 msecs) const { return msecs >= from && msecs < until; }
    };

    int offsetAt(qint64 msecs)
    {
        if (m_last < m_stretches.size() && m_stretches.at(m_last).holds(msecs))
            return m_stretches.at(m_last).offset;
        for (qsizetype i = 0; i < m_stretches.size(); ++i) {
            if (m_stretches.at(i).holds(msecs)) {
                m_last = i;
                return m_stretches.at(i).offset;
            }
        }
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        const QTimeZone::OffsetData before = m_zone.previousTransition(utc.addMSecs(1));
        const QTimeZone::OffsetData after = m_zone.nextTransition(utc);
        Stretch stretch{before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                        after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max(),
                        m_zone.offsetFromUtc(utc)};
        // A zone whose transitions do not frame the instant answers for it alone.
        if (!stretch.holds(msecs))
            return stretch.offset;
        m_stretches.append(stretch);
        m_last = m_stretches.size() - 1;
        return stretch.offset;
    }

    const QTimeZone m_zone = QTimeZone::systemTimeZone();
    QList<Stretch> m_stretches;
    qsizetype m_last = 0;
};
