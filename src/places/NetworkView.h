#pragma once

#include "features/StandIn.h"

class BrowserModel;

// The network screen (servers on the network, connecting to a server, mounted
// shares), shown in place of the file panes while the first pane's network mode is on.
//
// Stand-in: server discovery and mounting do not exist yet; this screen only names
// them. The real network screen replaces this class, keeping its constructor.
class NetworkView final : public StandInScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkView)

public:
    explicit NetworkView(BrowserModel& model, QWidget* parent = nullptr);
};
