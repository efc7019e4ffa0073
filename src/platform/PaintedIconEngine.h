#pragma once

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

// The base of icon engines that draw their whole picture themselves in paint(): a
// pixmap of any size is that drawing on a transparent ground, and every size asked for
// is one the engine has.
class PaintedIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
};
