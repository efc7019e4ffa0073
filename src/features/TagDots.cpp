#include "features/TagDots.h"

#include "core/FileTags.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TagDots::TagDots(const QStringList& tags, QWidget* parent)
    : QWidget(parent)
    , m_tags(tags)
{
    setToolTip(toolTipFor(tags));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF TagDots::sizeFor(qsizetype count)
{
    const qsizetype dots = std::min<qsizetype>(count, kMaxDots);
    if (dots <= 0)
        return {};
    return {dots * kDiameter - (dots - 1) * kOverlap, kDiameter};
}

QSize TagDots::sizeHint() const
{
    const QSizeF size = sizeFor(m_tags.size());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QString TagDots::toolTipFor(const QStringList& tags)
{
    return tags.join(QStringLiteral(", "));
}

void TagDots::paint(QPainter& painter, const QRectF& rect, const QStringList& tags, const QColor& ring,
                    Qt::LayoutDirection direction)
{
    const qsizetype dots = std::min<qsizetype>(tags.size(), kMaxDots);
    if (dots == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = rect.top() + (rect.height() - kDiameter) / 2;
    const qreal step = kDiameter - kOverlap;
    // Later dots lie over earlier ones; the ring keeps their edges apart.
    for (qsizetype i = 0; i < dots; ++i) {
        const qreal left = direction == Qt::LeftToRight ? rect.left() + i * step : rect.right() - kDiameter - i * step;
        const QRectF dot(left, top, kDiameter, kDiameter);
        painter.setPen(QPen(ring, kRing));
        painter.setBrush(FileTags::color(tags.at(i)));
        painter.drawEllipse(dot.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    }
    painter.restore();
}

void TagDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_tags, palette().color(QPalette::Base), layoutDirection());
}
