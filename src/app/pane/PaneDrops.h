#pragma once

#include <QString>
#include <QStringList>

class BrowserModel;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QObject;
struct FileItem;

// Drag and drop of the pane views: what a drag out of a pane carries and how it
// starts, which drags a pane takes, and handing a drop to the pane's drop intake.
// The details table and the icon grid both go through here.
namespace PaneDrops {

// What a drag that starts on the entry at `url` carries, in the pane's display
// order: the whole selection when the entry is part of it, else the entry alone.
QStringList draggedUrls(const BrowserModel& model, const QString& url);

// The drag data of files: their local file URLs, in the given order; nothing for no
// files.
QMimeData* fileData(const QStringList& urls);

// Drags what a press on `item` carries (see draggedUrls) out of source, showing the
// item's icon at `edge` points drawn for the source's pixel ratio. The receiver moves
// or copies; nothing is removed here whatever it answers.
void startDrag(QObject* source, qreal pixelRatio, const BrowserModel& model, const FileItem& item, int edge);

// True when a drag carries what a pane takes: local file URLs, pictures or movies.
bool acceptsDrop(const QMimeData* data);

// Accepts a drag (enter or move) that carries what a pane takes, else ignores it;
// true when accepted.
bool acceptDrag(QDragMoveEvent* event);

// Hands a drop into `folder` to the pane's drop intake (Ctrl held asks for copies).
// The drop is refused, and the drag snaps back, when nothing of it was taken. The
// pane moves or copies by itself, so the drag's source is told it was a copy and
// removes nothing.
void drop(BrowserModel& model, QDropEvent* event, const QString& folder);

} // namespace PaneDrops
