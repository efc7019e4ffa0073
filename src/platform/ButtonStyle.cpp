#include "platform/ButtonStyle.h"

#include <QPalette>
#include <QPushButton>

namespace ButtonStyle {

void makeProminent(QPushButton* button)
{
    QPalette palette = button->palette();
    // The style lightens a button's colour in its gradient; a darker accent keeps the
    // title readable.
    const QColor accent = palette.color(QPalette::Highlight).darker(125);
    const QColor text = palette.color(QPalette::HighlightedText);
    palette.setColor(QPalette::Active, QPalette::Button, accent);
    palette.setColor(QPalette::Inactive, QPalette::Button, accent);
    palette.setColor(QPalette::Active, QPalette::ButtonText, text);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
    button->setPalette(palette);
}

} // namespace ButtonStyle
