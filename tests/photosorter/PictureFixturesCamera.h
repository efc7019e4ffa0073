#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>

// What the picture fixtures share: their sizes, their dice and what a camera does to
// a picture (grain, focus, uneven light). For PictureFixtures.cpp and
// PaperFixtures.cpp only.
namespace PictureFixtures::Camera {

inline constexpr QSize kLandscape{1600, 1200};
inline constexpr QSize kPortrait{1200, 1600};
// A phone's whole picture, 12 megapixels.
inline constexpr QSize kPhonePortrait{3000, 4000};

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

inline quint32 seedOf(const QString& kind, int seed)
{
    return quint32(qHash(kind)) ^ (quint32(seed) * 2654435761u);
}

// A camera's grain: every pixel off by a little, independently per channel.
inline void addGrain(QImage& image, Dice& dice, int amount)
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
inline QImage soften(const QImage& image, double radius)
{
    if (radius <= 0.5)
        return image;
    const QSize small = image.size() / radius;
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Light from one side: brighter where the lamp or window is, darker in the far corner.
inline void lightUnevenly(QImage& image, Dice& dice, double darkest)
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

inline QImage photographed(QImage image, Dice& dice, double blur, int grain)
{
    image = soften(image, blur);
    addGrain(image, dice, grain);
    return image;
}

} // namespace PictureFixtures::Camera
