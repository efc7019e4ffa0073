#pragma once

#include <functional>
#include <optional>

struct udev;
struct udev_device;

// The USB devices that may be cameras or phones, told through udev without opening a
// device or loading a camera driver: the devices libgphoto2's drivers know by their
// vendor and product (its entries in udev's hardware database, ID_GPHOTO2) and those
// that speak PTP (a still-image interface). The program opens its camera module, with
// libgphoto2 and the many libraries its drivers load, only once one of them is there.
// Built into the program and into the camera module.
namespace UsbCameras {

// Calls visit with each connected USB device (the device, not its interfaces).
void forEachDevice(udev* context, const std::function<void(udev_device*)>& visit);

// True when one of the device's interfaces is a still-image (PTP) interface.
bool hasStillImageInterface(udev_device* device);

// Whether libgphoto2's drivers know a device by its vendor and product, as udev's
// hardware database says; nothing when the database cannot be read.
std::optional<bool> knownToDrivers(int vendor, int product);

// True when a connected USB device may be a camera or phone, and when that cannot be
// told (no udev, no hardware database): then only the camera drivers can tell.
bool anyConnected();

} // namespace UsbCameras
