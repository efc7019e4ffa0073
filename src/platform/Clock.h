#pragma once

#include <QDateTime>

#include <functional>

namespace Clock {

// "The distant past": the date of an entry that reports none. Sorts before every real date.
inline QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Injectable time source for models that measure ages and intervals.
using Now = std::function<QDateTime()>;

inline Now system()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

} // namespace Clock
