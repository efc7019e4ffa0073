/*
 * Keeps the list of connected cameras up to date by running CameraPorts::detect() in the
 * background and merging each result into the list. start() sets off the first look and ties
 * refresh() to USB events and to the poll timer. refresh() lets one detection run at a time, and
 * apply() reports a change when the merged list differs from the old one.
 */
#include "photos/DeviceBrowser.h"

#include "platform/Background.h"
#include "platform/UsbEvents.h"

#include <algorithm>

namespace {
constexpr int pollMilliseconds = 10'000;
}

DeviceBrowser& DeviceBrowser::shared()
{
    // Allocated once and not deleted, so its timer and USB watcher are not torn down during static
    // destruction.
    static DeviceBrowser* instance = new DeviceBrowser();
    return *instance;
}

DeviceBrowser::DeviceBrowser(QObject* parent)
    : QObject(parent)
{
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &DeviceBrowser::refresh);
}

DeviceBrowser::~DeviceBrowser() = default;

void DeviceBrowser::start()
{
    if (m_started)
        return;
    m_started = true;
    m_usb = new UsbEvents(this);
    connect(m_usb, &UsbEvents::changed, this, &DeviceBrowser::refresh);
    m_poll.start();
    refresh();
}

void DeviceBrowser::refresh()
{
    // Requests during a running look fold into one: three USB events meanwhile lead to a single
    // further detection.
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    Background::run(this, [] { return CameraPorts::detect(); },
                    [this](const QList<CameraPort>& found) {
                        m_looking = false;
                        apply(found);
                        Q_EMIT detected();
                        if (m_lookAgain) {
                            m_lookAgain = false;
                            refresh();
                        }
                    });
}

void DeviceBrowser::apply(const QList<CameraPort>& found)
{
    QList<Camera> next;
    for (const Camera& camera : std::as_const(m_cameras))
        if (found.contains(camera.port))
            next.append(camera);
    for (const CameraPort& port : found) {
        // Checked against next, which grows in this loop, so a port found twice is added once.
        const bool known = std::any_of(next.cbegin(), next.cend(), [&](const Camera& c) { return c.port == port; });
        if (!known)
            next.append(Camera{id(port), port.name, port});
    }
    if (next == m_cameras)
        return;
    m_cameras = next;
    Q_EMIT camerasChanged();
}

std::optional<Camera> DeviceBrowser::camera(const QString& id) const
{
    for (const Camera& camera : m_cameras)
        if (camera.id == id)
            return camera;
    return std::nullopt;
}

QString DeviceBrowser::id(const CameraPort& port)
{
    if (!port.serial.isEmpty())
        return port.serial;
    if (!port.name.isEmpty())
        return port.name;
    return QStringLiteral("Gerät");
}
