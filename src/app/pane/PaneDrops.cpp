#include "app/pane/PaneDrops.h"

#include "core/BrowserModel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace PaneDrops {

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
    if (!event->mimeData() || !model.handleDrop(event->mimeData(), folder, event->modifiers())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace PaneDrops
