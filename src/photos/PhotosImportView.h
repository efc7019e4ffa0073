#pragma once

#include "features/StandIn.h"

class BrowserModel;

// The Photos-library screen of a browser window, shown in place of the file panes
// while the first pane's Photos mode is on.
//
// Stand-in: the Photos library does not exist yet; this screen only names it. The
// real screen replaces this class, keeping its constructor.
class PhotosImportView final : public StandInScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotosImportView)

public:
    explicit PhotosImportView(BrowserModel& browser, QWidget* parent = nullptr);
};
