/*
 * Shows one symbol value as a widget the size of a character. sizeHint() and paintEvent() both ask
 * SymbolCatalog whether the name is an emoji, so the space asked for and the drawing follow the
 * same choice: text, or an icon from SymbolTint. The setters return early on an equal value.
 */
#include "places/SymbolImage.h"

#include "places/SymbolCatalog.h"
#include "places/SymbolTint.h"

#include <QEvent>
#include <QPainter>

SymbolImage::SymbolImage(const QString& name, const std::optional<QString>& tint, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolImage::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    // Emoji text and icons can differ in width, so a new name needs a new layout too; a tint
    // leaves the size alone.
    updateGeometry();
    update();
}

void SymbolImage::setTint(const std::optional<QString>& tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

QSize SymbolImage::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    if (const std::optional<QString> text = SymbolCatalog::emoji(m_name))
        return QSize(std::max(metrics.horizontalAdvance(*text), 1), metrics.height());
    return QSize(metrics.height(), metrics.height());
}

void SymbolImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const std::optional<QString> text = SymbolCatalog::emoji(m_name)) {
        // Written by something other than the pickers, the text may be longer than one
        // character; it is shown whole.
        painter.drawText(rect(), Qt::AlignCenter, *text);
        return;
    }
    // The largest centred square: 40 × 20 gives an edge of 20 at x 10, y 0.
    const int edge = std::min(width(), height());
    const QRect square((width() - edge) / 2, (height() - edge) / 2, edge, edge);
    SymbolTint::icon(m_name, m_tint).paint(&painter, square);
}

void SymbolImage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
