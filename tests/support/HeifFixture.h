#pragma once

#include <QImage>
#include <QString>

namespace TestSupport {

// Writes the picture as a HEIC file, stored turned 90° with the turn to undo noted in
// the file (as phones write portrait pictures). False when libheif has no HEVC
// encoder here (callers skip) or the file cannot be written.
bool writeHeic(const QImage& picture, const QString& path);

} // namespace TestSupport
