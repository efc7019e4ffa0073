/*
 * Draws one recipe picture with rounded corners, or a placeholder for as long as there is no
 * image. The constructor fixes the size and starts a background read through a cache shared by the
 * thumbs; the result is stored in the widget, which may then change its size, repaints and emits
 * pictureLoaded(). Painting uses only the stored image and touches no file.
 */
#include "recipes/RecipeThumb.h"

#include "platform/Background.h"
#include "platform/SymbolIcons.h"
#include "platform/Thumbnailer.h"

#include <QCache>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace {

constexpr qreal kRadius = 6;
const QColor orange(0xF0, 0x8C, 0x00);

// Decoded pictures by path, modification time and size, shared by every thumb.
class PictureCache {
public:
    static PictureCache& shared()
    {
        static PictureCache cache;
        return cache;
    }

    QImage picture(const QString& path, QSize size)
    {
        const QFileInfo info(path);
        if (!info.isFile())
            return {};
        // The modification time is part of the key, so a picture replaced on disk misses its old
        // entry and is decoded again.
        const QString key = QStringLiteral("%1\n%2\n%3x%4")
                                .arg(path)
                                .arg(info.lastModified().toMSecsSinceEpoch())
                                .arg(size.width())
                                .arg(size.height());
        {
            // Held for the lookup only, not while decoding, so a slow file does not block the
            // other thumbs. Two threads that miss the same key may both decode it; the later
            // insert replaces the earlier.
            std::lock_guard lock(m_mutex);
            // The cache owns the object and may delete it on a later insert, so it is copied while
            // the lock is held.
            if (const QImage* image = m_images.object(key))
                return *image;
        }
        // Decoded at the shown size only, never above the picture's own; only from a
        // regular file, so a pipe put in the picture's place gives nothing at once.
        const QImage image = Thumbnailer::picture(path, size);
        if (image.isNull())
            return {};
        std::lock_guard lock(m_mutex);
        // The cost is in KB, at least 1: 120000 bytes count as 117 + 1 = 118. The cache takes over
        // the new object and may drop it at once, so the local image is returned instead.
        m_images.insert(key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
        return image;
    }

private:
    std::mutex m_mutex;
    // At most 64 MB of pixels.
    QCache<QString, QImage> m_images{64 * 1024};
};

} // namespace

RecipeThumb::RecipeThumb(const std::optional<QString>& url, QSize boxSize, Sizing sizing, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_box(boxSize)
    , m_sizing(sizing)
{
    setFixedSize(m_box);
    requestPicture();
}

void RecipeThumb::requestPicture()
{
    if (!m_url)
        return;
    // Device pixels, to stay sharp on dense screens: a 200 x 150 box at ratio 2 asks for 400 x
    // 300.
    const QSize pixels = m_box * devicePixelRatioF();
    Background::run(
        this, [path = *m_url, pixels] { return PictureCache::shared().picture(path, pixels); },
        [this](QImage image) {
            if (image.isNull())
                return;
            image.setDevicePixelRatio(devicePixelRatioF());
            m_image = image;
            // A 400 x 200 image at ratio 2 measures 200 x 100, which a 200 x 150 box leaves as it
            // is; a smaller one is enlarged until it meets the box.
            if (m_sizing == Sizing::fitToPicture)
                setFixedSize(image.deviceIndependentSize().toSize().scaled(m_box, Qt::KeepAspectRatio));
            update();
            Q_EMIT pictureLoaded();
        },
        // The recipe folder may lie on a share: a read that waits there never holds
        // the program when it quits.
        Background::volumePool());
}

void RecipeThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        const QSizeF shown = m_image.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        QPainterPath clip;
        clip.addRoundedRect(target, kRadius, kRadius);
        painter.setClipPath(clip);
        painter.drawImage(target, m_image);
        return;
    }
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    QColor fill = orange;
    fill.setAlphaF(0.15);
    painter.fillPath(box, fill);
    // Half the shorter side, at most 24: a 40 x 30 view gets 15.
    const int edge = std::min(24, std::min(width(), height()) / 2);
    const QRect symbol(QPoint((width() - edge) / 2, (height() - edge) / 2), QSize(edge, edge));
    SymbolIcons::icon(QStringLiteral("fork.knife"), orange).paint(&painter, symbol);
}

void RecipeThumb::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
