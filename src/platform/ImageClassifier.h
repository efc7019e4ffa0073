#pragma once

#include "platform/ImageMetadata.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// What a picture shows, as far as this machine can judge it honestly: "screenshot"
// from the facts of its file (ImageMetadata::looksLikeScreenshot), "document" and
// "receipt" from how densely a quick text reading (TextRecognizer in fast mode) finds
// text in it. There is no model of things or food here, so no other label is ever
// reported. Slow (the text reading): call it on a worker.
namespace ImageClassifier {

// One label with its confidence (0 to 1); identifiers are lower case with "_".
struct Label {
    QString identifier;
    float confidence = 0;
    friend bool operator==(const Label&, const Label&) = default;
};

// The labels above 0.25 and the number of characters read in the picture (all lines
// joined without separator, counted as a reader sees them).
struct Observation {
    QList<Label> labels;
    qsizetype characters = 0;
};

// Judges the picture (normally a small thumbnail) together with the facts of its file,
// when there is one.
Observation observe(const QImage& picture, const std::optional<ImageMetadata::Facts>& file);

} // namespace ImageClassifier
