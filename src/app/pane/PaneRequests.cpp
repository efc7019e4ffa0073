#include "app/pane/PaneRequests.h"

#include "core/BrowserModel.h"
#include "platform/Paths.h"
#include "platform/VolumeId.h"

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
    if (!drop(model, event->mimeData(), folder, event->modifiers())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Bridge until the pane model's own drop intake exists: dropped files on the target's
// volume are moved unless Ctrl is held, all others copied, as one move request and
// one copy request. Pictures and videos without a file are not taken yet.
bool drop(BrowserModel& model, const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers)
{
    if (!data || !data->hasUrls())
        return false;
    const bool copiesAsked = modifiers.testFlag(Qt::ControlModifier);
    QStringList moves;
    QStringList copies;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = Paths::standardized(url.toLocalFile());
        (!copiesAsked && VolumeId::same(path, folder) ? moves : copies).append(path);
    }
    if (moves.isEmpty() && copies.isEmpty())
        return false;
    if (!moves.isEmpty())
        model.transfer(moves, folder, true);
    if (!copies.isEmpty())
        model.transfer(copies, folder, false);
    return true;
}

void trashSelection(BrowserModel& model)
{
    Q_UNUSED(model); // TODO: model.trashSelection()
}

} // namespace PaneRequests
