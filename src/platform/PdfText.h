#pragma once

#include <QString>

// Text of PDF documents, through Poppler. The file is read through our own descriptor
// opened with O_NOATIME, so reading it does not make it look used.
namespace PdfText {

// The text of the first page; empty when the document cannot be opened, is locked,
// has no pages or its first page holds no text. Later pages are never read.
QString firstPage(const QString& path);

} // namespace PdfText
