/*
 * Passes what the user asks of a pane, a drop or a move to the Trash, on to its BrowserModel.
 * Drags are first judged by their data alone in acceptsDrop(); whether a drop is really taken is
 * known only from the model's answer.
 */
#include "app/pane/PaneRequests.h"

#include "core/BrowserModel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace PaneRequests {

bool acceptsDrop(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        for (const QUrl& url : urls) {
            if (url.isLocalFile())
                return true;
        }
    }
    // Reached also when the data has URLs but none of them is local.
    if (data->hasImage())
        return true;
    const QStringList formats = data->formats();
    for (const QString& format : formats) {
        if (format.startsWith(QStringLiteral("image/")) || format.startsWith(QStringLiteral("video/")))
            return true;
    }
    return false;
}

bool acceptDrag(QDragMoveEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return false;
    }
    event->acceptProposedAction();
    return true;
}

void drop(BrowserModel& model, QDropEvent* event, const QString& folder)
{
    // Picks the overload with four arguments, so both forms of drop() give the same answer.
    if (!drop(model, event->mimeData(), folder, event->modifiers())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool drop(BrowserModel& model, const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers)
{
    return model.handleDrop(data, folder, modifiers);
}

void trashSelection(BrowserModel& model)
{
    model.trashSelection();
}

} // namespace PaneRequests
