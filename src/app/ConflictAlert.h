#pragma once

#include "core/TransferConflict.h"

#include <optional>

class QMessageBox;
class QWidget;

// The alert that asks one conflict of a copy or move: the message, a line on each
// item, the buttons "Ersetzen", "Beide behalten", "Überspringen" and "Abbrechen",
// and, while more conflicts are left, the check box that answers all of them. The
// pane's Dialogs open it for the pane's published question and hand the answer back.
namespace ConflictAlert {

// The alert for the question, not yet shown.
QMessageBox* make(const ConflictQuestion& question, QWidget* parent);

// The answer of a closed alert; no answer means "Abbrechen", also when the alert was
// closed another way.
std::optional<ConflictAnswer> answer(const QMessageBox& box);

} // namespace ConflictAlert
