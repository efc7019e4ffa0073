/*
 * Turns a text style into a font by looking up a size factor and weight and applying both to a
 * base font. Widgets start from the application's font for their class, labels pass through the
 * same step, and headings then replace the weight. Line fitting stands apart: it only measures
 * with the font it is given.
 */
#include "platform/TextStyles.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QWidget>

namespace TextStyles {

namespace {

struct Look {
    qreal factor;
    QFont::Weight weight;
};

Look look(TextStyle style)
{
    switch (style) {
    case TextStyle::title: return {1.6, QFont::Normal};
    case TextStyle::title2: return {1.3, QFont::Normal};
    case TextStyle::title3: return {1.15, QFont::Normal};
    case TextStyle::headline: return {1.0, QFont::DemiBold};
    case TextStyle::body: return {1.0, QFont::Normal};
    case TextStyle::callout: return {0.95, QFont::Normal};
    case TextStyle::subheadline: return {0.9, QFont::Normal};
    case TextStyle::footnote: return {0.85, QFont::Normal};
    case TextStyle::caption: return {0.85, QFont::Normal};
    case TextStyle::caption2: return {0.8, QFont::Normal};
    }
    // Reached only by a value outside the enumerators, which then looks like body text.
    return {1.0, QFont::Normal};
}

} // namespace

QFont scaled(QFont base, qreal factor)
{
    // A font sized in pixels reports a point size of -1, so the unit already set decides which one
    // is scaled: 10 pt times 1.6 gives 16 pt. Pixel sizes are whole and stay at least 1.
    if (base.pointSizeF() > 0)
        base.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        base.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    return base;
}

QFont font(TextStyle style, const QFont& base)
{
    const Look wanted = look(style);
    QFont made = scaled(base, wanted.factor);
    // The headline is at least semibold; a bolder base font stays as it is.
    if (wanted.weight > made.weight())
        made.setWeight(wanted.weight);
    return made;
}

QFont font(TextStyle style)
{
    return font(style, QApplication::font());
}

QColor secondary(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

void apply(QWidget* widget, TextStyle style, TextTone tone)
{
    // Starting from the class's default font, not the widget's current one, keeps repeated calls
    // from multiplying the factor.
    widget->setFont(font(style, QApplication::font(widget)));
    if (tone == TextTone::secondary) {
        QPalette palette = widget->palette();
        // Both roles take the placeholder colour, which neither call changes. The primary tone
        // leaves the palette alone, so it does not undo an earlier secondary one.
        palette.setColor(QPalette::WindowText, secondary(palette));
        palette.setColor(QPalette::Text, secondary(palette));
        widget->setPalette(palette);
    }
}

QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (maxLines < 1)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 1 this already holds for the first line, so the whole text is elided.
        if (lines.size() == maxLines - 1) {
            // The rest of the text goes into the last line, cut where it does not fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent, TextTone tone, bool wrap)
{
    auto* made = new QLabel(text, parent);
    apply(made, style, tone);
    made->setWordWrap(wrap);
    // Without this, text that looks like HTML would be rendered as rich text.
    made->setTextFormat(Qt::PlainText);
    return made;
}

QLabel* heading(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent, TextTone tone)
{
    QLabel* made = label(text, style, parent, tone);
    QFont font = made->font();
    // Replaces the style's weight even where the new one is lighter.
    font.setWeight(weight);
    made->setFont(font);
    return made;
}

} // namespace TextStyles
