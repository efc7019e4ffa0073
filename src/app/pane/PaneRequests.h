#pragma once

#include <QString>

class BrowserModel;
class QMimeData;

// The file operations that the pane views start: drops and moving to the Trash.
// Each one hands the request to the pane's model.
namespace PaneRequests {

// True when a drag carries what a pane takes: local file URLs, pictures or movies.
bool acceptsDrop(const QMimeData* data);

// Hands a drop into `folder` to the pane's drop intake. False when nothing of the
// drop was taken (the drag then snaps back).
bool drop(BrowserModel& model, const QMimeData* data, const QString& folder);

// Moves the pane's selected entries to the Trash.
void trashSelection(BrowserModel& model);

} // namespace PaneRequests
