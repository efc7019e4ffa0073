#pragma once

#include <QApplication>
#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace TestSupport {

// The URLs that a drag started with the left button at `from` of `widget` carries:
// the button goes down there and the mouse moves well past the drag distance. Empty
// when no drag starts. The offscreen platform ends a drag at once, before its QDrag
// (a child of the view that started it) is deleted; a platform that runs the drag in
// an event loop of its own is read from there and the drag cancelled.
inline QList<QUrl> draggedUrls(QWidget* widget, const QPoint& from)
{
    auto carried = std::make_shared<std::optional<QList<QUrl>>>();
    const QPointer<QWidget> window(widget->window());
    const std::function<bool()> read = [carried, window] {
        const QList<QDrag*> drags = window ? window->findChildren<QDrag*>() : QList<QDrag*>();
        if (carried->has_value() || drags.isEmpty() || !drags.last()->mimeData())
            return false;
        *carried = drags.last()->mimeData()->urls();
        return true;
    };
    QTimer::singleShot(0, widget, [read] {
        if (read())
            QDrag::cancel();
    });
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const QPoint to = from + QPoint(3 * QApplication::startDragDistance() + 10, 0);
    // Item views take the first move for the start of a drag and drag on the next.
    for (int step = 0; step < 2 && !carried->has_value(); ++step) {
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        read();
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    return carried->value_or(QList<QUrl>());
}

} // namespace TestSupport
