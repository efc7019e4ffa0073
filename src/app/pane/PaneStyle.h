#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The few text sizes and colours the pane views share, derived from the desktop's
// font and palette.
namespace PaneStyle {

// Small secondary text: status line, folder lines, empty-state text.
inline QFont captionFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : 8.5);
    return font;
}

// Tile names of larger icons.
inline QFont calloutFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.95 : 9.5);
    return font;
}

inline QColor secondaryText(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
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
