#include "places/ColourDot.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The ring lies 3 pixels outside the dot and is 2.5 pixels wide; the widget leaves
// room for it so that a ringed dot does not move its neighbours.
constexpr qreal kRingGap = 3;
constexpr qreal kRingWidth = 2.5;
constexpr int kMargin = 5;

} // namespace

ColourDot::ColourDot(const QBrush& fill, int diameter, const QString& help, std::function<void()> onTap,
                     QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_diameter(diameter)
    , m_onTap(std::move(onTap))
{
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColourDot::setRinged(bool ringed)
{
    if (m_ringed == ringed)
        return;
    m_ringed = ringed;
    update();
}

QSize ColourDot::sizeHint() const
{
    return QSize(m_diameter + 2 * kMargin, m_diameter + 2 * kMargin);
}

void ColourDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = m_diameter / 2.0;
    QBrush fill = m_fill;
    // A gradient is laid out for a dot at the origin; move it onto this one.
    fill.setTransform(QTransform::fromTranslate(centre.x(), centre.y()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    if (m_ringed) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::WindowText), kRingWidth));
        painter.drawEllipse(centre, radius + kRingGap, radius + kRingGap);
    }
}

void ColourDot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}
