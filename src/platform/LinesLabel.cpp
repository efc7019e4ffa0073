/*
 * Shows a text wrapped to the widget's width; measuring and painting both wrap it afresh through
 * lines(), so the height asked for fits the lines drawn.
 */
#include "platform/LinesLabel.h"

#include "platform/TextStyles.h"

#include <QPainter>

LinesLabel::LinesLabel(int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LinesLabel::setText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    // A new text may need another height, so the layout must ask again.
    updateGeometry();
    update();
}

QStringList LinesLabel::lines(int width) const
{
    return TextStyles::fitLines(m_text, font(), width, m_maxLines);
}

int LinesLabel::heightForWidth(int width) const
{
    // One line is the least, even when wrapping gives none.
    return int(std::max<qsizetype>(1, lines(width).size())) * fontMetrics().lineSpacing();
}

QSize LinesLabel::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize LinesLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

void LinesLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // drawText() takes y as the baseline, so the first line starts one ascent down.
    int y = fontMetrics().ascent();
    for (const QString& line : lines(width())) {
        painter.drawText(0, y, line);
        y += fontMetrics().lineSpacing();
    }
}
