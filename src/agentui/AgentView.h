#pragma once

#include "features/StandIn.h"

class BrowserModel;

// The cleanup agent's screen for one browser window, shown in place of the file panes
// while the first pane's agent mode is on.
//
// Stand-in: the agent window does not exist yet; this screen only names it. The real
// agent window replaces this class, keeping its constructor.
class AgentView final : public StandInScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentView)

public:
    explicit AgentView(BrowserModel& model, QWidget* parent = nullptr);
};
