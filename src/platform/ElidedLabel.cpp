/*
 * Paints one line of text fitted to the widget's current width. Each paint works out the font
 * first and then cuts the text with that font's metrics; nothing is cached, so a resize needs no
 * bookkeeping.
 */
#include "platform/ElidedLabel.h"

#include <QPainter>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
{
    // Ignored makes layouts disregard the hint's width, so long text cannot widen the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

void ElidedLabel::setMinimumScale(double scale)
{
    // The lower bound keeps the font size above zero even at width 0.
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    update();
}

QFont ElidedLabel::shownFont() const
{
    QFont shown = font();
    const int needed = fontMetrics().horizontalAdvance(m_text);
    if (m_minimumScale < 1.0 && needed > width()) {
        // For text 200 wide in 150 the fit is 0.75: a minimum of 0.5 draws 10 pt as 7.5 pt, while
        // a minimum of 0.8 stops at 8 pt and leaves the rest to the elision.
        const double fitting = double(width()) / std::max(1, needed);
        shown.setPointSizeF(font().pointSizeF() * std::max(m_minimumScale, fitting));
    }
    return shown;
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(shownFont()).elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(shownFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
