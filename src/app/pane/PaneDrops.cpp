/*
 * Builds and runs the drags that leave a pane, and judges and hands over those that arrive. Going
 * out, startDrag() passes the result of draggedUrls() through fileData() into a QDrag; coming in,
 * acceptDrag() relies on acceptsDrop(), and drop() lets the model decide. Nothing is remembered
 * between calls.
 */
#include "app/pane/PaneDrops.h"

#include "core/BrowserModel.h"
#include "places/IconStore.h"
#include "platform/Paths.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace PaneDrops {

QStringList draggedUrls(const BrowserModel& model, const QString& url)
{
    const QSet<QString>& selection = model.selection();
    if (!selection.contains(url))
        return {url};
    // A QSet has no order, so the displayed items are walked instead. Selected entries that are
    // not displayed are left out, and the list can then be empty.
    QStringList urls;
    for (const FileItem& item : model.displayedItems()) {
        if (selection.contains(item.url()))
            urls.append(item.url());
    }
    return urls;
}

QMimeData* fileData(const QStringList& urls)
{
    if (urls.isEmpty())
        return nullptr;
    QList<QUrl> fileUrls;
    fileUrls.reserve(urls.size());
    for (const QString& url : urls)
        fileUrls.append(Paths::fileUrl(url));
    auto* data = new QMimeData;
    data->setUrls(fileUrls);
    return data;
}

void startDrag(QObject* source, qreal pixelRatio, const BrowserModel& model, const FileItem& item, int edge)
{
    QMimeData* data = fileData(draggedUrls(model, item.url()));
    if (!data)
        return;
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    drag->setPixmap(IconStore::shared().icon(item.url(), item.isFolder).pixmap(QSize(edge, edge), pixelRatio));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

bool acceptsDrop(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // One local file is enough, even among web addresses. With none, the data may still pass
        // as a picture or movie below.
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
    // Not acceptProposedAction(), which would put the proposed action, perhaps a move, back in
    // place of the copy.
    event->accept();
}

} // namespace PaneDrops
