#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A camera or phone as detection finds it, before anything is opened.
struct CameraPort {
    QString model;  // the driver's model name ("Directory Browse", "USB PTP Class Camera", …)
    QString port;   // where it sits now ("usb:001,005", "disk:/path"); changes at every plug
    QString name;   // shown name; empty when the device gives none
    QString serial; // the USB serial number read without opening the device; empty when unknown

    friend bool operator==(const CameraPort&, const CameraPort&) = default;
};

// One file on a device.
struct CameraItem {
    QString folder; // the device's folder path, "/" at the top
    QString name;   // empty when the device gives none
    qint64 size = 0;
    std::optional<QDateTime> date; // capture date; nothing when the device gives none
    QString mimeType;              // empty when unknown

    friend bool operator==(const CameraItem&, const CameraItem&) = default;
};

// One open connection to a device. Every call blocks and must come from the one thread
// that owns the connection (the camera's worker, see CameraLink).
class CameraDevice {
public:
    virtual ~CameraDevice() = default;

    virtual Expected<void> open() = 0;
    virtual bool isOpen() const = 0;
    // Every file of the device, folders walked recursively, in the device's order.
    virtual Expected<QList<CameraItem>> list() = 0;
    // Image data for a small picture: the device's preview, else the embedded EXIF
    // thumbnail, else the whole file. The caller scales it.
    virtual Expected<QByteArray> thumbnailData(const CameraItem& item) = 0;
    // Writes the whole file into fd (an empty file opened for writing).
    virtual Expected<void> download(const CameraItem& item, int fd) = 0;
    virtual Expected<void> remove(const CameraItem& item) = 0;
    // Waits up to milliseconds for the device to report a file or folder added or
    // changed; true when it did (the caller lists again), false after the wait.
    virtual Expected<bool> waitForChange(int milliseconds) = 0;
    virtual void close() = 0;
};

namespace CameraPorts {

// The cameras and phones connected now (blocking: run it off the main thread). USB
// mass storage entries are left out: those are volumes the sidebar lists already.
// Directory cameras registered with addDirectory come last.
QList<CameraPort> detect();

// Makes the folder at path appear as a camera of the directory driver named name
// (detection never lists a folder by itself). For tests and the benchmark.
void addDirectory(const QString& path, const QString& name);
void clearDirectories();

// The connection to a detected device, not opened yet.
std::unique_ptr<CameraDevice> connect(const CameraPort& port);

} // namespace CameraPorts
