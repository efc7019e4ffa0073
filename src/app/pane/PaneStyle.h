#pragma once

#include "platform/TextStyles.h"

#include <QColor>
#include <QFont>
#include <QPalette>

// The few text sizes and colours the pane views share, derived from the desktop's
// font and palette; the sizes are the program's text styles.
namespace PaneStyle {

// Small secondary text: status line, folder lines, empty-state text.
inline QFont captionFont(const QFont& font)
{
    return TextStyles::font(TextStyle::caption, font);
}

// Tile names of larger icons.
inline QFont calloutFont(const QFont& font)
{
    return TextStyles::font(TextStyle::callout, font);
}

inline QColor secondaryText(const QPalette& palette)
{
    return TextStyles::secondary(palette);
}

// The selection colour at a quarter strength: selected tiles and drop targets.
inline QColor accentWash(const QPalette& palette)
{
    QColor color = palette.color(QPalette::Highlight);
    color.setAlphaF(0.25f);
    return color;
}

inline QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

// The outline of fields and frames.
inline QColor separator(const QPalette& palette)
{
    return palette.color(QPalette::Mid);
}

} // namespace PaneStyle
