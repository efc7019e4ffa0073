#pragma once

#include <QImage>
#include <QString>

// The program's one reader of text in pictures: Tesseract with its German and English
// data. Each worker thread keeps one engine for its life, so a run over many pictures
// starts the engine once per thread. Slow: call it on a worker, never on the main
// thread. Works whatever locale the process runs under.
namespace TextRecognizer {

// The recognised text lines of the picture in reading order, joined by "\n" (no line
// feed at the end); "" when there is no text or the recognition fails.
QString read(const QImage& image);

} // namespace TextRecognizer
