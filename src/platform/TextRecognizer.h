#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// The program's one reader of text in pictures: Tesseract with its German and English
// data. Each worker thread keeps one engine for its life, so a run over many pictures
// starts the engine once per thread. Slow: call it on a worker, never on the main
// thread. Works whatever locale the process runs under.
namespace TextRecognizer {

// How the engine reads: with German and English data and their dictionaries (for
// text worth keeping), or quickly with English data and no dictionaries (for judging
// how much text a small picture holds).
enum class Mode { accurate, fast };

// One recognised line and where it stands in the picture.
struct Line {
    QString text;
    QRect box;
};

// The recognised lines of the picture in reading order, empty ones left out; none
// when there is no text or the recognition fails.
QList<Line> lines(const QImage& image, Mode mode);

// The accurate lines joined by "\n" (no line feed at the end); "" when there is no
// text or the recognition fails.
QString read(const QImage& image);

} // namespace TextRecognizer
