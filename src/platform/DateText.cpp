/*
 * Formats dates through the default QLocale; those with a time share one helper.
 */
#include "platform/DateText.h"

#include <QLocale>

namespace DateText {

namespace {

QString format(const QDateTime& when, const QString& pattern)
{
    // Without the conversion, 23:30 UTC would show the wrong day east of Greenwich.
    return QLocale().toString(when.toLocalTime(), pattern);
}

} // namespace

QString abbreviated(const QDateTime& when)
{
    return format(when, QStringLiteral("d. MMM yyyy, HH:mm"));
}

QString longForm(const QDateTime& when)
{
    return format(when, QStringLiteral("d. MMMM yyyy, HH:mm"));
}

QString abbreviatedDate(const QDate& day)
{
    // A QDate carries no time zone, so the day prints unshifted.
    return QLocale().toString(day, QStringLiteral("d. MMM yyyy"));
}

QString longDate(const QDate& day)
{
    return QLocale().toString(day, QStringLiteral("d. MMMM yyyy"));
}

} // namespace DateText
