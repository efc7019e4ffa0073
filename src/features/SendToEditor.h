#pragma once

#include "features/StandIn.h"

// The sheet that edits the "Senden an" destinations. onClose is its way to end itself.
//
// Stand-in: the "Senden an" destinations do not exist yet; the sheet offers "Fertig",
// which calls onClose. The real sheet replaces this class, keeping its constructor.
class SendToEditor final : public StandInSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendToEditor)

public:
    explicit SendToEditor(std::function<void()> onClose, QWidget* parent = nullptr);
};
