#include "features/SendToEditor.h"

SendToEditor::SendToEditor(std::function<void()> onClose, QWidget* parent)
    : StandInSheet(QStringLiteral("Senden an"),
                   QStringLiteral("Ziele für „Senden an“ sind in dieser Version noch nicht enthalten."),
                   std::move(onClose), parent)
{
}
