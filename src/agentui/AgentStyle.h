#pragma once

#include "platform/TextStyles.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPalette;
class QPushButton;
class QToolButton;
class QWidget;

// The controls the agent window's parts share: symbols sized like a text style and
// drawn in the accent colour, borderless symbol buttons, buttons with a symbol, and
// the prominent (filled) form of the button that starts the main action.
namespace AgentStyle {

// The accent (tint) colour.
QColor tint(const QPalette& palette);

// The body font scaled to stand for a font of the given size in points beside a body
// text of 13 points (the large numbers and symbols of cards and sheets).
QFont sized(qreal points);

// The pixel size of a symbol set in the text style's font.
int symbolSize(TextStyle style);

// A label showing the symbol at the style's size, in the colour given.
QLabel* symbolLabel(const QString& symbol, TextStyle style, const QColor& color, QWidget* parent);

// The plain bordered button, or the prominent one filled with the accent colour that
// starts the main action of its row.
enum class ButtonKind { plain, prominent };

// A button with a title and, when a symbol is given, the symbol before it, drawn in
// the title's colour.
QPushButton* button(const QString& title, const QString& symbol, QWidget* parent,
                    ButtonKind kind = ButtonKind::plain);

// Fills a button with the accent colour and writes its title in the colour of selected
// text.
void makeProminent(QPushButton* button);

// A borderless button showing only the symbol, with its help text as tooltip and
// accessible name.
QToolButton* symbolButton(const QString& symbol, const QString& help, TextStyle style, QWidget* parent);

// Takes a widget off the screen at once and deletes it once the current event is over,
// so that a widget can go from a click of its own button.
void retire(QWidget* widget);

} // namespace AgentStyle
