#pragma once

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace TestSupport {

// The mouse in a pane's view with the left button held: moves carry the button, as
// the platform sends them (QTest's own moves carry none).
inline void moveHeld(QWidget* widget, const QPoint& to, Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &move);
}

// A drag with the left button from `from` to `to` in steps, released there.
inline void dragWithin(QWidget* widget, const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
    constexpr int steps = 4;
    for (int step = 1; step <= steps; ++step)
        moveHeld(widget, from + (to - from) * step / steps, modifiers);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

// The names of the files that a drag started with the left button at `from` of
// `widget` carries: the button goes down there and the mouse moves well past the
// drag distance. Empty when no drag starts. The offscreen platform ends a drag at
// once, before its QDrag (a child of the view that started it) is deleted; a
// platform that runs the drag in an event loop of its own is read from there and the
// drag cancelled.
inline QStringList draggedNames(QWidget* widget, const QPoint& from)
{
    auto carried = std::make_shared<std::optional<QStringList>>();
    const QPointer<QWidget> window(widget->window());
    const std::function<bool()> read = [carried, window] {
        const QList<QDrag*> drags = window ? window->findChildren<QDrag*>() : QList<QDrag*>();
        if (carried->has_value() || drags.isEmpty() || !drags.last()->mimeData())
            return false;
        QStringList names;
        for (const QUrl& url : drags.last()->mimeData()->urls())
            names.append(url.isLocalFile() ? url.fileName() : url.toString());
        *carried = names;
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
        moveHeld(widget, to);
        read();
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    return carried->value_or(QStringList());
}

} // namespace TestSupport
