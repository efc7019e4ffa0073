#pragma once

#include <QString>

#include <functional>

class QWidget;

// A large view of one file for the sheets of the areas below the window (the receipt
// preview, a camera file's preview). The application installs its preview pane;
// without one the file's picture stands in, made on a worker.
namespace FilePreview {

using Maker = std::function<QWidget*(const QString& path, QWidget* parent)>;

void setMaker(Maker maker);
QWidget* make(const QString& path, QWidget* parent);

} // namespace FilePreview
