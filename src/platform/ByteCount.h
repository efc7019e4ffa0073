#pragma once

#include <QString>

// The one byte formatter of the program: decimal units (1 KB = 1000 bytes), German
// decimal comma, trailing zeros dropped. Bytes and kilobytes are whole numbers,
// megabytes carry one decimal, gigabytes and larger two: "0 Byte", "999 Byte",
// "2 KB", "1,5 MB", "1,23 GB", "4,5 TB".
namespace ByteCount {

QString format(qint64 bytes);

} // namespace ByteCount
