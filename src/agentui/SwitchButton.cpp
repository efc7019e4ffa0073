/*
 * Draws the switch by hand on top of QAbstractButton, which supplies the checked state, the
 * keyboard and the click signals. The size hints, the text area and the painting share the
 * constants below and trackRect, so a changed measure has to fit all of them.
 */
#include "agentui/SwitchButton.h"

#include "agentui/AgentStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kTrackWidth = 32;
constexpr int kTrackHeight = 18;
constexpr int kGap = 12;

} // namespace

SwitchButton::SwitchButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Decided once from the text given here: a labelled switch takes the width on offer, a bare
    // one keeps its hint.
    setSizePolicy(text.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    // The 4 extra pixels leave 2 above and below the track for the focus ring.
    const int height = std::max(kTrackHeight + 4, fontMetrics().height());
    if (text().isEmpty())
        return {kTrackWidth + 4, height};
    // A text 100 wide gives 148. The track then starts at 114, which leaves 102 for the text after
    // the gap, so it is not elided.
    return {fontMetrics().horizontalAdvance(text()) + kGap + kTrackWidth + 4, height};
}

QSize SwitchButton::minimumSizeHint() const
{
    // A layout may squeeze out the text, but not the switch.
    return {kTrackWidth + 4, sizeHint().height()};
}

QRect SwitchButton::trackRect() const
{
    return QRect(width() - kTrackWidth - 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

bool SwitchButton::hitButton(const QPoint& pos) const
{
    // The whole row answers, its text included, as a labelled switch does.
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    if (!text().isEmpty()) {
        painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QRect textRect(0, 0, trackRect().left() - kGap, height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }
    // Half a pixel inside on each side: the track is 31 by 17, its radius 8.5 and the knob 13
    // across.
    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? AgentStyle::tint(colours) : colours.color(QPalette::Mid);
    if (!isEnabled())
        fill.setAlphaF(0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // The knob keeps 2 pixels from either end, so it moves by 14 between off and on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AgentStyle::tint(colours), 1.5));
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}
