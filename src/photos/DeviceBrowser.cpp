#include "photos/DeviceBrowser.h"

DeviceBrowser& DeviceBrowser::shared()
{
    static DeviceBrowser* instance = new DeviceBrowser();
    return *instance;
}

DeviceBrowser::DeviceBrowser(QObject* parent)
    : QObject(parent)
{
}

void DeviceBrowser::start()
{
    m_started = true;
}

std::optional<Camera> DeviceBrowser::camera(const QString& id) const
{
    for (const Camera& camera : m_cameras)
        if (camera.id == id)
            return camera;
    return std::nullopt;
}
