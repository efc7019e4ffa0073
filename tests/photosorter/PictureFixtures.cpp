/*
 * Draws test pictures with QPainter: ten kinds of scene that look like photographs without text,
 * and a sharp desktop screenshot full of it. scene() makes one Dice from kind and seed, picks the
 * drawing function by name and passes the dice by reference. Each scene function paints a 1600 ×
 * 1200 image from back to front, ends its painter and returns the image through photographed(),
 * some after lightUnevenly(). As all draws come from one stream, adding, removing or moving one
 * changes what follows it for the same seed. screenshot() uses no dice, and asJpeg() is a separate
 * step left to the caller.
 */
#include "PictureFixtures.h"
#include "PictureFixturesCamera.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace PictureFixtures {
namespace {

using namespace Camera;

// Paints the backdrop, so it has to come before whatever stands in front. Nothing clips to the
// area: a cloud centred on the lower edge reaches up to 60 pixels below it, and the callers cover
// that with houses, water or sea. The painter is left without a pen but with the last cloud's
// translucent white brush.
void sky(QPainter& painter, const QRectF& area, Dice& dice)
{
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, dice.around(QColor(70, 130, 200), 20));
    gradient.setColorAt(1, dice.around(QColor(190, 215, 235), 15));
    painter.fillRect(area, gradient);
    // A few soft clouds.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor(255, 255, 255, dice.whole(40, 110)));
        const QPointF centre(dice.real(area.left(), area.right()), dice.real(area.top(), area.bottom()));
        painter.drawEllipse(centre, dice.real(60, 220), dice.real(20, 60));
    }
}

// Houses along a canal: plaster walls, rows of windows with shutters of many slats,
// balconies with railings, gutters and stains.
QImage facade(Dice& dice)
{
    // A QImage made from a size holds undefined pixels, so the painting has to cover all of it.
    // Here the sky reaches down to 260, the lowest top a house can have, and the walls run from
    // there to the bottom edge.
    QImage image(kLandscape, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, QRectF(0, 0, image.width(), 260), dice);
    const QList<QColor> plaster{QColor(214, 160, 110), QColor(190, 90, 70), QColor(230, 200, 150), QColor(200, 170, 160),
                                QColor(170, 120, 90)};
    int x = 0;
    // Widths of 380 to 620 give three to five houses on 1600 pixels: 3 × 620 = 1860 is already
    // enough, 4 × 380 = 1520 is not. The last house usually runs past the right edge and is cut
    // off there.
    while (x < image.width()) {
        const int width = dice.whole(380, 620);
        const int top = dice.whole(120, 260);
        const QColor wall = dice.around(plaster.at(dice.whole(0, int(plaster.size()) - 1)), 15);
        painter.fillRect(QRect(x, top, width, image.height() - top), wall);
        // Stains and patches of old plaster.
        painter.setPen(Qt::NoPen);
        // Stains go on before the windows, so they lie on the wall only and never dim the glass or
        // shutters. Their alpha of 40 to 120 lets overlapping stains add up to uneven patches.
        for (int i = 0; i < 25; ++i) {
            QColor stain = wall.darker(dice.whole(105, 135));
            stain.setAlpha(dice.whole(40, 120));
            painter.setBrush(stain);
            painter.drawEllipse(QPointF(x + dice.real(0, width), dice.real(top, image.height())), dice.real(10, 70),
                                dice.real(10, 90));
        }
        const int columns = dice.whole(3, 5);
        const int rows = dice.whole(3, 5);
        const double cellW = double(width) / columns;
        // The 40 pixels are the margins, 30 above the first row and 10 below the last. With top
        // 200 and four rows a cell is (1200 - 200 - 40) / 4 = 240 high, and the rows end at 200 +
        // 30 + 960 = 1190.
        const double cellH = double(image.height() - top - 40) / rows;
        // Drawn once for the house, outside the window loops, so all its shutters share one shade
        // of green or brown.
        const QColor shutter = dice.around(dice.whole(0, 1) ? QColor(40, 90, 60) : QColor(110, 70, 40), 12);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRectF cell(x + column * cellW, top + 30 + row * cellH, cellW, cellH);
                // The window takes the middle 32 % of the cell's width, which leaves room for a
                // shutter half as wide as the window on either side. A cell 100 wide gets a window
                // of 32 and shutters of 16.
                const QRectF window(cell.center().x() - cellW * 0.16, cell.top() + cellH * 0.18, cellW * 0.32,
                                    cellH * 0.6);
                painter.setBrush(QColor(240, 235, 225));
                painter.drawRect(window.adjusted(-6, -6, 6, 6));
                painter.setBrush(QColor(30, 28, 32));
                painter.drawRect(window);
                // Shutters with their slats.
                for (const double side : {window.left() - window.width() * 0.55, window.right() + 4}) {
                    const QRectF leaf(side, window.top(), window.width() * 0.5, window.height());
                    painter.setBrush(shutter);
                    painter.drawRect(leaf);
                    painter.setPen(QPen(shutter.darker(160), 2));
                    // Slats lie 7 pixels apart: a leaf 144 high gets 20 of them, at 5, 12 and so
                    // on to 138. These dense parallel strokes are what gives the picture its many
                    // fine edges.
                    for (double y = leaf.top() + 5; y < leaf.bottom(); y += 7)
                        painter.drawLine(QPointF(leaf.left() + 2, y), QPointF(leaf.right() - 2, y));
                    // The pen goes off again here, or the frames and panes of the next windows
                    // would get outlines in the slat colour.
                    painter.setPen(Qt::NoPen);
                }
                // A balcony with its railing under some windows.
                if (dice.whole(0, 2) == 0) {
                    // One window in three gets a railing. It starts 30 pixels above the window's
                    // lower edge, ends 4 below it and stands out 20 to each side, over the
                    // shutters already painted.
                    const QRectF balcony(window.left() - 20, window.bottom() - 30, window.width() + 40, 34);
                    painter.setPen(QPen(QColor(25, 25, 25), 3));
                    painter.drawLine(balcony.topLeft(), balcony.topRight());
                    for (double bar = balcony.left(); bar <= balcony.right(); bar += 9)
                        painter.drawLine(QPointF(bar, balcony.top()), QPointF(bar, balcony.bottom()));
                    painter.setPen(Qt::NoPen);
                }
            }
        }
        // A gutter down the corner.
        painter.setPen(QPen(QColor(80, 80, 80), 7));
        painter.drawLine(QPointF(x + width - 6, top), QPointF(x + width - 6, image.height()));
        painter.setPen(Qt::NoPen);
        x += width;
    }
    // The painter has to end first: lightUnevenly() opens its own on the same image, and Qt allows
    // only one active painter per image.
    painter.end();
    // With 0.75 the light falls off to int(255 × 0.75) = 191 in red and green and 201 in blue,
    // multiplied into the picture. The fall-off is as long as the image's diagonal, 2000 pixels,
    // so even the far corner stays a little brighter than that.
    lightUnevenly(image, dice, 0.75);
    // Blur comes before grain. Scaling down by 1.6 to 1000 × 750 and back softens the drawn edges,
    // then each channel moves by at most 6. The other way round the blur would smooth the grain
    // away.
    return photographed(image, dice, 1.6, 6);
}

// Leaves of a hedge or a tree in the sun: thousands of small bright and dark shapes.
QImage foliage(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    image.fill(QColor(25, 45, 20));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 45, 30), 5));
    for (int i = 0; i < 30; ++i)
        painter.drawLine(QPointF(dice.real(0, 1600), dice.real(0, 1200)), QPointF(dice.real(0, 1600), dice.real(0, 1200)));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 9000; ++i) {
        // One leaf in five is bright, one in five nearly black and the other three a middle green.
        // They are mixed in drawing order, so light and dark leaves cover each other at random.
        const int light = dice.whole(0, 4);
        const QColor colour = light == 0   ? dice.around(QColor(200, 220, 120), 25)
                              : light == 1 ? dice.around(QColor(20, 50, 15), 10)
                                           : dice.around(QColor(70, 120, 40), 30);
        painter.setBrush(colour);
        // translate() and rotate() add to the current transform, so each leaf needs save() and
        // restore(); otherwise the leaves would drift off the picture one after another.
        painter.save();
        painter.translate(dice.real(0, 1600), dice.real(0, 1200));
        painter.rotate(dice.real(0, 180));
        // This is half the leaf's length, as drawEllipse() takes radii: leaves are 12 to 68 pixels
        // long. Turning by up to 180 degrees is enough, since an ellipse looks the same after half
        // a turn.
        const double length = dice.real(6, 34);
        painter.drawEllipse(QPointF(0, 0), length, length * dice.real(0.3, 0.6));
        painter.restore();
    }
    painter.end();
    return photographed(image, dice, 1.4, 7);
}

// A square paved with cobbles, smaller towards the back.
QImage cobbles(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    image.fill(QColor(60, 55, 50));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    double y = 0;
    double size = 26;
    while (y < image.height()) {
        // Each row starts up to one stone's height left of the edge, so the joints of neighbouring
        // rows do not line up and no gap opens on the left.
        double x = -dice.real(0, size);
        while (x < image.width()) {
            const double w = size * dice.real(0.8, 1.3);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dice.around(QColor(140, 130, 120), 30));
            // The stone is drawn 2 pixels smaller on each side, and the dark fill shows through as
            // a joint 4 pixels wide.
            painter.drawRoundedRect(QRectF(x + 2, y + 2, w - 4, size - 4), size * 0.3, size * 0.3);
            painter.setBrush(QColor(255, 255, 255, 40));
            painter.drawEllipse(QRectF(x + w * 0.25, y + size * 0.2, w * 0.3, size * 0.25));
            x += w;
        }
        y += size;
        // Rows grow by 4.5 % towards the viewer, from 26 pixels to about 78 in the 26th row, which
        // is the one that reaches the bottom edge. The size must stay above zero for the loop to
        // end.
        size *= 1.045;
    }
    painter.end();
    lightUnevenly(image, dice, 0.7);
    return photographed(image, dice, 1.3, 8);
}

// A canal with ripples and the reflections of coloured houses.
QImage water(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, QRectF(0, 0, 1600, 420), dice);
    painter.fillRect(QRectF(0, 420, 1600, 780), dice.around(QColor(40, 90, 95), 10));
    // Twelve houses of 140 pixels make 1680, enough for the full width with the last one cut off.
    // They stand edge to edge, so each house covers the stroke ends that its left neighbour's
    // reflection pushed over the border.
    for (int i = 0; i < 12; ++i) {
        const QColor house = dice.around(QColor(200, 130, 90), 50);
        const double left = i * 140.0;
        painter.fillRect(QRectF(left, dice.real(200, 320), 140, 420), house);
        // Its broken reflection: short strokes along the ripples.
        painter.setPen(QPen(house.darker(150), 3));
        for (int k = 0; k < 160; ++k) {
            const double yy = 430 + dice.real(0, 420);
            const double xx = left + dice.real(0, 140);
            painter.drawLine(QPointF(xx, yy), QPointF(xx + dice.real(8, 30), yy));
        }
    }
    for (int i = 0; i < 2500; ++i) {
        painter.setPen(QPen(dice.whole(0, 1) ? QColor(230, 240, 240, 180) : QColor(10, 40, 45, 180), dice.real(1, 3)));
        const double yy = dice.real(430, 1200);
        const double xx = dice.real(0, 1600);
        // Ripples lengthen towards the viewer through yy / 800. Near the far bank, at 430, a
        // stroke is about 5 to 27 pixels long, at the lower edge 15 to 75.
        painter.drawLine(QPointF(xx, yy), QPointF(xx + dice.real(10, 50) * (yy / 800), yy + dice.real(-1, 1)));
    }
    // A boat.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20));
    QPolygonF hull;
    // At most 1000, so that the hull, 420 pixels long, ends at 1420 and stays whole inside the
    // picture.
    const double bx = dice.real(200, 1000);
    hull << QPointF(bx, 800) << QPointF(bx + 420, 780) << QPointF(bx + 380, 830) << QPointF(bx + 40, 840);
    painter.drawPolygon(hull);
    painter.end();
    return photographed(image, dice, 1.5, 6);
}

// An iron railing in front of the sea: bars, rails and curls.
QImage railing(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, QRectF(0, 0, 1600, 600), dice);
    painter.fillRect(QRectF(0, 600, 1600, 600), dice.around(QColor(30, 80, 140), 15));
    const QColor iron(25, 25, 28);
    painter.setPen(QPen(iron, 10));
    painter.drawLine(QPointF(0, 520), QPointF(1600, 540));
    painter.drawLine(QPointF(0, 1000), QPointF(1600, 1010));
    const double gap = dice.real(28, 44);
    // The gap is drawn once, so the bars are evenly spaced: 57 bars at a gap of 28, 37 at 44.
    for (double bx = 10; bx < 1600; bx += gap) {
        painter.setPen(QPen(iron, 6));
        painter.drawLine(QPointF(bx, 525), QPointF(bx, 1005));
        painter.setPen(QPen(iron, 3));
        // sky() left a translucent white brush behind, which would fill the rings below.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(bx + gap / 2, 600), gap * 0.35, gap * 0.35);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is half a turn, here the
        // upper half. The box is one gap wide, which puts the feet of the curl on two neighbouring
        // bars.
        painter.drawArc(QRectF(bx, 900, gap, gap), 0, 180 * 16);
    }
    painter.end();
    lightUnevenly(image, dice, 0.8);
    return photographed(image, dice, 1.2, 6);
}

// A market: striped awnings over crates of fruit.
QImage market(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    image.fill(QColor(90, 80, 70));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int stall = 0; stall < 4; ++stall) {
        const double left = stall * 400.0;
        const QColor stripe = dice.around(dice.whole(0, 1) ? QColor(190, 30, 30) : QColor(30, 100, 170), 20);
        for (int s = 0; s < 10; ++s) {
            painter.setBrush(s % 2 ? stripe : QColor(240, 240, 235));
            QPolygonF band;
            // Stripes are 40 wide at the top and 44 at the bottom, so the awning spreads to the
            // right. The tenth ends at 400 above and 440 below, and the next stall's first stripe
            // paints over the excess.
            band << QPointF(left + s * 40, 100) << QPointF(left + s * 40 + 40, 100) << QPointF(left + s * 44 + 44, 380)
                 << QPointF(left + s * 44, 380);
            painter.drawPolygon(band);
        }
        for (int crate = 0; crate < 6; ++crate) {
            // Three crates to a row in two rows. Crate 4, for example, has column 1 and row 1, so
            // it stands at left + 145 and 820.
            const QRectF box(left + 20 + (crate % 3) * 125, 560 + (crate / 3) * 260, 115, 230);
            painter.setBrush(QColor(150, 110, 60));
            painter.drawRect(box);
            // The dice range 0 to 3 has to match the four colours, because at() does not accept an
            // index beyond the list. The colour varies twice, by 20 for the crate and by 15 for
            // each fruit in it.
            const QColor fruit = dice.around(QList<QColor>{QColor(220, 40, 30), QColor(250, 160, 20), QColor(230, 220, 40),
                                                           QColor(90, 160, 40)}
                                                 .at(dice.whole(0, 3)),
                                             20);
            for (int f = 0; f < 40; ++f) {
                painter.setBrush(dice.around(fruit, 15));
                painter.drawEllipse(QPointF(box.left() + dice.real(10, 105), box.top() + dice.real(10, 120)), 13, 13);
            }
        }
    }
    // Passers-by as dark shapes.
    for (int i = 0; i < 7; ++i) {
        painter.setBrush(dice.around(QColor(40, 40, 50), 20));
        // Kept in a variable because head and body need the same position. The head ends at 634
        // and the body starts at 630, so they join without a gap.
        const double px = dice.real(0, 1600);
        painter.drawEllipse(QPointF(px, 600), 30, 34);
        painter.drawRoundedRect(QRectF(px - 45, 630, 90, 400), 30, 30);
    }
    painter.end();
    lightUnevenly(image, dice, 0.75);
    return photographed(image, dice, 1.5, 6);
}

// Floor tiles with small motifs: crosses, diamonds, dots.
QImage tiles(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    image.fill(QColor(230, 225, 210));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = dice.real(70, 110);
    const QColor motif = dice.around(QColor(40, 70, 130), 20);
    for (double y = 0; y < 1200; y += size) {
        for (double x = 0; x < 1600; x += size) {
            painter.setPen(QPen(QColor(120, 115, 100), 3));
            painter.setBrush(dice.around(QColor(225, 218, 200), 8));
            painter.drawRect(QRectF(x, y, size, size));
            painter.setPen(QPen(motif, 5));
            const QPointF c(x + size / 2, y + size / 2);
            painter.drawLine(c - QPointF(size * 0.2, 0), c + QPointF(size * 0.2, 0));
            painter.drawLine(c - QPointF(0, size * 0.2), c + QPointF(0, size * 0.2));
            // Without this the ring would be filled with the tile's colour and hide the cross
            // drawn just before it.
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, size * 0.32, size * 0.32);
            painter.setPen(Qt::NoPen);
            painter.setBrush(motif);
            // Each tile paints over parts of the dots its neighbours drew on the shared corners.
            // Since a tile draws all four of its own again, the last one at a corner leaves a
            // whole dot.
            for (const QPointF corner : {QPointF(x, y), QPointF(x + size, y), QPointF(x, y + size), QPointF(x + size, y + size)})
                painter.drawEllipse(corner, 6, 6);
        }
    }
    painter.end();
    lightUnevenly(image, dice, 0.65);
    return photographed(image, dice, 1.3, 6);
}

// A sunset over mountains.
QImage sunset(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 1200);
    gradient.setColorAt(0, dice.around(QColor(40, 40, 110), 15));
    gradient.setColorAt(0.5, dice.around(QColor(240, 120, 60), 20));
    gradient.setColorAt(1, dice.around(QColor(250, 210, 120), 10));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 240, 200));
    painter.drawEllipse(QPointF(dice.real(400, 1200), 640), 70, 70);
    for (int range = 0; range < 3; ++range) {
        // The ridge is a closed shape: it starts at the lower left, follows 41 points from 0 to
        // 1600 and ends at the lower right. The wave length is drawn anew for each point, which
        // makes jagged peaks instead of a smooth sine.
        QPolygonF ridge;
        ridge << QPointF(0, 1200);
        for (double x = 0; x <= 1600; x += 40)
            ridge << QPointF(x, 700 + range * 130 + 90 * std::sin(x / dice.real(90, 200)) + dice.real(-30, 30));
        ridge << QPointF(1600, 1200);
        // Nearer ridges are darker, the third being (14, 10, 20). The formula holds for four
        // ridges; a fifth would give red 30 - 32 = -2, which is no valid colour.
        painter.setBrush(QColor(30 - range * 8, 20 - range * 5, 40 - range * 10));
        painter.drawPolygon(ridge);
    }
    painter.end();
    return photographed(image, dice, 1.2, 5);
}

// A dim room at night: a lamp, furniture, heavy grain.
QImage night(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    image.fill(QColor(22, 20, 26));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient lamp(QPointF(dice.real(300, 1300), dice.real(200, 600)), 500);
    lamp.setColorAt(0, QColor(250, 200, 120));
    // The outer colour equals the room's dark fill, and beyond its radius of 500 the gradient
    // keeps that colour, so the glow has no visible rim.
    lamp.setColorAt(1, QColor(22, 20, 26));
    painter.fillRect(image.rect(), lamp);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(dice.around(QColor(45, 35, 30), 15));
        painter.drawRect(QRectF(dice.real(0, 1400), dice.real(600, 1000), dice.real(150, 500), dice.real(150, 400)));
    }
    painter.end();
    // Grain of up to 22 is as large as the room's own values of 20 to 26, so dark pixels often
    // reach zero, where addGrain() clamps them.
    return photographed(image, dice, 2.0, 22);
}

// A brick wall in running bond.
QImage bricks(Dice& dice)
{
    QImage image(kLandscape, QImage::Format_RGB32);
    image.fill(QColor(180, 175, 165));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double height = dice.real(34, 48);
    const double width = height * 2.6;
    int row = 0;
    for (double y = 0; y < 1200; y += height, ++row) {
        // Odd rows start half a brick to the left, which makes the bond. With a height of 40 a
        // brick is 104 wide and an odd row begins at -52.
        for (double x = (row % 2) ? -width / 2 : 0; x < 1600; x += width) {
            painter.setBrush(dice.around(QColor(160, 70, 50), 25));
            painter.drawRect(QRectF(x + 3, y + 3, width - 6, height - 6));
        }
    }
    painter.end();
    lightUnevenly(image, dice, 0.7);
    return photographed(image, dice, 1.3, 7);
}

} // namespace

// These names are the keys scene() compares with, so a new kind needs an entry here and a branch
// there. The name also goes into the seed: renaming a kind changes its pictures.
QStringList sceneKinds()
{
    return {QStringLiteral("Fassade"), QStringLiteral("Laub"),    QStringLiteral("Pflaster"),
            QStringLiteral("Kanal"),   QStringLiteral("Geländer"), QStringLiteral("Markt"),
            QStringLiteral("Fliesen"), QStringLiteral("Sonnenuntergang"), QStringLiteral("Nachtaufnahme"),
            QStringLiteral("Ziegelmauer")};
}

QImage scene(const QString& kind, int seed)
{
    // The seed is multiplied modulo 2^32 and mixed with the kind's hash, so neighbouring seeds
    // start far apart: seed 1 contributes 2654435761, seed 2 contributes 1013904226. Seed 0 leaves
    // the bare hash.
    Dice dice(seedOf(kind, seed));
    if (kind == QStringLiteral("Fassade"))
        return facade(dice);
    if (kind == QStringLiteral("Laub"))
        return foliage(dice);
    if (kind == QStringLiteral("Pflaster"))
        return cobbles(dice);
    if (kind == QStringLiteral("Kanal"))
        return water(dice);
    if (kind == QStringLiteral("Geländer"))
        return railing(dice);
    if (kind == QStringLiteral("Markt"))
        return market(dice);
    if (kind == QStringLiteral("Fliesen"))
        return tiles(dice);
    if (kind == QStringLiteral("Sonnenuntergang"))
        return sunset(dice);
    if (kind == QStringLiteral("Nachtaufnahme"))
        return night(dice);
    if (kind == QStringLiteral("Ziegelmauer"))
        return bricks(dice);
    // An unknown kind gives a null image, not an error, so a misspelt name shows only when the
    // caller looks at the result.
    return {};
}

QImage screenshot(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 238));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixels instead of points keep the text the same size whatever the screen's resolution. A
    // height of 1080 gives 18 pixels; 600 would give 10 and is raised to 12.
    font.setPixelSize(std::max(12, size.height() / 60));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int line = metrics.height() + 8;
    painter.fillRect(QRect(0, 0, size.width(), line + 6), QColor(60, 60, 70));
    painter.setPen(Qt::white);
    painter.drawText(QPoint(12, line - 4), QStringLiteral("Datei   Bearbeiten   Ansicht   Gehe zu   Fenster   Hilfe"));
    painter.fillRect(QRect(0, line + 6, size.width() / 5, size.height()), QColor(222, 224, 228));
    painter.setPen(QColor(30, 30, 30));
    const QStringList places{QStringLiteral("Schreibtisch"), QStringLiteral("Dokumente"), QStringLiteral("Downloads"),
                             QStringLiteral("Bilder"), QStringLiteral("Musik"), QStringLiteral("Videos")};
    // y is a baseline, not the top of a line. The list on the right starts from the same value
    // again, so its rows stand level with the places.
    int y = 2 * line + 10;
    for (const QString& place : places) {
        painter.drawText(QPoint(20, y), place);
        y += line;
    }
    y = 2 * line + 10;
    // Stops one line before the lower edge so that no row is cut off. A picture no higher than
    // three lines and 10 pixels gets no rows at all.
    for (int row = 0; y < size.height() - line; ++row, y += line) {
        painter.drawText(QPoint(size.width() / 5 + 20, y), QStringLiteral("Urlaubsplanung Sommer %1.odt").arg(2020 + row % 6));
        // The remainders keep day and minute valid however many rows fit: days run from 1 to 28,
        // minutes from 10 to 59. Row 30 reads "3. Juni 2024, 10:40".
        painter.drawText(QPoint(size.width() * 3 / 5, y), QStringLiteral("%1. Juni 2024, 10:%2").arg(row % 28 + 1).arg(10 + row % 50));
        painter.drawText(QPoint(size.width() * 4 / 5, y), QStringLiteral("%1 KB").arg(12 + row * 7));
    }
    return image;
}

QImage asJpeg(const QImage& picture, int quality)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and therefore outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    // If saving failed, for instance for a null picture, bytes is empty and the result is a null
    // image.
    return QImage::fromData(bytes, "JPEG");
}

} // namespace PictureFixtures
