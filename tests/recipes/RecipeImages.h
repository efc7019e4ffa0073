#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

// Pictures the recipe tests draw: text lines in a large plain font on white, the size
// of a phone screenshot, so the text recognition can read them.
namespace RecipeImages {

inline QImage drawn(const QStringList& lines, QSize size = QSize(1000, 1400))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 80;
    for (const QString& line : lines) {
        painter.drawText(60, y, line);
        y += 64;
    }
    return image;
}

inline QStringList recipeLines()
{
    return {QStringLiteral("Zucchini Pfanne"), QString(), QStringLiteral("Zutaten"), QStringLiteral("2 Zucchini"),
            QStringLiteral("200 g Feta"), QStringLiteral("1 EL Olivenöl"), QStringLiteral("1 Prise Salz"), QString(),
            QStringLiteral("Zubereitung"), QStringLiteral("Zucchini anbraten und"),
            QStringLiteral("mit Feta 10 Minuten backen.")};
}

// A recipe card as a blog or a magazine shares it: a serif face, the title light on a
// dark band, the rest dark on a cream ground.
inline QImage card(const QStringList& lines, QSize size = QSize(1000, 1400))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xec, 0xd8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRect(0, 0, size.width(), 180), QColor(0x3b, 0x5d, 0x3a));
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(QColor(0xfb, 0xf6, 0xea));
    painter.drawText(60, 115, lines.value(0));
    font.setPixelSize(38);
    painter.setFont(font);
    painter.setPen(QColor(0x3a, 0x2e, 0x22));
    int y = 270;
    for (const QString& line : lines.mid(1)) {
        painter.drawText(60, y, line);
        y += 60;
    }
    return image;
}

inline QStringList cardLines()
{
    return {QStringLiteral("Linsensuppe"), QStringLiteral("Zutaten"), QStringLiteral("250 g rote Linsen"),
            QStringLiteral("1,5 l Gemüsebrühe"), QStringLiteral("1 Ei"), QStringLiteral("1 TL Natron"),
            QStringLiteral("2 Möhren"), QString(), QStringLiteral("Zubereitung"),
            QStringLiteral("Linsen in der Brühe"), QStringLiteral("20 Minuten köcheln lassen.")};
}

// A recipe card whose title stands in light letters, serif bold at 64 points, on a band
// of the given colour across the card; the ingredients below, dark on cream.
inline QImage bandCard(const QString& title, const QColor& band, const QStringList& lines,
                       QSize size = QSize(1400, 1100))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xf6, 0xf0, 0xe1));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRect(0, 40, size.width(), 200), band);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setBold(true);
    font.setPointSize(64);
    painter.setFont(font);
    painter.setPen(QColor(0xfd, 0xfa, 0xf2));
    painter.drawText(QRect(0, 40, size.width(), 200), Qt::AlignCenter, title);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(40);
    painter.setFont(body);
    painter.setPen(QColor(0x3a, 0x2e, 0x22));
    int y = 330;
    for (const QString& line : lines) {
        painter.drawText(80, y, line);
        y += 62;
    }
    return image;
}

// A supermarket's receipt of nothing but food by weight: as many recipe keywords and
// quantities as a recipe, and a column of prices with the total under it.
inline QStringList groceryReceiptLines()
{
    return {QStringLiteral("      Frischmarkt Ehrenfeld"),
            QStringLiteral("      Venloer Str. 212"),
            QStringLiteral("      50823 Köln"),
            QStringLiteral("--------------------------------"),
            QStringLiteral("Kartoffeln 2,5 kg        3,49 €"),
            QStringLiteral("Zwiebeln 1 kg            1,29 €"),
            QStringLiteral("Weizenmehl 1 kg          0,89 €"),
            QStringLiteral("Zucker 1 kg              1,19 €"),
            QStringLiteral("Butter 250 g             2,29 €"),
            QStringLiteral("Vollmilch 1 l            1,15 €"),
            QStringLiteral("Schlagsahne 200 ml       0,99 €"),
            QStringLiteral("Eier 10 Stk              2,99 €"),
            QStringLiteral("Knoblauch 3 Stk          0,79 €"),
            QStringLiteral("Salz 500 g               0,49 €"),
            QStringLiteral("Pfeffer schwarz          1,99 €"),
            QStringLiteral("Rapsöl 1 l               4,38 €"),
            QStringLiteral("--------------------------------"),
            QStringLiteral("SUMME EUR               21,93")};
}

// A small food shop's slip as the reader may give it: neither tax letters after the
// prices nor a tax line, only the goods, their prices and the total.
inline QStringList plainReceiptLines()
{
    return {QStringLiteral("EDEKA"), QStringLiteral("Mehl 0,89"), QStringLiteral("Milch 1,19"),
            QStringLiteral("Zucker 1,29"), QStringLiteral("Butter 2,29"), QStringLiteral("SUMME EUR 5,66")};
}

// A budget recipe that prices each ingredient, under its headings.
inline QStringList budgetRecipeLines()
{
    return {QStringLiteral("Nudeln mit Tomatensoße"), QStringLiteral("Zutaten"),
            QStringLiteral("500 g Nudeln 0,79 €"), QStringLiteral("400 g Tomaten 0,55 €"),
            QStringLiteral("1 Zwiebel 0,25 €"), QString(), QStringLiteral("Zubereitung"),
            QStringLiteral("Nudeln kochen, Zwiebel"), QStringLiteral("anbraten, Tomaten dazu.")};
}

// A clean scan of a till's slip: monospaced print on white.
inline QImage scannedSlip(const QStringList& lines, QSize size = QSize(1000, 1500))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(size.width() / 22);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 35));
    const int step = font.pixelSize() * 8 / 5;
    int y = step * 2;
    for (const QString& line : lines) {
        painter.drawText(size.width() / 20, y, line);
        y += step;
    }
    return image;
}

} // namespace RecipeImages
