#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Pictures of what a file holds, for icon tiles and previews: pictures by the image
// readers Qt has installed (scaled while reading and on the calling thread alone,
// turned upright by their orientation mark: ImageWork), PDF documents by their first
// page where the program is built with Qt PDF, videos by a frame near their start.
// Other files have none. Nothing here reports errors: a file that cannot be read
// gives a null image. Callable from any thread; meant for worker threads.
namespace Thumbnailer {

// True when the file's type (by its name) may have a picture.
bool mayHaveThumbnail(const QString& path);

// The picture scaled to fit a square of `edge` pixels (never enlarged); null when
// the file has none.
QImage make(const QString& path, int edge);

// The picture in an image file of any name, read the same way: only from a regular
// file, with the readers' allocation limit, scaled to fit `edge` (never enlarged);
// null when the file holds no picture that can be read.
QImage picture(const QString& path, int edge);
// The same, scaled to fit the box (never enlarged).
QImage picture(const QString& path, QSize box);

// The size of the picture in an image file of any name, as its header gives it, read
// only from a regular file; invalid when the file holds no picture Qt can read.
QSize pictureSize(const QString& path);

} // namespace Thumbnailer
