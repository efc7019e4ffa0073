/*
 * Draws a ring of eight spokes in the palette's text colour, while a timer that runs only between
 * the show and hide events moves the darkest spoke on by one place and asks for a repaint.
 */
#include "platform/BusySpinner.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
constexpr int kSpokes = 8;
}

BusySpinner::BusySpinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QSize BusySpinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = m_diameter / 2.0 - 1;
    const qreal inner = outer * 0.45;
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        // The newest spoke is darkest; the others fade behind it.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // Ages run from 0 to 7, so the alpha falls from 1.0 to 0.23 and even the oldest spoke
        // stays visible.
        color.setAlphaF(static_cast<float>(1.0 - age * 0.11));
        painter.setPen(QPen(color, std::max(1.5, m_diameter / 8.0), Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * std::numbers::pi * i / kSpokes;
        // Widget y grows downwards, so the negated cosine puts spoke 0 at the top and makes a
        // rising i go clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
