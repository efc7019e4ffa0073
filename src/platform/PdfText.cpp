#include "platform/PdfText.h"

#include "platform/FileRead.h"

#include <poppler-qt6.h>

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

} // namespace PdfText
