#pragma once

#include <QImage>
#include <QString>

// Text of PDF documents, through Poppler. The file is read through our own descriptor
// opened with O_NOATIME, so reading it does not make it look used.
namespace PdfText {

// The text of the first page; empty when the document cannot be opened, is locked,
// has no pages or its first page holds no text. Later pages are never read.
QString firstPage(const QString& path);

// The first page drawn to fit edge × edge pixels, on white paper with a thin edge,
// through Qt PDF where it is installed; a null image when the document cannot be
// drawn.
QImage firstPageImage(const QString& path, int edge);

} // namespace PdfText
