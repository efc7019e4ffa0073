/*
 * Makes the symbols and buttons of the agent window from shared fonts, palette colours and icons.
 * Symbol sizes derive from the text style's font, so symbols match the text beside them. The
 * makers hand ownership to the parent given; retire ends it again.
 */
#include "agentui/AgentStyle.h"

#include "platform/ButtonStyle.h"
#include "platform/SymbolIcons.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace AgentStyle {

QColor tint(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QFont sized(qreal points)
{
    // The factor is relative to 13 points: 26 doubles the body font.
    return TextStyles::scaled(TextStyles::font(TextStyle::body), points / 13.0);
}

int symbolSize(TextStyle style)
{
    return QFontMetrics(TextStyles::font(style)).height();
}

QLabel* symbolLabel(const QString& symbol, TextStyle style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const int size = symbolSize(style);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(QSize(size, size), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QPushButton* button(const QString& title, const QString& symbol, QWidget* parent, ButtonKind kind)
{
    auto* made = new QPushButton(title, parent);
    if (kind == ButtonKind::prominent)
        makeProminent(made);
    // Comes after makeProminent, so that the symbol takes the title colour set there.
    if (!symbol.isEmpty())
        made->setIcon(SymbolIcons::icon(symbol, made->palette().color(QPalette::ButtonText)));
    return made;
}

void makeProminent(QPushButton* button)
{
    ButtonStyle::makeProminent(button);
}

QToolButton* symbolButton(const QString& symbol, const QString& help, TextStyle style, QWidget* parent)
{
    auto* made = new QToolButton(parent);
    made->setAutoRaise(true);
    const int size = symbolSize(style);
    made->setIcon(SymbolIcons::icon(symbol, parent->palette().color(QPalette::WindowText)));
    made->setIconSize(QSize(size, size));
    made->setToolTip(help);
    made->setAccessibleName(help);
    made->setCursor(Qt::PointingHandCursor);
    return made;
}

void retire(QWidget* widget)
{
    // Null is allowed, so layout items without a widget can be passed on.
    if (!widget)
        return;
    widget->hide();
    // Without a parent, the widget depends on deleteLater alone to be freed.
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace AgentStyle
