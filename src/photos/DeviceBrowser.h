#pragma once

#include "platform/CameraDevice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class UsbEvents;

// A connected camera or phone as the browser window sees it.
struct Camera {
    QString id;      // the device id (see DeviceBrowser::id)
    QString name;    // empty when the device gives none
    CameraPort port; // where to reach it

    friend bool operator==(const Camera&, const Camera&) = default;
};

// The connected cameras and phones. Detection runs off the main thread when the
// browser starts, again at every USB event and by a slow poll; the list keeps the order
// in which the devices were found. Cameras reached over the network are not looked for.
class DeviceBrowser final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceBrowser)

public:
    // The process-wide browser, created on first use.
    static DeviceBrowser& shared();

    explicit DeviceBrowser(QObject* parent = nullptr);
    ~DeviceBrowser() override;

    // Starts looking for devices once; a second call does nothing.
    void start();
    bool started() const { return m_started; }
    // Looks again now (also before start); camerasChanged follows when the list changed,
    // detected after every look.
    void refresh();

    const QList<Camera>& cameras() const { return m_cameras; }
    // The first connected camera with that identifier, or nothing.
    std::optional<Camera> camera(const QString& id) const;

    // The device id: the serial number, else the name, else "Gerät"; never the port,
    // which changes at every plug.
    static QString id(const CameraPort& port);

    // Takes a finished detection: devices still there keep their place, new ones come
    // last, gone ones leave.
    void apply(const QList<CameraPort>& found);

Q_SIGNALS:
    void camerasChanged();
    void detected();

private:
    QList<Camera> m_cameras;
    bool m_started = false;
    bool m_looking = false;
    bool m_lookAgain = false;
    QTimer m_poll;
    UsbEvents* m_usb = nullptr;
};
