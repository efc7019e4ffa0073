#pragma once

#include <functional>

class QDialog;
class QWidget;

// How the window's sheets and alerts come up: window-modal, attached to (transient
// for) the window of their parent widget, and on top of it under any window manager.
// A sheet opened while its window is not yet on screen (the first-run sheet at start,
// an alert of a pane whose folder is gone) waits until the window is mapped and
// exposed: a window manager stacks a transient above its window only when the window
// is there first. The sheet, not the window, is then raised and activated, and it takes
// the activation back whenever the window below it is made active while it is up.
namespace Sheets {

// Opens the sheet (QDialog::open) over its parent's window, now or once that window
// is exposed, and then calls opened (while the sheet lives); a sheet without a parent
// opens at once, application-modal.
void present(QDialog* sheet, std::function<void()> opened = {});

// True while a sheet of the window is open or waits for the window to be exposed.
bool hasSheet(const QWidget* window);

// Brings the window forward for the user: its sheet when it has one (a waiting sheet
// activates itself once it opens), else the window itself.
void activate(QWidget* window);

} // namespace Sheets
