#pragma once

#include <QString>

class BrowserModel;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Drag and drop of the pane views: which drags a pane takes, and handing a drop to
// the pane's drop intake.
namespace PaneDrops {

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
