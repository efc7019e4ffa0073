#pragma once

#include "features/StandIn.h"

// The storage view: which folders and files fill the space of a folder. onOpen asks
// the browser to open a folder (the real view calls it when the user hands a folder
// to the agent); onClose is its way to end itself.
//
// Stand-in: the storage view does not exist yet; the sheet names the folder and
// offers "Fertig", which calls onClose. The real sheet replaces this class, keeping
// its constructor.
class StorageView final : public StandInSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageView)

public:
    StorageView(const QString& start, std::function<void(const QString&)> onOpen, std::function<void()> onClose,
                QWidget* parent = nullptr);

    const QString& start() const { return m_start; }

private:
    QString m_start;
    std::function<void(const QString&)> m_onOpen;
};
