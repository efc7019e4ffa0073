// The entry of the module that carries the readers of documents and pictures (see
// MediaLibrary.h). Everything else in the module is hidden: its functions of the same
// names as the forwarders in the program are its own.
#include "platform/MediaLibrary.h"

#include <new>

extern "C" __attribute__((visibility("default"))) const void* orvalis_media_library()
{
    static const MediaLibrary table = [] {
        MediaLibrary t;
        t.pdfFirstPage = &PdfText::firstPage;
        t.pdfFirstPageImage = &PdfText::firstPageImage;
        t.heifIsHeif = &HeifImage::isHeif;
        t.heifRead = &HeifImage::read;
        t.metadataSetUp = &ImageMetadata::setUp;
        t.metadataRead = &ImageMetadata::read;
        t.metadataReadThroughExiv2 = &ImageMetadata::readThroughExiv2;
        t.metadataLooksLikeScreenshot = &ImageMetadata::looksLikeScreenshot;
        t.metadataParseExifDate = &ImageMetadata::parseExifDate;
        t.textLines = &TextRecognizer::lines;
        t.textWords = &TextRecognizer::words;
        t.textRead = &TextRecognizer::read;
        t.textEngines = &TextRecognizer::engines;
        t.textOneThreadEachBegin = [](void* place) { new (place) TextRecognizer::OneThreadEach; };
        t.textOneThreadEachEnd
            = [](void* place) { static_cast<TextRecognizer::OneThreadEach*>(place)->~OneThreadEach(); };
        t.classifierObserve = &ImageClassifier::observe;
        t.classifierIsKnownWord = &ImageClassifier::isKnownWord;
        t.classifierReleaseDictionaries = &ImageClassifier::releaseDictionaries;
        t.classifierDictionariesHeld = &ImageClassifier::dictionariesHeld;
        return t;
    }();
    return &table;
}
