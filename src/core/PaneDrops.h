#pragma once

#include "platform/Expected.h"

#include <QString>
#include <Qt>

class BrowserModel;
class QMimeData;

// What a drop onto a folder of a pane does. Local files go through the pane's
// transfer: each moves when it lies on the folder's volume and Ctrl is not held, else
// it is copied (a mixed drop makes one move and then one copy request). An item out
// of a Trash moves from any volume unless Ctrl is held: it leaves the Trash with its
// record, as "Verschieben nach …" takes it. A picture or
// video without a file is written to a temporary file and copied in under a free
// name, in the background, with "Übernehme aus Fotos …" in the status bar meanwhile;
// it is selected when the pane still shows the folder. Links to web pages are
// ignored, never fetched.
namespace PaneDrops {

// True when the drag offers something a drop may take: file URLs, a picture or a
// video. Looks at the offered formats only, never at the data, so it is cheap while
// a drag hovers.
bool offersDropContent(const QMimeData* data);

// True when anything was taken; a folder inside a Trash takes nothing.
bool handle(BrowserModel& pane, const QMimeData* data, const QString& folder, Qt::KeyboardModifiers modifiers);

// Both items exist and lie on one volume (mount).
bool sameVolume(const QString& a, const QString& b);

} // namespace PaneDrops
