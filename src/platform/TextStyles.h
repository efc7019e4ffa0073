#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// The text styles every screen uses, from the largest heading to the smallest note,
// each a size (and for the headline a weight) relative to the desktop's font, so the
// screens follow the user's font setting.
enum class TextStyle { title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// Plain text or the dimmer colour of hints, captions and subtitles.
enum class TextTone { primary, secondary };

namespace TextStyles {

// The style's font made from base (the application's font when none is given).
QFont font(TextStyle style, const QFont& base);
QFont font(TextStyle style);

// base with its size times factor, for the few texts that need a size of their own.
QFont scaled(QFont base, qreal factor);

// The colour of secondary text.
QColor secondary(const QPalette& palette);

// Gives the widget the style's font and, for the secondary tone, its text colour.
void apply(QWidget* widget, TextStyle style, TextTone tone = TextTone::primary);

// The text broken into lines of at most width pixels, at most maxLines of them; the
// last line is cut with "…" when text is left over.
QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines);

// A label in the style; it wraps its text when wrap is set.
QLabel* label(const QString& text, TextStyle style, QWidget* parent, TextTone tone = TextTone::primary,
              bool wrap = false);

// A label in the style at a weight of its own: the bold and semibold titles.
QLabel* heading(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent,
                TextTone tone = TextTone::primary);

} // namespace TextStyles
