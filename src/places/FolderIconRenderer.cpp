/*
 * Paints a folder with an optional mark on its front, either straight into a painter, into an
 * image or through an icon engine. The three ways meet in paint(), which takes its measures from
 * geometry() and its shades from one base colour. Positions are written for a side of 512 and
 * multiplied by the scale, so a change of shape belongs in geometry() and, for logos, also in
 * logoRect(), which repeats the box and centre numbers.
 */
#include "places/FolderIconRenderer.h"

#include "places/SymbolCatalog.h"
#include "platform/PaintedIconEngine.h"
#include "platform/SymbolIcons.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The side of the design grid. An icon of side 96 has scale 96 / 512 = 0.1875, so the tab's left
// edge at 36 units lands at 6.75.
constexpr qreal kUnits = 512;

struct Palette {
    QColor base;
    QColor dark;
    QColor light;
};

// Mixes each channel linearly and keeps the alpha of the first colour. A red of 0.98 mixed with
// black at 0.22 becomes 0.98 * 0.78 = 0.7644.
QColor blended(const QColor& color, const QColor& with, qreal fraction)
{
    return QColor::fromRgbF(float(color.redF() * (1 - fraction) + with.redF() * fraction),
                            float(color.greenF() * (1 - fraction) + with.greenF() * fraction),
                            float(color.blueF() * (1 - fraction) + with.blueF() * fraction),
                            float(color.alphaF()));
}

Palette paletteOf(const QColor& color)
{
    const QColor base = color.toRgb();
    return {base, blended(base, Qt::black, 0.22), blended(base, Qt::white, 0.18)};
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
}

void paintSymbol(QPainter& painter, const FolderIconRenderer::Geometry& layout, const QString& symbol,
                 const QColor& dark)
{
    QColor ink = dark;
    ink.setAlphaF(0.8f);
    const QIcon mark = SymbolIcons::icon(SymbolCatalog::filled(symbol), ink);
    if (mark.isNull())
        return;
    // The symbol is rendered in device pixels to stay sharp: at side 96 its square is 28.125 wide,
    // which on a device of ratio 2 asks for 56 pixels. The lower bound of 1 keeps tiny icons from
    // asking for an empty pixmap.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, qRound(layout.symbolSize * ratio));
    const QPixmap drawn = mark.pixmap(QSize(pixels, pixels));
    if (drawn.isNull())
        return;
    const QRectF target(layout.markCentre.x() - layout.symbolSize / 2, layout.markCentre.y() - layout.symbolSize / 2,
                        layout.symbolSize, layout.symbolSize);
    // The source rectangle is in the pixmap's own pixels, so a pixmap of another size than asked
    // still fills the target.
    painter.drawPixmap(target, drawn, QRectF(drawn.rect()));
}

void paintEmoji(QPainter& painter, const FolderIconRenderer::Geometry& layout, const QString& text)
{
    if (text.isEmpty())
        return;
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    // Point sizes are what a font takes in fractions; converted for the device's dpi.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // At side 96 an emoji is 32.8125 pixels high, which at 96 dpi gives about 24.6 points. The
    // bound on dpi avoids a division by zero.
    font.setPointSizeF(layout.emojiPixels * 72.0 / std::max(dpi, 1));
    painter.setFont(font);
    painter.setPen(Qt::black);
    // A box as large as the whole icon, centred on the mark; it serves only to centre the text,
    // which may run past it.
    const QRectF around(layout.markCentre.x() - layout.scale * kUnits / 2,
                        layout.markCentre.y() - layout.scale * kUnits / 2, layout.scale * kUnits,
                        layout.scale * kUnits);
    painter.drawText(around, Qt::AlignCenter | Qt::TextDontClip, text);
}

// Draws the folder at whatever size it is asked for.
class FolderIconEngine final : public PaintedIconEngine {
public:
    FolderIconEngine(QColor color, std::optional<QString> symbol, std::optional<QImage> logo, int nominal)
        : m_color(std::move(color))
        , m_symbol(std::move(symbol))
        , m_logo(std::move(logo))
        , m_nominal(nominal)
    {
    }

    // Mode and state are ignored, so a disabled or selected icon looks like a normal one. In a
    // rectangle that is not square the folder is centred: 100 × 60 gives side 60, moved 20 to the
    // right.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        FolderIconRenderer::paint(*painter, side, m_color, m_symbol, m_logo);
        painter->restore();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_nominal, m_nominal)}; }

    // The copy must carry every field, or a copied icon would draw a different folder.
    QIconEngine* clone() const override { return new FolderIconEngine(m_color, m_symbol, m_logo, m_nominal); }

private:
    QColor m_color;
    std::optional<QString> m_symbol;
    std::optional<QImage> m_logo;
    int m_nominal;
};

} // namespace

namespace FolderIconRenderer {

Geometry geometry(qreal side)
{
    const qreal s = side / kUnits;
    return Geometry{
        .scale = s,
        .tab = QRectF(36 * s, 70 * s, 200 * s, 90 * s),
        .tabRadius = 26 * s,
        .back = QRectF(36 * s, 104 * s, 440 * s, 340 * s),
        .front = QRectF(36 * s, 150 * s, 440 * s, 300 * s),
        .panelRadius = 30 * s,
        .highlight = QRectF(36 * s, 150 * s, 440 * s, 6 * s),
        .highlightRadius = 3 * s,
        .markCentre = QPointF(256 * s, 300 * s),
        .symbolSize = 150 * s,
        .emojiPixels = 175 * s,
        .logoBox = QSizeF(300 * s, 210 * s),
    };
}

// The smaller of the two factors wins, so neither side leaves the box. At scale 1 a logo of 600 ×
// 200 has factors 0.5 and 1.05; it becomes 300 × 100 with its corner at (106, 250). A width or
// height of zero gives an empty rectangle, which paint() skips.
QRectF logoRect(qreal width, qreal height, qreal s)
{
    const qreal k = std::min(300 * s / std::max(width, 1.0), 210 * s / std::max(height, 1.0));
    return QRectF(256 * s - width * k / 2, 300 * s - height * k / 2, width * k, height * k);
}

void paint(QPainter& painter, qreal side, const QColor& color, const std::optional<QString>& symbol,
           const std::optional<QImage>& logo)
{
    const Geometry layout = geometry(side);
    const Palette colors = paletteOf(color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The front panel covers the lower parts of tab and back panel: the tab shows above
    // it on the left, a dark strip along its whole top edge.
    fillRounded(painter, layout.tab, layout.tabRadius, colors.dark);
    fillRounded(painter, layout.back, layout.panelRadius, colors.dark);
    QLinearGradient gradient(layout.front.topLeft(), layout.front.bottomLeft());
    gradient.setColorAt(0, colors.light);
    gradient.setColorAt(1, colors.base);
    fillRounded(painter, layout.front, layout.panelRadius, gradient);
    // White at 35 percent, laid over the front panel's top edge; it has to follow the panel or it
    // would be covered.
    fillRounded(painter, layout.highlight, layout.highlightRadius, QColor(255, 255, 255, qRound(0.35 * 255)));

    if (logo) {
        // The logo's size is measured in device-independent pixels, but the source rectangle below
        // is in its real pixels, so a high-resolution logo is drawn whole.
        const QSizeF size = logo->deviceIndependentSize();
        const QRectF target = logoRect(size.width(), size.height(), layout.scale);
        if (!target.isEmpty())
            painter.drawImage(target, *logo, QRectF(logo->rect()));
    } else if (symbol) {
        if (const std::optional<QString> text = SymbolCatalog::emoji(*symbol))
            paintEmoji(painter, layout, *text);
        else
            paintSymbol(painter, layout, *symbol, colors.dark);
    }
    painter.restore();
}

QIcon icon(const QColor& color, const std::optional<QString>& symbol, const std::optional<QImage>& logo,
           int nominalSize)
{
    // The icon takes ownership of the engine.
    return QIcon(new FolderIconEngine(color, symbol, logo, nominalSize));
}

QImage image(const QColor& color, const std::optional<QString>& symbol, const std::optional<QImage>& logo, int pixels)
{
    QImage result(QSize(pixels, pixels), QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels, and the folder does not cover the whole square.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, pixels, color, symbol, logo);
    // Ends drawing before the image is handed out, while the painter object itself still exists.
    painter.end();
    return result;
}

} // namespace FolderIconRenderer
