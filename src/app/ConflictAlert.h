#pragma once

#include "core/TransferConflict.h"

#include <optional>

class QWidget;

// The modal alert that asks one conflict of a copy or move: the message, a line on
// each item, the buttons "Ersetzen", "Beide behalten", "Überspringen" and "Abbrechen",
// and, while more conflicts are left, the check box that answers all of them.
namespace ConflictAlert {

// Shows the alert over parent and waits for the answer (a nested event loop); no
// answer means "Abbrechen", also when the alert is closed another way.
std::optional<ConflictAnswer> ask(const ConflictQuestion& question, QWidget* parent);

// An asker for a pane model that shows the alert over the window of parent (over no
// window once parent is gone).
ConflictAsker asker(QWidget* parent);

} // namespace ConflictAlert
