#pragma once

#include "features/StandIn.h"
#include "photos/DeviceBrowser.h"

// The import screen of one connected camera or phone, shown in place of the file panes
// while the first pane's device mode names that device.
//
// Stand-in: the device import does not exist yet; this screen only names the device.
// The real screen replaces this class, keeping its constructor.
class DeviceImportView final : public StandInScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceImportView)

public:
    explicit DeviceImportView(const Camera& camera, QWidget* parent = nullptr);

    const Camera& camera() const { return m_camera; }

private:
    Camera m_camera;
};
