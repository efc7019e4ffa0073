#pragma once

#include "features/StandIn.h"

#include <functional>

class BrowserModel;

// The photo sorter's screen, shown as the agent window's area "Fotos & Videos".
// showProposals is called after the screen has handed moves to the cleanup agent as
// proposals, so that the agent window can show them.
//
// Stand-in: the sorter's screen does not exist yet; this one only names it and never
// calls showProposals. The real screen replaces this class, keeping its constructor.
class PhotoSorterView final : public StandInScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoSorterView)

public:
    PhotoSorterView(BrowserModel& model, std::function<void()> showProposals, QWidget* parent = nullptr);

private:
    std::function<void()> m_showProposals;
};
