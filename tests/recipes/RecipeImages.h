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

} // namespace RecipeImages
