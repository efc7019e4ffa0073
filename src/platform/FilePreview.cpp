/*
 * Chooses between one process-wide maker and a built-in picture label each time a preview is
 * requested, so a maker set later affects only later calls.
 */
#include "platform/FilePreview.h"

#include "platform/Background.h"
#include "platform/Thumbnailer.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

// The local static is constructed on first use, so setMaker() works even during static
// initialisation.
FilePreview::Maker& installed()
{
    static FilePreview::Maker maker;
    return maker;
}

QWidget* plainPicture(const QString& path, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // Ignored keeps the pixmap's size hint from driving the layout.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Background::run(
        label, [path] { return Thumbnailer::make(path, 1400); },
        [label](const QImage& image) {
            // A null image leaves the label empty; otherwise the label's size at this moment, not
            // at creation, sets the scale.
            if (!image.isNull())
                label->setPixmap(QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation));
        });
    return label;
}

} // namespace

void FilePreview::setMaker(Maker maker)
{
    installed() = std::move(maker);
}

QWidget* FilePreview::make(const QString& path, QWidget* parent)
{
    // An empty std::function tests false; calling it would throw.
    return installed() ? installed()(path, parent) : plainPicture(path, parent);
}
