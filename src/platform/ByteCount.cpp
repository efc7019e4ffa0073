/*
 * Turns a byte count into text by dividing by 1000 until the value, rounded to its unit's
 * decimals, is below 1000 or the units run out, then drops trailing zeros and sets the comma.
 */
#include "platform/ByteCount.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace ByteCount {

namespace {

struct Unit {
    const char16_t* name;
    int decimals;
};

constexpr std::array<Unit, 6> units{{
    {u"Byte", 0},
    {u"KB", 0},
    {u"MB", 1},
    {u"GB", 2},
    {u"TB", 2},
    {u"PB", 2},
}};

} // namespace

QString format(qint64 bytes)
{
    const bool negative = bytes < 0;
    // Converted to double before the abs, since the lowest qint64 has no positive counterpart.
    double value = std::abs(static_cast<double>(bytes));
    size_t unit = 0;
    double rounded = value;
    for (;;) {
        const double scale = std::pow(10.0, units[unit].decimals);
        rounded = std::round(value * scale) / scale;
        // 999 999 bytes round to 1000 KB, which reads as 1 MB.
        if (rounded < 1000.0 || unit + 1 == units.size())
            break;
        value /= 1000.0;
        ++unit;
    }
    QString number = QString::number(rounded, 'f', units[unit].decimals);
    // Zeros are cut only behind a point, so "100" stays whole, while "1.50" becomes "1,5" and
    // "2.00" becomes "2".
    if (number.contains(u'.')) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
        number.replace(u'.', u',');
    }
    if (negative && number != u"0")
        number.prepend(u'-');
    return number + u' ' + QString::fromUtf16(units[unit].name);
}

} // namespace ByteCount
