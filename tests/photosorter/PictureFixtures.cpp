#include "PictureFixtures.h"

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
#include <optional>

namespace PictureFixtures {
namespace {

constexpr QSize kLandscape{1600, 1200};
constexpr QSize kPortrait{1200, 1600};
// A phone's whole picture, 12 megapixels.
constexpr QSize kPhonePortrait{3000, 4000};

struct Dice {
    QRandomGenerator random;
    explicit Dice(quint32 seed)
        : random(seed)
    {
    }
    double real(double from, double to) { return from + random.generateDouble() * (to - from); }
    int whole(int from, int to) { return from + int(random.bounded(quint32(to - from + 1))); }
    QColor around(QColor colour, int spread)
    {
        const auto vary = [&](int value) { return std::clamp(value + whole(-spread, spread), 0, 255); };
        return QColor(vary(colour.red()), vary(colour.green()), vary(colour.blue()));
    }
};

quint32 seedOf(const QString& kind, int seed)
{
    return quint32(qHash(kind)) ^ (quint32(seed) * 2654435761u);
}

// A camera's grain: every pixel off by a little, independently per channel.
void addGrain(QImage& image, Dice& dice, int amount)
{
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const auto vary = [&](int value) {
                const int noise = int(dice.random.bounded(quint32(2 * amount + 1))) - amount;
                return std::clamp(value + noise, 0, 255);
            };
            line[x] = qRgb(vary(qRed(pixel)), vary(qGreen(pixel)), vary(qBlue(pixel)));
        }
    }
}

// Out of focus by about radius pixels.
QImage soften(const QImage& image, double radius)
{
    if (radius <= 0.5)
        return image;
    const QSize small = image.size() / radius;
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Light from one side: brighter where the lamp or window is, darker in the far corner.
void lightUnevenly(QImage& image, Dice& dice, double darkest)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    const QPointF lamp(image.width() * dice.real(0.1, 0.5), image.height() * dice.real(0.0, 0.4));
    QRadialGradient light(lamp, std::hypot(image.width(), image.height()));
    light.setColorAt(0, Qt::white);
    const int dark = int(255 * darkest);
    light.setColorAt(1, QColor(dark, dark, std::min(255, dark + 10)));
    painter.fillRect(image.rect(), light);
}

QImage photographed(QImage image, Dice& dice, double blur, int grain)
{
    image = soften(image, blur);
    addGrain(image, dice, grain);
    return image;
}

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
    QImage image(kLandscape, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, QRectF(0, 0, image.width(), 260), dice);
    const QList<QColor> plaster{QColor(214, 160, 110), QColor(190, 90, 70), QColor(230, 200, 150), QColor(200, 170, 160),
                                QColor(170, 120, 90)};
    int x = 0;
    while (x < image.width()) {
        const int width = dice.whole(380, 620);
        const int top = dice.whole(120, 260);
        const QColor wall = dice.around(plaster.at(dice.whole(0, int(plaster.size()) - 1)), 15);
        painter.fillRect(QRect(x, top, width, image.height() - top), wall);
        // Stains and patches of old plaster.
        painter.setPen(Qt::NoPen);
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
        const double cellH = double(image.height() - top - 40) / rows;
        const QColor shutter = dice.around(dice.whole(0, 1) ? QColor(40, 90, 60) : QColor(110, 70, 40), 12);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRectF cell(x + column * cellW, top + 30 + row * cellH, cellW, cellH);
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
                    for (double y = leaf.top() + 5; y < leaf.bottom(); y += 7)
                        painter.drawLine(QPointF(leaf.left() + 2, y), QPointF(leaf.right() - 2, y));
                    painter.setPen(Qt::NoPen);
                }
                // A balcony with its railing under some windows.
                if (dice.whole(0, 2) == 0) {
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
    painter.end();
    lightUnevenly(image, dice, 0.75);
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
        const int light = dice.whole(0, 4);
        const QColor colour = light == 0   ? dice.around(QColor(200, 220, 120), 25)
                              : light == 1 ? dice.around(QColor(20, 50, 15), 10)
                                           : dice.around(QColor(70, 120, 40), 30);
        painter.setBrush(colour);
        painter.save();
        painter.translate(dice.real(0, 1600), dice.real(0, 1200));
        painter.rotate(dice.real(0, 180));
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
        double x = -dice.real(0, size);
        while (x < image.width()) {
            const double w = size * dice.real(0.8, 1.3);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dice.around(QColor(140, 130, 120), 30));
            painter.drawRoundedRect(QRectF(x + 2, y + 2, w - 4, size - 4), size * 0.3, size * 0.3);
            painter.setBrush(QColor(255, 255, 255, 40));
            painter.drawEllipse(QRectF(x + w * 0.25, y + size * 0.2, w * 0.3, size * 0.25));
            x += w;
        }
        y += size;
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
        painter.drawLine(QPointF(xx, yy), QPointF(xx + dice.real(10, 50) * (yy / 800), yy + dice.real(-1, 1)));
    }
    // A boat.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20));
    QPolygonF hull;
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
    for (double bx = 10; bx < 1600; bx += gap) {
        painter.setPen(QPen(iron, 6));
        painter.drawLine(QPointF(bx, 525), QPointF(bx, 1005));
        painter.setPen(QPen(iron, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(bx + gap / 2, 600), gap * 0.35, gap * 0.35);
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
            band << QPointF(left + s * 40, 100) << QPointF(left + s * 40 + 40, 100) << QPointF(left + s * 44 + 44, 380)
                 << QPointF(left + s * 44, 380);
            painter.drawPolygon(band);
        }
        for (int crate = 0; crate < 6; ++crate) {
            const QRectF box(left + 20 + (crate % 3) * 125, 560 + (crate / 3) * 260, 115, 230);
            painter.setBrush(QColor(150, 110, 60));
            painter.drawRect(box);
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
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, size * 0.32, size * 0.32);
            painter.setPen(Qt::NoPen);
            painter.setBrush(motif);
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
        QPolygonF ridge;
        ridge << QPointF(0, 1200);
        for (double x = 0; x <= 1600; x += 40)
            ridge << QPointF(x, 700 + range * 130 + 90 * std::sin(x / dice.real(90, 200)) + dice.real(-30, 30));
        ridge << QPointF(1600, 1200);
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
    lamp.setColorAt(1, QColor(22, 20, 26));
    painter.fillRect(image.rect(), lamp);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(dice.around(QColor(45, 35, 30), 15));
        painter.drawRect(QRectF(dice.real(0, 1400), dice.real(600, 1000), dice.real(150, 500), dice.real(150, 400)));
    }
    painter.end();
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
        for (double x = (row % 2) ? -width / 2 : 0; x < 1600; x += width) {
            painter.setBrush(dice.around(QColor(160, 70, 50), 25));
            painter.drawRect(QRectF(x + 3, y + 3, width - 6, height - 6));
        }
    }
    painter.end();
    lightUnevenly(image, dice, 0.7);
    return photographed(image, dice, 1.3, 7);
}

// Paper with its text drawn at the size it has when photographed from 30 to 40 cm.
struct Sheet {
    QSizeF millimetres;
    std::function<void(QPainter&, const QRectF&)> draw;
};

void drawLines(QPainter& painter, QPointF at, const QStringList& lines, double lineHeight)
{
    for (const QString& line : lines) {
        painter.drawText(at, line);
        at.ry() += lineHeight;
    }
}

Sheet supermarketReceipt(int seed)
{
    return {QSizeF(80, 210), [seed](QPainter& painter, const QRectF& paper) {
                QFont font(QStringLiteral("DejaVu Sans Mono"));
                font.setPixelSize(int(paper.width() / 32));
                painter.setFont(font);
                const double line = paper.width() / 17;
                const double left = paper.left() + paper.width() * 0.06;
                QStringList lines{
                    QStringLiteral("      Frischmarkt Lindner"),
                    QStringLiteral("      Hauptstraße 12"),
                    QStringLiteral("      80331 München"),
                    QStringLiteral("   Telefon 089 2233%1").arg(seed % 10),
                    QStringLiteral("--------------------------------"),
                    QStringLiteral("Vollmilch frisch 1l      1,19 A"),
                    QStringLiteral("Bananen lose             1,68 A"),
                    QStringLiteral("Vollkornbrot geschnitten 2,49 A"),
                    QStringLiteral("Butter irische           2,29 A"),
                    QStringLiteral("Tomaten Strauch          2,99 A"),
                    QStringLiteral("Mineralwasser Kiste      5,49 B"),
                    QStringLiteral("Pfand                    3,30 B"),
                    QStringLiteral("Kaffee gemahlen          6,99 A"),
                    QStringLiteral("Spülmittel Zitrone       1,45 B"),
                    QStringLiteral("--------------------------------"),
                    QStringLiteral("SUMME EUR               %1,%2").arg(27 + seed % 5).arg(10 + seed % 80),
                    QStringLiteral("Geg. Kartenzahlung      %1,%2").arg(27 + seed % 5).arg(10 + seed % 80),
                    QStringLiteral(""),
                    QStringLiteral("Steuer   Netto   Steuer  Brutto"),
                    QStringLiteral("A  7%    16,46    1,15   17,61"),
                    QStringLiteral("B 19%     8,61    1,63   10,24"),
                    QStringLiteral(""),
                    QStringLiteral("Datum 14.03.2024  Uhrzeit 18:22"),
                    QStringLiteral("Beleg 4711  Kasse 2  Bediener 5"),
                    QStringLiteral(""),
                    QStringLiteral("  Vielen Dank für Ihren Einkauf"),
                    QStringLiteral("     und bis zum nächsten Mal"),
                };
                painter.setPen(QColor(35, 35, 40));
                drawLines(painter, QPointF(left, paper.top() + line * 1.5), lines, line);
            }};
}

Sheet restaurantBill(int seed)
{
    return {QSizeF(80, 170), [seed](QPainter& painter, const QRectF& paper) {
                QFont font(QStringLiteral("DejaVu Sans Mono"));
                font.setPixelSize(int(paper.width() / 30));
                painter.setFont(font);
                const double line = paper.width() / 15;
                const double left = paper.left() + paper.width() * 0.06;
                QStringList lines{
                    QStringLiteral("    Gasthaus zur Alten Brücke"),
                    QStringLiteral("       Brückenstraße 4"),
                    QStringLiteral("       93047 Regensburg"),
                    QStringLiteral(""),
                    QStringLiteral("Rechnung Nr. %1   Tisch 7").arg(1200 + seed),
                    QStringLiteral("------------------------------"),
                    QStringLiteral("2 Apfelschorle        7,80"),
                    QStringLiteral("1 Schweinebraten     16,90"),
                    QStringLiteral("1 Käsespätzle        13,50"),
                    QStringLiteral("1 Salat der Saison    6,40"),
                    QStringLiteral("2 Espresso            5,00"),
                    QStringLiteral("------------------------------"),
                    QStringLiteral("Gesamt EUR           49,60"),
                    QStringLiteral("inkl. Mehrwertsteuer  7,92"),
                    QStringLiteral("Bezahlt mit Karte"),
                    QStringLiteral(""),
                    QStringLiteral("Es bediente Sie Frau Huber"),
                    QStringLiteral("Danke für Ihren Besuch"),
                };
                painter.setPen(QColor(45, 40, 50));
                drawLines(painter, QPointF(left, paper.top() + line * 1.3), lines, line);
            }};
}

Sheet letter(int seed)
{
    return {QSizeF(210, 297), [seed](QPainter& painter, const QRectF& paper) {
                const double mm = paper.width() / 210;
                QFont small(QStringLiteral("DejaVu Sans"));
                small.setPixelSize(int(2.6 * mm));
                QFont body(QStringLiteral("DejaVu Serif"));
                body.setPixelSize(int(4.0 * mm));
                QFont bold = body;
                bold.setBold(true);
                painter.setPen(QColor(30, 30, 35));
                const double left = paper.left() + 25 * mm;
                painter.setFont(small);
                painter.drawText(QPointF(left, paper.top() + 45 * mm),
                                 QStringLiteral("Stadtwerke Musterstadt · Postfach 1020 · 12345 Musterstadt"));
                painter.setFont(body);
                drawLines(painter, QPointF(left, paper.top() + 55 * mm),
                          {QStringLiteral("Frau"), QStringLiteral("Anna Beispiel"), QStringLiteral("Lindenweg 7"),
                           QStringLiteral("12345 Musterstadt")},
                          5.5 * mm);
                painter.drawText(QPointF(paper.left() + 140 * mm, paper.top() + 95 * mm),
                                 QStringLiteral("Musterstadt, %1. März 2024").arg(3 + seed % 20));
                painter.setFont(bold);
                painter.drawText(QPointF(left, paper.top() + 110 * mm),
                                 QStringLiteral("Ihre Jahresabrechnung für Strom und Wasser"));
                painter.setFont(body);
                drawLines(painter, QPointF(left, paper.top() + 122 * mm),
                          {
                              QStringLiteral("Sehr geehrte Frau Beispiel,"),
                              QString(),
                              QStringLiteral("anbei erhalten Sie Ihre Abrechnung für das vergangene Jahr."),
                              QStringLiteral("Ihr Verbrauch ist gegenüber dem Vorjahr leicht gesunken."),
                              QStringLiteral("Daraus ergibt sich eine Gutschrift von 84,20 Euro, die wir"),
                              QStringLiteral("in den nächsten Tagen auf Ihr Konto überweisen werden."),
                              QStringLiteral("Ihr neuer monatlicher Abschlag beträgt ab April 62,00 Euro."),
                              QString(),
                              QStringLiteral("Bei Fragen zu Ihrer Rechnung erreichen Sie uns montags bis"),
                              QStringLiteral("freitags von 8 bis 18 Uhr unter der unten stehenden Nummer."),
                              QString(),
                              QStringLiteral("Mit freundlichen Grüßen"),
                              QString(),
                              QStringLiteral("Ihre Stadtwerke Musterstadt"),
                          },
                          6.2 * mm);
            }};
}

Sheet invoice(int seed)
{
    return {QSizeF(210, 297), [seed](QPainter& painter, const QRectF& paper) {
                const double mm = paper.width() / 210;
                QFont body(QStringLiteral("DejaVu Sans"));
                body.setPixelSize(int(4.0 * mm));
                QFont title = body;
                title.setPixelSize(int(7 * mm));
                title.setBold(true);
                painter.setPen(QColor(25, 25, 30));
                const double left = paper.left() + 20 * mm;
                painter.setFont(title);
                painter.drawText(QPointF(left, paper.top() + 35 * mm), QStringLiteral("Rechnung"));
                painter.setFont(body);
                drawLines(painter, QPointF(left, paper.top() + 50 * mm),
                          {QStringLiteral("Rechnungsnummer: 2024-%1").arg(300 + seed),
                           QStringLiteral("Rechnungsdatum: 15.03.2024"), QStringLiteral("Kundennummer: 48213")},
                          6 * mm);
                drawLines(painter, QPointF(left, paper.top() + 85 * mm),
                          {QStringLiteral("Position   Beschreibung                 Menge   Betrag"),
                           QStringLiteral("1          Wartung der Heizung            1     149,00"),
                           QStringLiteral("2          Dichtungen und Kleinteile      4      23,60"),
                           QStringLiteral("3          Anfahrt pauschal               1      35,00"),
                           QString(), QStringLiteral("                          Nettobetrag          207,60"),
                           QStringLiteral("                          Umsatzsteuer 19%      39,44"),
                           QStringLiteral("                          Gesamtbetrag         247,04"), QString(),
                           QStringLiteral("Bitte überweisen Sie den Betrag innerhalb von 14 Tagen."),
                           QStringLiteral("Vielen Dank für Ihren Auftrag.")},
                          7 * mm);
            }};
}

// A wooden table top under the paper.
QImage table(QSize size, Dice& dice)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(dice.around(QColor(120, 80, 50), 15));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 220; ++i) {
        painter.setPen(QPen(QColor(70, 45, 25, dice.whole(30, 90)), dice.real(1, 4)));
        const double y = dice.real(0, size.height());
        QPainterPath grain(QPointF(0, y));
        for (double x = 0; x <= size.width(); x += 100)
            grain.lineTo(x, y + 12 * std::sin(x / dice.real(150, 400) + i));
        painter.drawPath(grain);
    }
    return image;
}

// By default the paper fills most of the picture's height and is turned by up to 4°;
// a phone's full picture (frame) shows it smaller and turned by hand (fill, turn).
QImage photographPaper(const Sheet& sheet, Dice& dice, std::optional<double> turn = std::nullopt,
                       double fill = 0, QSize frame = kPortrait)
{
    const double randomFill = dice.real(0.78, 0.88);
    const double scale = std::min(frame.height() * (fill > 0 ? fill : randomFill) / sheet.millimetres.height(),
                                  frame.width() * 0.9 / sheet.millimetres.width());
    const QSizeF paperSize = sheet.millimetres * scale;
    // Drawn twice as large, then brought down: the lens smooths the letters' edges.
    QImage paper((paperSize * 2).toSize(), QImage::Format_RGB32);
    paper.fill(dice.around(QColor(246, 244, 238), 4));
    {
        QPainter painter(&paper);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        sheet.draw(painter, QRectF(QPointF(0, 0), QSizeF(paper.size())));
    }
    QImage image = table(frame, dice);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(frame.width() / 2.0 + dice.real(-30, 30), frame.height() / 2.0 + dice.real(-30, 30));
        const double randomTurn = dice.real(-4, 4);
        painter.rotate(turn.value_or(randomTurn));
        // A shadow under the paper's edge, then the paper.
        const QRectF placed(-paperSize.width() / 2, -paperSize.height() / 2, paperSize.width(), paperSize.height());
        painter.fillRect(placed.translated(8, 10), QColor(0, 0, 0, 70));
        painter.drawImage(placed, paper);
    }
    lightUnevenly(image, dice, 0.62);
    return photographed(image, dice, dice.real(1.2, 1.8), 6);
}

} // namespace

QStringList sceneKinds()
{
    return {QStringLiteral("Fassade"), QStringLiteral("Laub"),    QStringLiteral("Pflaster"),
            QStringLiteral("Kanal"),   QStringLiteral("Geländer"), QStringLiteral("Markt"),
            QStringLiteral("Fliesen"), QStringLiteral("Sonnenuntergang"), QStringLiteral("Nachtaufnahme"),
            QStringLiteral("Ziegelmauer")};
}

QImage scene(const QString& kind, int seed)
{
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
    return {};
}

QStringList paperKinds()
{
    return {QStringLiteral("Kassenbon"), QStringLiteral("Restaurantrechnung"), QStringLiteral("Brief"),
            QStringLiteral("Rechnung")};
}

QImage paper(const QString& kind, int seed)
{
    Dice dice(seedOf(kind, seed));
    if (kind == QStringLiteral("Kassenbon"))
        return photographPaper(supermarketReceipt(seed), dice);
    if (kind == QStringLiteral("Restaurantrechnung"))
        return photographPaper(restaurantBill(seed), dice);
    if (kind == QStringLiteral("Brief"))
        return photographPaper(letter(seed), dice);
    if (kind == QStringLiteral("Rechnung"))
        return photographPaper(invoice(seed), dice);
    return {};
}

QImage turnedReceipt(int seed, double degrees, double fill, double blur, int grain)
{
    Dice dice(seedOf(QStringLiteral("gedreht"), seed));
    const QImage image = photographPaper(supermarketReceipt(seed), dice, degrees, fill, kPhonePortrait);
    return photographed(image, dice, blur, grain);
}

QImage screenshot(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 238));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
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
    int y = 2 * line + 10;
    for (const QString& place : places) {
        painter.drawText(QPoint(20, y), place);
        y += line;
    }
    y = 2 * line + 10;
    for (int row = 0; y < size.height() - line; ++row, y += line) {
        painter.drawText(QPoint(size.width() / 5 + 20, y), QStringLiteral("Urlaubsplanung Sommer %1.odt").arg(2020 + row % 6));
        painter.drawText(QPoint(size.width() * 3 / 5, y), QStringLiteral("%1. Juni 2024, 10:%2").arg(row % 28 + 1).arg(10 + row % 50));
        painter.drawText(QPoint(size.width() * 4 / 5, y), QStringLiteral("%1 KB").arg(12 + row * 7));
    }
    return image;
}

QImage asJpeg(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG");
}

} // namespace PictureFixtures
