#include "platform/PdfText.h"

#include "platform/FileRead.h"
#include "platform/ImageWork.h"

#include <poppler-qt6.h>

#ifdef ORVALIS_HAVE_QTPDF
#include <QPdfDocument>
#endif

namespace PdfText {

namespace {

// A damaged or foreign file is an expected case here, not worth a line on the console.
void quiet(const QString&, const QVariant&) {}

} // namespace

QString firstPage(const QString& path)
{
    static const bool silenced = [] {
        Poppler::setDebugErrorFunction(quiet, QVariant());
        return true;
    }();
    Q_UNUSED(silenced);
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return {};
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file.get());
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    return page->text(QRectF());
}

QImage firstPageImage([[maybe_unused]] const QString& path, [[maybe_unused]] int edge)
{
#ifdef ORVALIS_HAVE_QTPDF
    const std::unique_ptr<QFile> file = FileRead::device(path);
    QPdfDocument document;
    if (!file)
        return {};
    document.load(file.get());
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return {};
    const QSize size = page.scaled(edge, edge, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const QImage rendered = document.render(0, size);
    if (rendered.isNull())
        return {};
    // Pages without a background of their own are shown on white paper with a thin
    // edge, so that a white page stands out on a white view. Laid on the paper pixel by
    // pixel: a painter hands the edge of a page's height to Qt's shared pool (ImageWork).
    QImage paper = ImageWork::converted(rendered, QImage::Format_ARGB32_Premultiplied);
    if (paper.isNull())
        return {};
    // The edge is black at 60 of 255 over the page.
    constexpr int kEdgeKeeps = 255 - 60;
    const int width = paper.width();
    const int height = paper.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(paper.scanLine(y));
        const bool edgeRow = y == 0 || y == height - 1;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const int white = 255 - qAlpha(pixel);
            int red = qRed(pixel) + white;
            int green = qGreen(pixel) + white;
            int blue = qBlue(pixel) + white;
            if (edgeRow || x == 0 || x == width - 1) {
                red = red * kEdgeKeeps / 255;
                green = green * kEdgeKeeps / 255;
                blue = blue * kEdgeKeeps / 255;
            }
            line[x] = qRgb(red, green, blue);
        }
    }
    return paper;
#else
    return {};
#endif
}

} // namespace PdfText
