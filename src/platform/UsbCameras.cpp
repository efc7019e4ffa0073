/*
 * Decides whether a connected USB device may be a camera by asking udev, never the device itself.
 * anyConnected walks the devices with forEachDevice and, for each, tries the cheap stored property
 * first, then the hardware database by vendor and product, then the interface classes.
 * knownToDrivers runs the same database lookup for a pair of numbers the caller already has. Doubt
 * counts as yes where udev or its database cannot be opened.
 */
#include "platform/UsbCameras.h"

#include <libudev.h>

#include <cstdio>
#include <cstring>

namespace UsbCameras {

namespace {

bool hasValue(const char* value)
{
    return value && value[0] != '\0';
}

// Sysfs gives the IDs as hex text without a prefix, so "04a9" becomes 1193. A missing or
// unreadable attribute gives -1.
int hexAttribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    unsigned number = 0;
    return value && std::sscanf(value, "%x", &number) == 1 ? int(number) : -1;
}

// Whether the database's entries for the vendor and product name a camera driver.
bool knownIn(udev_hwdb* hwdb, int vendor, int product)
{
    char modalias[32];
    // The database keys are upper-case hex padded to four digits: 1193 and 12 give
    // "usb:v04A9p000C". An ID of -1 prints as eight digits, which still fits the buffer.
    std::snprintf(modalias, sizeof modalias, "usb:v%04Xp%04X", unsigned(vendor), unsigned(product));
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_hwdb_get_properties_list_entry(hwdb, modalias, 0))
    {
        if (std::strcmp(udev_list_entry_get_name(entry), "ID_GPHOTO2") == 0 && hasValue(udev_list_entry_get_value(entry)))
            return true;
    }
    return false;
}

} // namespace

void forEachDevice(udev* context, const std::function<void(udev_device*)>& visit)
{
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (!enumerate)
        return;
    udev_enumerate_add_match_subsystem(enumerate, "usb");
    udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        // A device unplugged since the scan gives null and is skipped. The reference is dropped
        // right after visit, so a visitor that keeps the device must take its own.
        if (udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry))) {
            visit(device);
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(enumerate);
}

bool hasStillImageInterface(udev_device* device)
{
    const char* interfaces = udev_device_get_property_value(device, "ID_USB_INTERFACES");
    // Matches class 06 with subclass 01, whatever the protocol. Without a match the search below
    // still runs, even when the property exists.
    if (interfaces && std::strstr(interfaces, ":0601"))
        return true;
    // Without the udev database: the interfaces' own class files.
    udev_enumerate* enumerate = udev_enumerate_new(udev_device_get_udev(device));
    udev_enumerate_add_match_parent(enumerate, device);
    udev_enumerate_add_match_sysattr(enumerate, "bInterfaceClass", "06");
    udev_enumerate_scan_devices(enumerate);
    const bool found = udev_enumerate_get_list_entry(enumerate) != nullptr;
    udev_enumerate_unref(enumerate);
    return found;
}

std::optional<bool> knownToDrivers(int vendor, int product)
{
    udev* context = udev_new();
    udev_hwdb* hwdb = context ? udev_hwdb_new(context) : nullptr;
    std::optional<bool> known;
    if (hwdb)
        known = knownIn(hwdb, vendor, product);
    if (hwdb)
        udev_hwdb_unref(hwdb);
    if (context)
        udev_unref(context);
    // Empty means the database could not be opened; false means it was read and has no entry.
    return known;
}

bool anyConnected()
{
    udev* context = udev_new();
    if (!context)
        return true;
    udev_hwdb* hwdb = udev_hwdb_new(context);
    bool any = false;
    // Once any is true the remaining devices are still visited, but cost no lookups. Without hwdb
    // the first device settles it; with no device at all the answer stays false.
    forEachDevice(context, [&](udev_device* device) {
        // The udev database carries what the hardware database said when the device
        // came; the database itself answers where udev did not run.
        any = any || !hwdb || hasValue(udev_device_get_property_value(device, "ID_GPHOTO2"))
            || knownIn(hwdb, hexAttribute(device, "idVendor"), hexAttribute(device, "idProduct"))
            || hasStillImageInterface(device);
    });
    if (hwdb)
        udev_hwdb_unref(hwdb);
    udev_unref(context);
    return any;
}

} // namespace UsbCameras
