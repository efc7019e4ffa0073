#pragma once

#include <QImage>
#include <QString>

// A picture of a video file: a frame near its start (a second in, a tenth of the
// length for shorter videos, so that a black first frame is passed), decoded through
// libavcodec, scaled through libswscale to fit a square of `edge` pixels (never
// enlarged) and turned upright by the stream's rotation. Only regular files are
// opened, and decoding stops after a bounded number of packets. A file without a
// video stream that can be decoded gives a null image; nothing is reported. Safe to
// call from several threads; meant for workers.
namespace VideoFrame {

QImage nearStart(const QString& path, int edge);

} // namespace VideoFrame
