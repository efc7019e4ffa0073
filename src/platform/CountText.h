#pragma once

#include <QString>

// Counts as the program writes them, German style with the thousands point: "5.000".
namespace CountText {

QString number(qint64 count);
// "1 Element", "12 Elemente", "5.000 Elemente".
QString items(qint64 count);

} // namespace CountText
