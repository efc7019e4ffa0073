/*
 * Paints a grid cell in layers, later ones over earlier ones: grey ground, picture, length badge,
 * selection mark, selection border. paint() first works out one centred square, clips to it and
 * places the layers by it, so nothing spills into a neighbouring cell. The layers, drawMark()
 * included, leave pen, brush and hints changed; the save and restore around them keep that from
 * the next user of the painter.
 */
#include "photos/AssetThumb.h"

#include "photos/AssetGrid.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// This inset and kMarkInset are larger than kBorderWidth, so the selection border passes outside
// the badge and the mark.
constexpr int kBadgeInset = 4;
constexpr int kBadgePadding = 3;
constexpr int kMarkInset = 5;
constexpr int kMarkSize = 20;
constexpr int kBorderWidth = 3;

void drawMark(QPainter& painter, const QRectF& box, bool selected, const QColor& accent)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(box);
        QPen check(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(check);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = box.center();
        const double r = box.width() / 2;
        // The tick's corners are fractions of the radius: a 20 pixel box puts them at (-4.5, 0.2),
        // (-1.2, 3.5) and (4.8, -3.2) from the centre.
        QPainterPath path(c + QPointF(-0.45 * r, 0.02 * r));
        path.lineTo(c + QPointF(-0.12 * r, 0.35 * r));
        path.lineTo(c + QPointF(0.48 * r, -0.32 * r));
        painter.drawPath(path);
        return;
    }
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.setPen(QPen(QColor(255, 255, 255, 204), 1.8));
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
}

} // namespace

AssetThumb::AssetThumb(AssetGrid& grid, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_grid(grid)
{
}

QString AssetThumb::duration(double seconds)
{
    // Rounding before the split carries into the minutes: 59.6 becomes 60 and reads "1:00", not
    // "0:60".
    const long long s = std::llround(seconds);
    const long long minutes = s / 60;
    return QStringLiteral("%1:%2").arg(minutes).arg(s - 60 * minutes, 2, 10, QLatin1Char('0'));
}

QSize AssetThumb::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const
{
    return {m_cellEdge, m_cellEdge};
}

void AssetThumb::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int edge = std::min({m_cellEdge, option.rect.width(), option.rect.height()});
    QRect square(0, 0, edge, edge);
    square.moveCenter(option.rect.center());
    const bool selected = index.data(AssetGrid::SelectedRole).toBool();
    const QColor accent = option.palette.color(QPalette::Highlight);

    painter->save();
    painter->setClipRect(square);
    painter->fillRect(square, QColor(128, 128, 128, 38));
    const QImage picture = m_grid.picture(index.row());
    if (!picture.isNull()) {
        // Aspect fill: the picture covers the square, cut at its longer side.
        const QSize filled = picture.size().scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // With a 120 pixel square, a 400 by 300 picture is scaled to 160 by 120 and, once centred,
        // loses 20 pixels at either side to the clip.
        QRect target(QPoint(), filled);
        target.moveCenter(square.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, picture);
    }

    if (index.data(AssetGrid::IsVideoRole).toBool()) {
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.8);
        font.setBold(true);
        painter->setFont(font);
        const QString text = duration(index.data(AssetGrid::DurationRole).toDouble());
        const QRect textBox = QFontMetrics(font).boundingRect(text);
        // The height comes from the font, not from the text's bounds, so it does not vary with the
        // digits shown.
        QRect badge(0, 0, textBox.width() + 2 * kBadgePadding, QFontMetrics(font).height() + 2 * kBadgePadding);
        badge.moveBottomRight(square.bottomRight() - QPoint(kBadgeInset, kBadgeInset));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 128));
        painter->drawRoundedRect(badge, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, text);
    }

    // QRect::right() is the last pixel inside, hence the + 1: a 120 pixel square at 0 gives 119 -
    // 5 - 20 + 1 = 95, and the mark ends at 115, 5 short of the edge.
    const QRectF mark(square.right() - kMarkInset - kMarkSize + 1, square.top() + kMarkInset, kMarkSize, kMarkSize);
    drawMark(*painter, mark, selected, accent);

    if (selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(accent, kBorderWidth));
        // A pen is centred on its line; moving the line in by half the width keeps the whole
        // stroke inside the clip.
        const double half = kBorderWidth / 2.0;
        painter->drawRoundedRect(QRectF(square).adjusted(half, half, -half, -half), 2, 2);
    }
    painter->restore();
}
