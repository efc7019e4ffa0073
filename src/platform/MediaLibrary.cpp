/*
 * Forwards the calls of the picture and document readers to a module loaded on demand. Each
 * forwarder asks get() for the module's table and calls through the matching pointer; with a null
 * table it returns an empty value, false or zero, or does nothing. Callers therefore cannot tell a
 * missing module from an unreadable file by the result alone, and failure() gives the reason. Even
 * setUp() or releaseDictionaries() may be the first use that loads the module.
 */
#include "platform/MediaLibrary.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/PlatformModule.h"

namespace {

// The static is built once, and threads that arrive during the first call wait for it, so get()
// and failure() speak of the same module object.
const PlatformModule::Module<MediaLibrary>& loaded()
{
    static const PlatformModule::Module<MediaLibrary> once(
        ORVALIS_MEDIA_MODULE_FILE, "orvalis_media_library", ORVALIS_MEDIA_MODULE_PATH);
    return once;
}

} // namespace

const MediaLibrary* MediaLibrary::get()
{
    return loaded().table();
}

QString MediaLibrary::failure()
{
    return loaded().failure();
}

// What the features see while the module is missing: documents and pictures that read
// as unreadable ones, no text recognised.

QString PdfText::firstPage(const QString& path)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->pdfFirstPage(path) : QString();
}

QImage PdfText::firstPageImage(const QString& path, int edge)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->pdfFirstPageImage(path, edge) : QImage();
}

bool HeifImage::isHeif(const QString& path)
{
    // Asked of every picture that gets a thumbnail: only a file of the ISO family
    // ("ftyp" at its start) is worth loading the module for.
    {
        // The block closes this descriptor before the module is handed the path.
        const UniqueFd fd(FileRead::openRegular(Paths::encode(path)));
        const Expected<QByteArray> head = fd ? FileRead::all(fd, 12) : Expected<QByteArray>(Error::message(QString()));
        // The first four bytes hold a box size and the next four its type, so "ftyp" is looked for
        // at offset 4. A JPEG, which starts with FF D8, is turned away here without loading
        // anything, as is a file shorter than 12 bytes or one that cannot be opened.
        if (!head || head->size() < 12 || head->mid(4, 4) != "ftyp")
            return false;
    }
    // Other ISO files such as MP4 films pass the check above too, so the module decides.
    const MediaLibrary* library = MediaLibrary::get();
    return library && library->heifIsHeif(path);
}

QImage HeifImage::read(const QString& path, int maxSide)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->heifRead(path, maxSide) : QImage();
}

void ImageMetadata::setUp()
{
    if (const MediaLibrary* library = MediaLibrary::get())
        library->metadataSetUp();
}

std::optional<ImageMetadata::Facts> ImageMetadata::read(const QString& path)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->metadataRead(path) : std::nullopt;
}

std::optional<ImageMetadata::Facts> ImageMetadata::readThroughExiv2(const QString& path)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->metadataReadThroughExiv2(path) : std::nullopt;
}

bool ImageMetadata::looksLikeScreenshot(const Facts& facts)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library && library->metadataLooksLikeScreenshot(facts);
}

std::optional<QDateTime> ImageMetadata::parseExifDate(const QString& text)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->metadataParseExifDate(text) : std::nullopt;
}

QList<TextRecognizer::Line> TextRecognizer::lines(const QImage& image, Mode mode)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->textLines(image, mode) : QList<Line>();
}

QList<TextRecognizer::Word> TextRecognizer::words(const QImage& image, Mode mode, int deadlineMs)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->textWords(image, mode, deadlineMs) : QList<Word>();
}

QString TextRecognizer::read(const QImage& image)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->textRead(image) : QString();
}

int TextRecognizer::engines()
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->textEngines() : 0;
}

// The module runs its own constructor in this object's storage, replacing what the initialiser set
// here. Program and module must therefore agree on the size and layout of the class.
TextRecognizer::OneThreadEach::OneThreadEach()
    : m_levels(0)
{
    if (const MediaLibrary* library = MediaLibrary::get())
        library->textOneThreadEachBegin(this);
}

// Has the module destroy the object it built in this same place, so that each begin is matched by
// one end.
TextRecognizer::OneThreadEach::~OneThreadEach()
{
    if (const MediaLibrary* library = MediaLibrary::get())
        library->textOneThreadEachEnd(this);
}

ImageClassifier::Observation ImageClassifier::observe(
    const QImage& picture, const std::optional<ImageMetadata::Facts>& file, const Closer& closer)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library ? library->classifierObserve(picture, file, closer) : Observation();
}

bool ImageClassifier::isKnownWord(const QString& word)
{
    const MediaLibrary* library = MediaLibrary::get();
    return library && library->classifierIsKnownWord(word);
}

void ImageClassifier::releaseDictionaries()
{
    if (const MediaLibrary* library = MediaLibrary::get())
        library->classifierReleaseDictionaries();
}

// False also when the module is missing, since then no dictionaries can be held.
bool ImageClassifier::dictionariesHeld()
{
    const MediaLibrary* library = MediaLibrary::get();
    return library && library->classifierDictionariesHeld();
}
