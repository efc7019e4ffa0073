#pragma once

#include <QImage>
#include <QSize>

class QImageReader;

// Pictures read, scaled and converted by the calling thread alone. Qt splits the
// smooth scaling and the format conversion of a large image (and the raster engine its
// large fills) into pieces for one pool of the whole process, QThreadPool's global
// instance (a pool of Qt's own from Qt 6.6 on), whenever the caller is not one of that
// pool's threads, and waits for them. The window's painting waits on the same pool: a
// worker that scales photos there queues its pieces beside the window's, and while
// every core is busy the window stands until they are done. Work that decodes, scales
// or converts pictures on workers goes through here instead. Callable from any thread.
namespace ImageWork {

// The picture scaled smoothly to exactly size, pixel for pixel as Qt's smooth scaling
// scales a large picture: each pixel the average of the area it covers where the picture
// shrinks, drawn between its two nearest where it grows. Grey pictures are scaled as Qt
// scales large ones (small grey ones Qt paints). The picture keeps its format; indexed
// and one-bit ones come out as RGB32, or as premultiplied ARGB32 where they have alpha.
// Null for a null picture or an empty size.
QImage scaled(const QImage& image, QSize size);

// The picture fitted into the box, its proportions kept; never enlarged.
QImage fitted(const QImage& image, QSize box);

// The picture in another format, each pixel converted by Qt, in bands small enough that
// Qt converts each on the calling thread. Only for formats converted pixel by pixel: grey
// and colour formats of 16 bits and more, not the indexed and one-bit ones (which Qt
// dithers across rows); others are refused with a null image.
QImage converted(const QImage& image, QImage::Format format);

// A grey picture turned about its centre by degrees as QPainter::rotate() turns (clockwise
// on the screen), in a picture of its own size, each pixel drawn between its four
// nearest; what comes from beyond the picture's edge is the ground. Null unless grey.
QImage turned(const QImage& grey, qreal degrees, uchar ground);

// Sides beyond this are not decoded by read() (the reader's allocation limit bounds the rest).
inline constexpr int kMaxSide = 32768;

// The picture the reader holds, fitted into the box (never enlarged) and turned upright by
// its orientation mark: a JPEG is decoded at the least size its decoder's own scaling (by
// eighths) gives that still covers the box, where those eighths come out whole (else
// whole), a picture that its reader draws at any size (SVG) at the size that fits, every
// other one whole; what is left is scaled here. A JPEG read so is the picture Qt's reader
// gave when asked for the fitting size. Null when the reader holds no picture it can
// read, or one with a side beyond kMaxSide.
QImage read(QImageReader& reader, QSize box);

} // namespace ImageWork
