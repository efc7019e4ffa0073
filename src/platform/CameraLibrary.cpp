#include "platform/CameraLibrary.h"

#include "platform/PlatformModule.h"
#include "platform/UsbCameras.h"

#include <atomic>

namespace {

std::atomic<bool> opened{false};

const PlatformModule::Module<CameraLibrary>& loaded()
{
    static const PlatformModule::Module<CameraLibrary> once(
        ORVALIS_CAMERA_MODULE_FILE, "orvalis_camera_library", ORVALIS_CAMERA_MODULE_PATH);
    opened = true;
    return once;
}

// The device of a camera found before the module went missing: every step fails with
// the reason, which the camera's screen shows.
class UnavailableDevice final : public CameraDevice {
public:
    Expected<void> open() override { return failed(); }
    bool isOpen() const override { return false; }
    Expected<QList<CameraItem>> list() override { return failed(); }
    Expected<QByteArray> thumbnailData(const CameraItem&) override { return failed(); }
    Expected<void> download(const CameraItem&, int) override { return failed(); }
    Expected<void> remove(const CameraItem&) override { return failed(); }
    Expected<bool> waitForChange(int) override { return failed(); }
    void close() override {}

private:
    static Error failed()
    {
        return Error::message(PlatformModule::unavailable(QStringLiteral("Der Kamerazugriff"), loaded().failure()));
    }
};

} // namespace

const CameraLibrary* CameraLibrary::get()
{
    return loaded().table();
}

QString CameraLibrary::failure()
{
    return loaded().failure();
}

// While the module is missing no camera is found, and one found before fails to open.

QList<CameraPort> CameraPorts::detect()
{
    // The module brings libgphoto2 and, through its drivers, some forty libraries more
    // (libgd, libheif, video decoders): it is opened once something may be found, a
    // directory camera added or a USB device that may be a camera, not at every start.
    if (!opened && !UsbCameras::anyConnected())
        return {};
    const CameraLibrary* library = CameraLibrary::get();
    return library ? library->detect() : QList<CameraPort>();
}

void CameraPorts::addDirectory(const QString& path, const QString& name)
{
    if (const CameraLibrary* library = CameraLibrary::get())
        library->addDirectory(path, name);
}

void CameraPorts::clearDirectories()
{
    if (const CameraLibrary* library = CameraLibrary::get())
        library->clearDirectories();
}

std::unique_ptr<CameraDevice> CameraPorts::connect(const CameraPort& port)
{
    const CameraLibrary* library = CameraLibrary::get();
    if (!library)
        return std::make_unique<UnavailableDevice>();
    return library->connect(port);
}
