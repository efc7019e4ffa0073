#pragma once

#include "core/MediaItem.h"
#include "platform/GeoPosition.h"
#include "platform/ImageClassifier.h"
#include "platform/ImageMetadata.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the sorter reads of files before it groups them: which files below a folder
// are pictures or videos, where a video was taken, and what a picture shows judged
// from the labels of a classification and the amount of text in it. Pure functions
// and file reads only; safe on any thread.
namespace PhotoReading {

// Most files one folder analysis reads.
inline constexpr int maxFiles = 5000;

// The pictures and videos below the folder in walk order (a folder's files and
// subfolders in listing order, each subfolder walked where it stands), at most
// maxFiles. Hidden names are passed over, the agent's skipped folders and the Photos
// library's folder (read through the library) are never entered, audio is left out and
// links are not followed. An unreadable or missing folder gives an empty list.
QStringList mediaFiles(const QString& folder);

// One file as an item: a picture's EXIF capture date (local time) and GPS place
// (ImageMetadata), a video's creation time and ISO 6709 location (VideoMetadata),
// else the file's birth time as the date;
// never its modification time. The extension alone says whether it is a video. Fields
// that cannot be read stay empty.
MediaItem readItem(const QString& path);

// One label of a picture's classification with its confidence (0 to 1).
using Label = ImageClassifier::Label;

// The kind a picture gets and whether its text is worth a full-size reading for the
// recipe test.
struct Classification {
    MediaItem::Kind kind = MediaItem::Kind::normal;
    bool needsText = false;
    friend bool operator==(const Classification&, const Classification&) = default;
};

// The labels that mark food, in the order they are tested.
const QStringList& foodLabels();
// The labels that mark product photos.
const QSet<QString>& productLabels();

// The decision for one picture from its labels above 0.25 (in the classifier's order)
// and the number of characters read in it. Thresholds are strict and compared as
// 32-bit floats.
Classification classify(const QList<Label>& labels, qsizetype characters);

// The decision for a thumbnail and the facts of its file, from what the classifier
// layer can judge (ImageClassifier): screenshots, documents and receipts; closer gives
// the picture larger where its text is read. Slow where there is text.
Classification classifyPicture(const QImage& thumbnail, const std::optional<ImageMetadata::Facts>& file,
                               const ImageClassifier::Closer& closer = {});

} // namespace PhotoReading
