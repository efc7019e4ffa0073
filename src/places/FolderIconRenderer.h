#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The drawn folder icon: a folder of rounded rectangles in one colour, with a symbol,
// an emoji or a logo on its front. It is our own drawing, not the theme's folder, laid
// out in units of 1/512 of the icon's side, so every size is the same picture scaled.
// The same arguments always give the same picture.
namespace FolderIconRenderer {

// Where everything lies for a square of the given side, in that square's coordinates
// (origin top left): each value is the one for 512 scaled by side / 512.
struct Geometry {
    qreal scale = 1;
    QRectF tab;
    qreal tabRadius = 0;
    QRectF back;
    QRectF front;
    qreal panelRadius = 0;
    QRectF highlight;
    qreal highlightRadius = 0;
    QPointF markCentre;     // the centre of the front panel
    qreal symbolSize = 0;   // the side of the square a symbol is drawn in
    qreal emojiPixels = 0;  // the font size of an emoji, in pixels
    QSizeF logoBox;         // the box a logo is fitted into

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry geometry(qreal side);

// The rectangle a logo of width × height (in device-independent pixels) is drawn into
// at scale s: fitted into the logo box keeping its aspect ratio, enlarged as well as
// reduced, centred on the front panel; a side below 1 counts as 1.
QRectF logoRect(qreal width, qreal height, qreal s);

// The picture of the folder into a square of that side at the painter's origin. A logo
// wins over a symbol; a symbol the symbol table cannot draw leaves the folder bare.
void paint(QPainter& painter, qreal side, const QColor& color, const std::optional<QString>& symbol,
           const std::optional<QImage>& logo);

// The folder as an icon that draws itself at whatever size is asked; nothing is drawn
// until it is shown. nominalSize is the size views are told it has.
QIcon icon(const QColor& color, const std::optional<QString>& symbol, const std::optional<QImage>& logo,
           int nominalSize = 512);

// The folder as an image of pixels × pixels, for writing it into a folder.
QImage image(const QColor& color, const std::optional<QString>& symbol, const std::optional<QImage>& logo,
             int pixels = 512);

} // namespace FolderIconRenderer
