#include "platform/PdfText.h"

#include "platform/FileRead.h"

#include <QPainter>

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
    // edge, so that a white page stands out on a white view.
    QImage paper(rendered.size(), QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, rendered);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawRect(paper.rect().adjusted(0, 0, -1, -1));
    return paper;
#else
    return {};
#endif
}

} // namespace PdfText
