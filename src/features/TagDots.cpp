/*
 * Draws a list of tags as overlapping coloured dots and a single tag colour as an icon. The widget
 * and outside painters share the static paint(), while sizeFor() uses the same dot limit and
 * overlap, so the measured space matches what is drawn. The tag list is set once, in the
 * constructor, which also derives the tooltip from it.
 */
#include "features/TagDots.h"

#include "core/FileTags.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

TagDots::TagDots(const QStringList& tags, QWidget* parent)
    : QWidget(parent)
    , m_tags(tags)
{
    setToolTip(toolTipFor(tags));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Each dot after the first adds 9 - 3 = 6: one tag takes 9, two take 15, and four or more take 27.
// Without tags the result is a default QSizeF, which is invalid (-1 × -1) rather than zero, and
// sizeHint() passes that on as no preferred size.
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
    // Joins the whole list, so tags beyond the fourth, which get no dot, can still be read here.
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
        // From left to right the dots start at 0, 6, 12 and 18 from the left edge; from right to
        // left the same steps are counted from the right edge.
        const qreal left = direction == Qt::LeftToRight ? rect.left() + i * step : rect.right() - kDiameter - i * step;
        const QRectF dot(left, top, kDiameter, kDiameter);
        painter.setPen(QPen(ring, kRing));
        painter.setBrush(FileTags::color(tags.at(i)));
        // A pen is centred on the outline, so half the ring's width is taken off each side to keep
        // the ring inside the 9 × 9 square.
        painter.drawEllipse(dot.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    }
    painter.restore();
}

QIcon TagDots::colorIcon(const QColor& color, qreal side, qreal diameter, bool checked)
{
    QIcon icon;
    // One pixmap for normal and one for double pixel density, from which QIcon picks; a side of 16
    // gives 16 and 32 pixels. The device pixel ratio lets the drawing below use points in both.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(int(std::ceil(side * scale)), int(std::ceil(side * scale)));
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // With a side of 16 and a diameter of 13 the circle starts 1.5 points in from each edge.
        const qreal inset = (side - diameter) / 2;
        painter.drawEllipse(QRectF(inset, inset, diameter, diameter));
        if (checked) {
            // Drawn for a square of 16 points, scaled to the icon's.
            const qreal unit = side / 16;
            QPainterPath check;
            check.moveTo(4.8 * unit, 8.2 * unit);
            check.lineTo(7.0 * unit, 10.4 * unit);
            check.lineTo(11.2 * unit, 5.8 * unit);
            painter.setPen(QPen(Qt::white, 1.8 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
        }
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TagDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_tags, palette().color(QPalette::Base), layoutDirection());
}
