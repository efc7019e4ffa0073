#pragma once

#include <QString>

class QWidget;

// Opening a file from one of the program's screens (a receipt overview, a saved
// attachment, a recipe picture): the desktop's default application opens it, and when
// that fails at once the screen says why in the alert "Hinweis", with the message a
// pane gives for a file it cannot open.
namespace OpenNotice {

void open(const QString& path, QWidget* screen);

} // namespace OpenNotice
