#pragma once

#include <QObject>

struct udev;
struct udev_monitor;
class QSocketNotifier;

// Tells when a USB device was plugged in or out, through udev. Without udev (a
// container, a sandbox) it stays silent; callers poll as well.
class UsbEvents final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsbEvents)

public:
    explicit UsbEvents(QObject* parent = nullptr);
    ~UsbEvents() override;

Q_SIGNALS:
    void changed();

private:
    void drain();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};
