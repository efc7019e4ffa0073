#pragma once

#include "platform/ImageMetadata.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// What a picture shows, as far as this machine can judge it honestly: "screenshot"
// from the facts of its file (ImageMetadata::looksLikeScreenshot), "document" and
// "receipt" from real text in it. A quick look at the thumbnail for rows of small dark
// marks decides whether the picture is read at all; a picture that passes is read
// (TextRecognizer in fast mode: first strips around the rows the quick look found,
// then the whole picture, as it stands where its print is large enough, else closer)
// and its words are judged: only words the reader is sure of and that a German or
// English dictionary knows (or well-formed numbers and names read with high
// confidence) count as text. The "document" confidence is the
// share of all that was read that is such text, so a photograph whose textures the
// reader takes for letters scores near 0 and a photographed receipt or letter high.
// There is no model of things or food here, so no other label is ever reported.
// Slow where a picture is read: call it on a worker.
namespace ImageClassifier {

// One label with its confidence (0 to 1); identifiers are lower case with "_".
struct Label {
    QString identifier;
    float confidence = 0;
    friend bool operator==(const Label&, const Label&) = default;
};

// The labels above 0.25 and the number of characters of real text read in the
// picture (its credible words joined without separator, counted as a reader sees
// them).
struct Observation {
    QList<Label> labels;
    qsizetype characters = 0;
};

// The picture again, fitted into a square of the given edge (grey is enough), for a
// closer look when its thumbnail seems to hold text; a null image when there is none.
using Closer = std::function<QImage(int edge)>;

// The least edge of the closer look: the print of a receipt that fills the picture is
// legible there. Smaller print is looked at nearer, up to 3200 pixels.
inline constexpr int readingEdge = 1200;

// Whether the classifier sees things in a picture (products, food, papers by their
// look). Here it does not: documents and receipts are known by their text, and no
// product photo is ever recognised. Texts that promise more ask this first.
inline bool seesThings()
{
    return false;
}

// Judges the picture (normally a small thumbnail) together with the facts of its file,
// when there is one. Without a closer look the thumbnail itself is read, enlarged.
Observation observe(const QImage& picture, const std::optional<ImageMetadata::Facts>& file,
                    const Closer& closer = {});

// The quick look: the number of rows of small dark marks on a lighter ground, and
// the marks in them, as print shows them (marks of a letter's or word's size, their
// feet level, black or grey like ink); what it finds decides whether the picture is
// read, and where: only the places of the rows are read first.
struct Marks {
    int rows = 0;
    int marks = 0;
    // Where each row stands, how many marks it holds and how high they are on
    // average, in the picture looked at (the picture itself, or fitted into the edge
    // looked at when larger). The marks' height is the print's: a turned row's box is
    // higher than its letters.
    struct Row {
        QRect box;
        int marks = 0;
        double height = 0;
    };
    QList<Row> found;
    QSize looked;
    // Rows of print finer still (marks two pixels high), not counted above: print too
    // small to count where it was looked at. Counted only where asked for.
    int fineRows = 0;
};
// The picture is looked at fitted into a square of the edge given: the thumbnail's
// 600 pixels at first, more where its print was too small to count there. The rows of
// finer print are counted where countFine, given what was found, asks for them.
inline constexpr int lookEdge = 600;
Marks printedMarks(const QImage& picture, int edge = lookEdge,
                   const std::function<bool(const Marks& found)>& countFine = {});

// True when the dictionaries know the word (German or English, any case form they
// allow); false for everything when no dictionary is installed.
bool isKnownWord(const QString& word);

// Lets the dictionaries go (some megabytes) once pictures are done being read for a
// while; the next word asked loads them again.
void releaseDictionaries();

// Whether the dictionaries are loaded now.
bool dictionariesHeld();

} // namespace ImageClassifier
