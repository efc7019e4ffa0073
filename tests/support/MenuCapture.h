#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace TestSupport {

// The texts of the actions of the menu that `open` pops up (separators left out);
// the menu is closed as soon as it shows.
inline QStringList menuTexts(const std::function<void()>& open)
{
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts.append(action->text());
        }
        menu->close();
    });
    open();
    return texts;
}

// Opens the context menu of a right-click at `point` of `widget`.
inline void openContextMenu(QWidget* widget, const QPoint& point)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
}

// The texts of the context menu that a right-click at `point` of `widget` opens.
inline QStringList contextMenuTexts(QWidget* widget, const QPoint& point)
{
    return menuTexts([widget, point] { openContextMenu(widget, point); });
}

// Runs `probe` while the context menu of a right-click at `point` of `widget` is
// shown, then closes the menu.
inline void whileContextMenuShown(QWidget* widget, const QPoint& point, const std::function<void()>& probe)
{
    QTimer::singleShot(0, [probe] {
        probe();
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menu->close();
    });
    openContextMenu(widget, point);
}

} // namespace TestSupport
