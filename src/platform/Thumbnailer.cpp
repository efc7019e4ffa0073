#include "platform/Thumbnailer.h"

#include "platform/FileRead.h"
#include "platform/FileTypes.h"
#include "platform/HeifImage.h"
#include "platform/Paths.h"
#include "platform/PdfText.h"
#include "platform/VideoFrame.h"

#include <QImageReader>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Sides beyond this are not decoded (the readers' allocation limit bounds the rest).
constexpr int kMaxSide = 32768;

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
    if (HeifImage::isHeif(path)) {
        QImage image = HeifImage::read(path, std::max(box.width(), box.height()));
        if (!image.isNull() && (image.width() > box.width() || image.height() > box.height()))
            image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return {};
    QImageReader reader(file.get(), formatHint(path));
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    // A small file may announce a huge picture; such a header is not believed.
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        return {};
    // Orientation marks that turn the picture swap its sides.
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height())) {
        QSize scaled = size.scaled(box, Qt::KeepAspectRatio);
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            scaled.transpose();
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Readers without scaling support deliver the full picture.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QSize pictureSize(const QString& path)
{
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return {};
    return QImageReader(file.get(), formatHint(path)).size();
}

} // namespace Thumbnailer
