#pragma once

#include "platform/HeifImage.h"
#include "platform/ImageClassifier.h"
#include "platform/ImageMetadata.h"
#include "platform/PdfText.h"
#include "platform/TextRecognizer.h"

#include <cstddef>

// The readers of documents and pictures that need large libraries (Poppler and Qt PDF,
// Tesseract and Hunspell, libheif, Exiv2) live in a module of their own, loaded the
// first time one of them is used. PdfText, HeifImage, ImageMetadata, TextRecognizer and
// ImageClassifier forward to it; this is the module's table of their functions.
struct MediaLibrary {
    size_t size = sizeof(MediaLibrary);

    QString (*pdfFirstPage)(const QString& path);
    QImage (*pdfFirstPageImage)(const QString& path, int edge);
    bool (*heifIsHeif)(const QString& path);
    QImage (*heifRead)(const QString& path, int maxSide);
    void (*metadataSetUp)();
    std::optional<ImageMetadata::Facts> (*metadataRead)(const QString& path);
    std::optional<ImageMetadata::Facts> (*metadataReadThroughExiv2)(const QString& path);
    bool (*metadataLooksLikeScreenshot)(const ImageMetadata::Facts& facts);
    std::optional<QDateTime> (*metadataParseExifDate)(const QString& text);
    QList<TextRecognizer::Line> (*textLines)(const QImage& image, TextRecognizer::Mode mode);
    QList<TextRecognizer::Word> (*textWords)(const QImage& image, TextRecognizer::Mode mode, int deadlineMs);
    QString (*textRead)(const QImage& image);
    int (*textEngines)();
    // Construct and destroy a TextRecognizer::OneThreadEach in the given place.
    void (*textOneThreadEachBegin)(void* place);
    void (*textOneThreadEachEnd)(void* place);
    ImageClassifier::Observation (*classifierObserve)(
        const QImage& picture, const std::optional<ImageMetadata::Facts>& file, const ImageClassifier::Closer& closer);
    bool (*classifierIsKnownWord)(const QString& word);
    void (*classifierReleaseDictionaries)();
    bool (*classifierDictionariesHeld)();

    // The module's table, loaded on the first call from any thread; null when the module
    // or one of its libraries is missing, and then failure() says so in German.
    static const MediaLibrary* get();
    static QString failure();
};
