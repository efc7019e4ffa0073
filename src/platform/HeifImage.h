#pragma once

#include <QImage>
#include <QString>

// The program's one decoder of HEIC and HEIF pictures, through libheif (Qt reads no
// HEIF here). The picture comes out upright: the file's rotation and mirroring are
// applied. Pictures larger than kMaxSide on a side are refused before decoding. Safe
// to call from several threads; meant for workers.
namespace HeifImage {

// The largest width or height accepted.
inline constexpr int kMaxSide = 16384;

// True when the file's first bytes mark a HEIF container (a "ftyp" box of a HEIF
// brand).
bool isHeif(const QString& path);

// The primary picture of the file, scaled down to at most maxSide pixels on its long
// side (never enlarged); null when the file cannot be read or decoded.
QImage read(const QString& path, int maxSide);

} // namespace HeifImage
