/*
 * Formats counts in German, whatever the system locale.
 */
#include "platform/CountText.h"

#include <QLocale>

namespace CountText {

QString number(qint64 count)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(count);
}

QString items(qint64 count)
{
    // Only exactly 1 is singular: 0 gives "0 Elemente".
    return number(count) + (count == 1 ? QStringLiteral(" Element") : QStringLiteral(" Elemente"));
}

} // namespace CountText
