/*
 * Draws and operates one clickable card as a single custom-painted button, with only the gear as a
 * real child widget. The constructor wires the two actions, setCounts() replaces the changing
 * texts, and paintEvent() draws everything from the stored members. Height calculation and
 * painting go through the same rows with the same fonts and gaps, so a change to one must be made
 * in the other. The rounded outline from shape() serves both the drawing and the hit test.
 */
#include "agentui/AgentCard.h"

#include "agentui/AgentStyle.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int kPadding = 16;
constexpr int kSpacing = 6;
constexpr int kTitleGap = 4;
constexpr int kMinimumHeight = 150;
constexpr int kPreferredWidth = 230;
constexpr qreal kRadius = 12;

// The primary text colour at a fraction of its strength.
QColor primary(const QPalette& palette, float alpha)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// The fonts of the four text rows, handed out together so that contentHeight() measures with
// exactly what paintEvent() draws.
struct AgentCard::Fonts {
    QFont title;
    QFont value;
    QFont caption;
    QFont hint;
};

AgentCard::AgentCard(const QString& icon, const QString& title, int value, const QString& caption,
                     const QString& hint, std::function<void()> open, std::function<void()> settings, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_value(value)
    , m_caption(caption)
    , m_hint(hint)
{
    // The title is kept as the button's own text, where title() and paintEvent() read it.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Focus comes with the Tab key and not with a click, so clicking a card does not bring up the
    // focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty open is allowed: calling an empty std::function would throw, hence the check at the
    // click.
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    // Without a settings action m_gear stays null, which resizeEvent() has to check. The gear is a
    // child widget and takes its own clicks, so they do not trigger open as well.
    if (settings) {
        m_gear = AgentStyle::symbolButton(QStringLiteral("gearshape"), QStringLiteral("Regeln und Einstellungen"),
                                          TextStyle::body, this);
        connect(m_gear, &QToolButton::clicked, this, [settings = std::move(settings)] { settings(); });
    }
}

void AgentCard::setCounts(int value, const QString& caption, const QString& hint)
{
    // Unchanged counts cause no repaint.
    if (value == m_value && caption == m_caption && hint == m_hint)
        return;
    m_value = value;
    m_caption = caption;
    m_hint = hint;
    // A repaint is enough, as the size does not depend on these texts: contentHeight() reserves
    // two hint lines whatever the hint says.
    update();
}

AgentCard::Fonts AgentCard::fonts() const
{
    QFont value = AgentStyle::sized(30);
    value.setWeight(QFont::DemiBold);
    return {TextStyles::font(TextStyle::headline, font()), value, TextStyles::font(TextStyle::body, font()),
            TextStyles::font(TextStyle::caption, font())};
}

int AgentCard::contentHeight() const
{
    const Fonts used = fonts();
    // Follows the rows of paintEvent() from top to bottom. Paddings and gaps add up to 16 + 6 + 4
    // + 6 + 6 + 16 = 54 pixels; the symbol and the font heights come on top.
    return kPadding + AgentStyle::symbolSize(TextStyle::title2) + kSpacing + kTitleGap
           + QFontMetrics(used.title).height() + kSpacing
           + QFontMetrics(used.value).height() + kSpacing + 2 * QFontMetrics(used.hint).lineSpacing() + kPadding;
}

QSize AgentCard::sizeHint() const
{
    return {kPreferredWidth, std::max(kMinimumHeight, contentHeight())};
}

QSize AgentCard::minimumSizeHint() const
{
    // The home page decides the width; a card never forces the page wider.
    return {kPadding * 2, sizeHint().height()};
}

QPainterPath AgentCard::shape() const
{
    QPainterPath path;
    // The half pixel puts the one-pixel border on whole pixels: at a width of 230 the outline runs
    // from 0.5 to 229.5 and the line fills the first and last column.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    return path;
}

bool AgentCard::hitButton(const QPoint& position) const
{
    // Clicks in the cut-off corners miss the card, although they lie within the widget's
    // rectangle.
    return shape().contains(position);
}

void AgentCard::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (m_gear) {
        const QSize size = m_gear->sizeHint();
        const int iconRow = AgentStyle::symbolSize(TextStyle::title2);
        // The right edge ends 12 pixels from the card's edge (16 - 4). A button taller than the
        // symbol row moves up by half the difference: 28 against 22 gives y = 16 - 3 = 13.
        m_gear->setGeometry(width() - kPadding - size.width() + 4, kPadding + (iconRow - size.height()) / 2,
                            size.width(), size.height());
    }
}

void AgentCard::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AgentCard::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AgentCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QPainterPath field = shape();
    painter.fillPath(field, primary(colours, m_hover ? 0.07f : 0.04f));
    painter.strokePath(field, QPen(primary(colours, 0.08f), 1));
    if (hasFocus())
        painter.strokePath(field, QPen(AgentStyle::tint(colours), 2));

    const Fonts used = fonts();
    const QColor secondary = TextStyles::secondary(colours);
    const int left = kPadding;
    const int width = this->width() - 2 * kPadding;
    // The top of the current row; drawText() expects a baseline, so each row adds its font's
    // ascent.
    int y = kPadding;

    // The gear sits centred on the symbol's row and leaves the cards' lines aligned.
    const int iconSize = AgentStyle::symbolSize(TextStyle::title2);
    SymbolIcons::icon(m_icon, AgentStyle::tint(colours)).paint(&painter, QRect(left, y, iconSize, iconSize));
    y += iconSize + kSpacing + kTitleGap;

    painter.setPen(colours.color(QPalette::WindowText));
    painter.setFont(used.title);
    const QFontMetrics titleMetrics(used.title);
    painter.drawText(left, y + titleMetrics.ascent(), titleMetrics.elidedText(text(), Qt::ElideRight, width));
    y += titleMetrics.height() + kSpacing;

    // The number and its caption share their first baseline.
    const QFontMetrics valueMetrics(used.value);
    const QString number = QString::number(m_value);
    const int baseline = y + valueMetrics.ascent();
    painter.setFont(used.value);
    painter.drawText(left, baseline, number);
    // Measured with the value font, so the caption moves right as the number gains digits and is
    // elided to the width left over.
    const int captionLeft = left + valueMetrics.horizontalAdvance(number) + kSpacing;
    painter.setFont(used.caption);
    painter.setPen(secondary);
    painter.drawText(captionLeft, baseline,
                     QFontMetrics(used.caption).elidedText(m_caption, Qt::ElideRight, left + width - captionLeft));
    y += valueMetrics.height() + kSpacing;

    painter.setFont(used.hint);
    const QFontMetrics hintMetrics(used.hint);
    // The limit of two lines matches the height reserved in contentHeight().
    for (const QString& line : TextStyles::fitLines(m_hint, used.hint, width, 2)) {
        painter.drawText(left, y + hintMetrics.ascent(), line);
        y += hintMetrics.lineSpacing();
    }
}
