#pragma once

#include <QString>
#include <Qt>

class BrowserModel;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// The file operations that the pane views start: drops and moving to the Trash.
// Each one hands the request to the pane's model.
namespace PaneRequests {

// True when a drag carries what a pane takes: local file URLs, pictures or movies.
bool acceptsDrop(const QMimeData* data);

// Accepts a drag (enter or move) that carries what a pane takes, else ignores it;
// true when accepted.
bool acceptDrag(QDragMoveEvent* event);

// Hands a drop into `folder` to the pane's drop intake. False when nothing of the
// drop was taken (the drag then snaps back). Ctrl held at the drop asks for copies.
bool drop(BrowserModel& model, const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers);

// The same for a drop event, which is accepted or refused accordingly. The pane moves
// or copies by itself, so the drag's source is told it was a copy and removes nothing.
void drop(BrowserModel& model, QDropEvent* event, const QString& folder);

// Moves the pane's selected entries to the Trash.
void trashSelection(BrowserModel& model);

} // namespace PaneRequests
