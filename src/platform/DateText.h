#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The German date forms the screens show, in the program's locale (German whatever
// the system says): abbreviated "3. Feb. 2025, 14:05", long "3. Februar 2025, 14:05"
// (no weekday), and both without the time. Times are local and in 24 hours.
namespace DateText {

// "d. MMM yyyy, HH:mm": the last check, journal runs, list rows.
QString abbreviated(const QDateTime& when);
// "d. MMMM yyyy, HH:mm".
QString longForm(const QDateTime& when);
// "d. MMM yyyy".
QString abbreviatedDate(const QDate& day);
// "d. MMMM yyyy".
QString longDate(const QDate& day);

} // namespace DateText
