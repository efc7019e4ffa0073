#include "platform/Thumbnailer.h"

#include "platform/FileRead.h"
#include "platform/FileTypes.h"
#include "platform/HeifImage.h"
#include "platform/ImageWork.h"
#include "platform/Paths.h"
#include "platform/PdfText.h"
#include "platform/VideoFrame.h"

#include <QImageReader>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The reader to try first, by the file's extension; the others follow by content.
QByteArray formatHint(const QString& path)
{
    return Paths::extension(Paths::fileName(path)).toLower().toLatin1();
}

} // namespace

namespace Thumbnailer {

bool mayHaveThumbnail(const QString& path)
{
    const FileTypes::Conformances types = FileTypes::conformances(Paths::extension(Paths::fileName(path)));
#ifdef ORVALIS_HAVE_QTPDF
    if (types.testFlag(FileTypes::Conformance::Pdf))
        return true;
#endif
    return types.testAnyFlags(FileTypes::Conformance::Image | FileTypes::Conformance::Movie);
}

QImage make(const QString& path, int edge)
{
    if (edge < 1)
        return {};
    const FileTypes::Conformances types = FileTypes::conformances(Paths::extension(Paths::fileName(path)));
    if (types.testFlag(FileTypes::Conformance::Pdf))
        return PdfText::firstPageImage(path, edge);
    if (types.testFlag(FileTypes::Conformance::Image))
        return picture(path, edge);
    if (types.testFlag(FileTypes::Conformance::Movie))
        return VideoFrame::nearStart(path, edge);
    return {};
}

QImage picture(const QString& path, int edge)
{
    return picture(path, QSize(edge, edge));
}

QImage picture(const QString& path, QSize box)
{
    // Only regular files: opening a pipe named like a picture would wait for a writer.
    // Read through a descriptor: the name may hold bytes that are not UTF-8.
    struct stat info {};
    if (box.isEmpty() || ::stat(Paths::encode(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // Qt has no HEIF reader here; the program's own decoder takes those.
    if (HeifImage::isHeif(path))
        return ImageWork::fitted(HeifImage::read(path, std::max(box.width(), box.height())), box);
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return {};
    QImageReader reader(file.get(), formatHint(path));
    return ImageWork::read(reader, box);
}

QSize pictureSize(const QString& path)
{
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return {};
    return QImageReader(file.get(), formatHint(path)).size();
}

} // namespace Thumbnailer
