/*
 * Finds connected cameras and lists, reads, deletes and watches the files on them through
 * libgphoto2, with udev telling what is plugged in. Detection turns USB devices into ports and
 * appends the directories the program has registered; connecting wraps one port in a device that
 * reaches the hardware only once it is opened. An open device walks its folders into a flat list
 * of items, whose folder and name then address each thumbnail, download or deletion. The driver
 * and port lists belong to the whole process, while each device has its own library context and
 * camera handle.
 */
#include "platform/CameraDevice.h"
#include "platform/ExifThumbnail.h"
#include "platform/LocalDates.h"
#include "platform/UsbCameras.h"

#include <gphoto2/gphoto2.h>
#include <libudev.h>

#include <QMutex>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

// The camera layer over libgphoto2. One GPhotoDevice is used by one thread at a time;
// the driver and port lists are loaded once and shared under a lock. libgphoto2 loads
// and unloads its drivers through libltdl, whose state is shared and unguarded: every
// call that does (opening a device, closing it, loading the lists) holds the same lock.

namespace {

// Stands as the model of a registered directory. open() looks the model up in the driver list by
// this text, so it must match the driver's own name exactly.
const char* const directoryModel = "Directory Browse";

// State shared by all devices and by detection; every field below the mutex is touched only while
// it is held. The two lists stay null until loaded.
struct Registry {
    std::mutex mutex;
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
    QList<CameraPort> directories;
};

Registry& registry()
{
    // Never deleted, so a device closed late during exit still finds a live mutex to lock.
    static Registry* state = new Registry();
    return *state;
}

// Loads the driver and port lists on first use; the caller holds the registry's lock.
bool loadLists(Registry& state, GPContext* context, bool withPorts = true)
{
    // Each list is loaded on its own. After a detection that asked for drivers only, the first
    // open() finds the drivers there and the ports null, and loads just the ports.
    if (state.abilities && (state.ports || !withPorts))
        return true;
    if (!state.abilities) {
        gp_abilities_list_new(&state.abilities);
        if (gp_abilities_list_load(state.abilities, context) < GP_OK) {
            // A failed load leaves a null pointer, not a half-filled list, so the next call tries
            // again.
            gp_abilities_list_free(state.abilities);
            state.abilities = nullptr;
            return false;
        }
    }
    if (!state.ports && withPorts) {
        gp_port_info_list_new(&state.ports);
        if (gp_port_info_list_load(state.ports) < GP_OK) {
            // The drivers loaded above stay, so detection keeps working when the ports fail.
            gp_port_info_list_free(state.ports);
            state.ports = nullptr;
            return false;
        }
    }
    return true;
}

// Owns one reference to a library context. Copying is off because two copies would release the
// same reference.
struct Context {
    GPContext* context = gp_context_new();
    ~Context() { gp_context_unref(context); }
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

QString text(const char* value)
{
    // A missing value becomes an empty string, which lets callers test with isEmpty() instead of
    // checking for null.
    return value ? QString::fromUtf8(value) : QString();
}

// German text of a libgphoto2 result.
Error failure(int result)
{
    // Codes that mean the same to the user share one text; the library's own code travels along in
    // the Error. A code without a case shows its number in the text.
    switch (result) {
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
    case GP_ERROR_CAMERA_BUSY:
        return Error{result, QStringLiteral("Das Gerät wird gerade von einem anderen Programm benutzt")};
    case GP_ERROR_MODEL_NOT_FOUND:
        return Error{result, QStringLiteral("Das Gerät wird nicht unterstützt")};
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_IO_USB_CLEAR_HALT:
    case GP_ERROR_IO:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_TIMEOUT:
        return Error{result, QStringLiteral("Das Gerät antwortet nicht oder ist nicht mehr verbunden")};
    case GP_ERROR_FILE_NOT_FOUND:
    case GP_ERROR_DIRECTORY_NOT_FOUND:
        return Error{result, QStringLiteral("Die Datei ist nicht mehr auf dem Gerät")};
    case GP_ERROR_NOT_SUPPORTED:
        return Error{result, QStringLiteral("Das Gerät kann das nicht")};
    case GP_ERROR_CAMERA_ERROR:
        return Error{result, QStringLiteral("Das Gerät meldet einen Fehler")};
    default:
        return Error{result, QStringLiteral("Fehler beim Zugriff auf das Gerät (%1)").arg(result)};
    }
}

QString sysattr(udev_device* device, const char* name)
{
    // An attribute the device lacks comes back empty, so a number read from it fails to parse
    // instead of crashing.
    return text(udev_device_get_sysattr_value(device, name));
}

// The connected USB devices that a driver knows by their vendor and product, or that
// speak PTP, with the serial number udev reads without opening them. (The library's own
// autodetection leaks memory at every call, too much for a poll.)
QList<CameraPort> usbCameras(CameraAbilitiesList* abilities)
{
    QList<CameraPort> found;
    udev* context = udev_new();
    if (!context)
        return found;
    const int count = gp_abilities_list_count(abilities);
    UsbCameras::forEachDevice(context, [&](udev_device* device) {
        bool okVendor = false;
        bool okProduct = false;
        const int vendor = sysattr(device, "idVendor").toInt(&okVendor, 16);
        const int product = sysattr(device, "idProduct").toInt(&okProduct, 16);
        QString model;
        // Stops at the first driver that matches. With an unreadable vendor or product the loop
        // does not run at all, and the interface check below decides alone.
        for (int i = 0; okVendor && okProduct && i < count && model.isEmpty(); ++i) {
            CameraAbilities each{};
            if (gp_abilities_list_get_abilities(abilities, i, &each) < GP_OK)
                continue;
            if (each.usb_vendor == vendor && each.usb_product == product && (each.port & GP_PORT_USB))
                model = text(each.model);
        }
        // Devices no driver lists by number get the library's generic PTP model; open() looks this
        // name up, so its spelling matters.
        if (model.isEmpty() && UsbCameras::hasStillImageInterface(device))
            model = QStringLiteral("USB PTP Class Camera");
        if (model.isEmpty())
            return;
        // Builds the path in the library's form with three digits each: bus 1, device 7 gives
        // "usb:001,007". The kernel gives out a new device number on replugging, so the path does
        // not identify a camera for long.
        const QString port = QStringLiteral("usb:%1,%2")
                                 .arg(sysattr(device, "busnum").toInt(), 3, 10, QLatin1Char('0'))
                                 .arg(sysattr(device, "devnum").toInt(), 3, 10, QLatin1Char('0'));
        QString name = sysattr(device, "product");
        if (name.isEmpty())
            name = model;
        // udev's property comes first, the raw attribute second; the serial stays empty when
        // neither has one.
        QString serial = text(udev_device_get_property_value(device, "ID_SERIAL_SHORT"));
        if (serial.isEmpty())
            serial = sysattr(device, "serial").trimmed();
        found.append(CameraPort{model, port, name, serial});
    });
    udev_unref(context);
    return found;
}

// A device is open exactly while m_camera is set. The calls that need the camera return an I/O
// failure otherwise, and the destructor closes what is still open.
class GPhotoDevice final : public CameraDevice {
public:
    explicit GPhotoDevice(CameraPort port)
        : m_port(std::move(port))
    {
    }
    ~GPhotoDevice() override { close(); }
    GPhotoDevice(const GPhotoDevice&) = delete;
    GPhotoDevice& operator=(const GPhotoDevice&) = delete;

    Expected<void> open() override
    {
        if (m_camera)
            return {};
        Registry& state = registry();
        // Held until the function returns, since gp_camera_init loads the driver. A camera slow to
        // answer therefore also delays detection and the opening or closing of others.
        std::lock_guard lock(state.mutex);
        if (!loadLists(state, m_context.context))
            return Error::message(QStringLiteral("Die Kameratreiber lassen sich nicht laden"));
        // Lookups return an index or a negative error. GP_OK is 0 and a valid index, hence the
        // comparison with less-than.
        const int model = gp_abilities_list_lookup_model(state.abilities, m_port.model.toUtf8().constData());
        if (model < GP_OK)
            return failure(GP_ERROR_MODEL_NOT_FOUND);
        CameraAbilities abilities{};
        gp_abilities_list_get_abilities(state.abilities, model, &abilities);
        const int index = gp_port_info_list_lookup_path(state.ports, m_port.port.toUtf8().constData());
        if (index < GP_OK)
            return failure(GP_ERROR_IO_USB_FIND);
        GPPortInfo info = nullptr;
        gp_port_info_list_get_info(state.ports, index, &info);
        Camera* camera = nullptr;
        gp_camera_new(&camera);
        // Each step runs only if the one before succeeded, so result holds the first failure.
        int result = gp_camera_set_abilities(camera, abilities);
        if (result >= GP_OK)
            result = gp_camera_set_port_info(camera, info);
        if (result >= GP_OK)
            result = gp_camera_init(camera, m_context.context);
        if (result < GP_OK) {
            gp_camera_unref(camera);
            return failure(result);
        }
        // Set only after a complete start, so isOpen() never reports a half-opened camera.
        m_camera = camera;
        return {};
    }

    bool isOpen() const override { return m_camera != nullptr; }

    Expected<QList<CameraItem>> list() override
    {
        if (!m_camera)
            return failure(GP_ERROR_IO);
        Listing listing;
        // An error in one folder fails the whole listing; items gathered before it are dropped.
        if (Expected<void> walked = walk(QStringLiteral("/"), listing); !walked)
            return walked.error();
        return listing.items;
    }

    Expected<QByteArray> thumbnailData(const CameraItem& item) override
    {
        // A failed or empty preview is no error yet. Only the last attempt, fetching the whole
        // file, decides what error the caller sees.
        if (Expected<QByteArray> preview = fetch(item, GP_FILE_TYPE_PREVIEW); preview && !preview->isEmpty())
            return preview;
        // The picture embedded in the EXIF data, from the file's first bytes where the
        // device reads parts of files, else from the whole file (still less to decode).
        if (Expected<QByteArray> head = readHead(item, ExifThumbnail::headSize); head)
            if (std::optional<QByteArray> embedded = ExifThumbnail::find(*head))
                return *embedded;
        Expected<QByteArray> whole = fetch(item, GP_FILE_TYPE_NORMAL);
        if (whole)
            if (std::optional<QByteArray> embedded = ExifThumbnail::find(whole->left(ExifThumbnail::headSize)))
                return *embedded;
        return whole;
    }

    Expected<void> download(const CameraItem& item, int fd) override
    {
        if (!m_camera)
            return failure(GP_ERROR_IO);
        // The library closes the descriptor it is given; the caller keeps its own.
        const int copy = ::dup(fd);
        if (copy < 0)
            return Error::system(errno);
        CameraFile* file = nullptr;
        // From success on, the file object owns the copy, and gp_file_free closes it. On failure
        // it is still ours to close.
        int result = gp_file_new_from_fd(&file, copy);
        if (result < GP_OK) {
            ::close(copy);
            return failure(result);
        }
        result = gp_camera_file_get(m_camera, item.folder.toUtf8().constData(), item.name.toUtf8().constData(),
                                    GP_FILE_TYPE_NORMAL, file, m_context.context);
        // Freed before the result is checked, so the copied descriptor is closed on both paths.
        gp_file_free(file);
        if (result < GP_OK)
            return failure(result);
        return {};
    }

    Expected<void> remove(const CameraItem& item) override
    {
        if (!m_camera)
            return failure(GP_ERROR_IO);
        const int result = gp_camera_file_delete(m_camera, item.folder.toUtf8().constData(),
                                                 item.name.toUtf8().constData(), m_context.context);
        if (result < GP_OK)
            return failure(result);
        return {};
    }

    Expected<bool> waitForChange(int milliseconds) override
    {
        if (!m_camera)
            return failure(GP_ERROR_IO);
        // Every event waiting is taken; the wait ends at the first timeout.
        bool changed = false;
        for (;;) {
            CameraEventType type = GP_EVENT_TIMEOUT;
            void* data = nullptr;
            // Waits the full time until a change is seen, then 0, which only drains the queue.
            // With 2000 ms and one added file, the second call returns at once with a timeout and
            // the answer is true.
            const int result = gp_camera_wait_for_event(m_camera, changed ? 0 : milliseconds, &type, &data,
                                                        m_context.context);
            // The library allocates the event's data and leaves it to the caller; freeing null is
            // harmless.
            std::free(data);
            // A change already seen outweighs a later error, or it would be lost.
            if (result < GP_OK)
                return changed ? Expected<bool>(true) : Expected<bool>(failure(result));
            if (type == GP_EVENT_TIMEOUT)
                return changed;
            changed = changed || type == GP_EVENT_FILE_ADDED || type == GP_EVENT_FOLDER_ADDED
                      || type == GP_EVENT_FILE_CHANGED;
        }
    }

    void close() override
    {
        if (!m_camera)
            return;
        // Taken after the check above, so closing twice or closing an unopened device needs no
        // lock.
        std::lock_guard lock(registry().mutex);
        gp_camera_exit(m_camera, m_context.context);
        gp_camera_unref(m_camera);
        m_camera = nullptr;
    }

private:
    // What one listing gathers, and what its files share.
    struct Listing {
        QList<CameraItem> items;
        LocalDates dates;
        // Files of one kind share one text of their type.
        QString type;
        // The raw type last converted to text, kept for comparison with the next file's.
        QByteArray typeBytes;
    };

    // Adds a folder's files first, then descends into its subfolders in the order the device names
    // them.
    Expected<void> walk(const QString& folder, Listing& listing)
    {
        const QByteArray path = folder.toUtf8();
        CameraList* names = nullptr;
        gp_list_new(&names);
        int result = gp_camera_folder_list_files(m_camera, path.constData(), names, m_context.context);
        for (int i = 0; result >= GP_OK && i < gp_list_count(names); ++i) {
            const char* name = nullptr;
            gp_list_get_name(names, i, &name);
            // The reference stays valid because nothing else is appended during this round. An
            // item whose details cannot be read stays in the list with folder and name alone.
            CameraItem& item = listing.items.emplace_back();
            item.folder = folder;
            item.name = text(name);
            CameraFileInfo info{};
            if (gp_camera_file_get_info(m_camera, path.constData(), name, &info, m_context.context) >= GP_OK) {
                // The fields mask tells which values the driver filled in; the others must not be
                // read as real.
                if (info.file.fields & GP_FILE_INFO_SIZE)
                    item.size = qint64(info.file.size);
                if ((info.file.fields & GP_FILE_INFO_MTIME) && info.file.mtime > 0)
                    item.date = listing.dates.atSecs(qint64(info.file.mtime));
                if (info.file.fields & GP_FILE_INFO_TYPE) {
                    // Converts only when the type changes: for JPEG, JPEG, video, JPEG that is
                    // three conversions, and neighbours share one string.
                    if (listing.typeBytes != info.file.type) {
                        listing.typeBytes = info.file.type;
                        listing.type = text(info.file.type);
                    }
                    item.mimeType = listing.type;
                }
            }
        }
        if (result < GP_OK) {
            gp_list_free(names);
            return failure(result);
        }
        // The same list is emptied and reused for the folder names.
        gp_list_reset(names);
        result = gp_camera_folder_list_folders(m_camera, path.constData(), names, m_context.context);
        QStringList folders;
        for (int i = 0; result >= GP_OK && i < gp_list_count(names); ++i) {
            const char* name = nullptr;
            gp_list_get_name(names, i, &name);
            folders.append(text(name));
        }
        // The names are copied by now, so no library list is held during the recursion.
        gp_list_free(names);
        if (result < GP_OK)
            return failure(result);
        for (const QString& name : std::as_const(folders)) {
            // Avoids a double slash at the root: "/" and "DCIM" give "/DCIM", which with "100"
            // gives "/DCIM/100".
            const QString child = folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
            if (Expected<void> walked = walk(child, listing); !walked)
                return walked;
        }
        return {};
    }

    Expected<QByteArray> readHead(const CameraItem& item, qsizetype size)
    {
        if (!m_camera)
            return failure(GP_ERROR_IO);
        QByteArray bytes(size, Qt::Uninitialized);
        // Goes in as the room in the buffer and comes back as the bytes read.
        uint64_t read = uint64_t(size);
        const int result = gp_camera_file_read(m_camera, item.folder.toUtf8().constData(), item.name.toUtf8().constData(),
                                               GP_FILE_TYPE_NORMAL, 0, bytes.data(), &read, m_context.context);
        if (result < GP_OK)
            return failure(result);
        // Cuts off the uninitialised rest: 300 bytes read into a buffer of 1000 leave 300. The
        // minimum keeps the length within the buffer.
        bytes.truncate(qsizetype(std::min<uint64_t>(read, uint64_t(size))));
        return bytes;
    }

    Expected<QByteArray> fetch(const CameraItem& item, CameraFileType type)
    {
        if (!m_camera)
            return failure(GP_ERROR_IO);
        CameraFile* file = nullptr;
        gp_file_new(&file);
        int result = gp_camera_file_get(m_camera, item.folder.toUtf8().constData(), item.name.toUtf8().constData(),
                                        type, file, m_context.context);
        QByteArray bytes;
        if (result >= GP_OK) {
            // Points into memory of the file object, so the bytes are copied before it is freed.
            // Success without data gives an empty array.
            const char* data = nullptr;
            unsigned long size = 0;
            result = gp_file_get_data_and_size(file, &data, &size);
            if (result >= GP_OK && data)
                bytes = QByteArray(data, qsizetype(size));
        }
        gp_file_free(file);
        if (result < GP_OK)
            return failure(result);
        return bytes;
    }

    CameraPort m_port;
    // Outlives the camera: the destructor's close() still needs it, and members go only after that
    // body has run.
    Context m_context;
    Camera* m_camera = nullptr;
};

} // namespace

namespace CameraPorts {

QList<CameraPort> detect()
{
    QList<CameraPort> found;
    Context context;
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    // Detection needs only the camera drivers; the port drivers load when a device opens.
    if (loadLists(state, context.context, false))
        found = usbCameras(state.abilities);
    // Registered directories are reported even when the drivers could not be loaded.
    found.append(state.directories);
    return found;
}

void addDirectory(const QString& path, const QString& name)
{
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    // The "disk:" prefix makes the path a port that open() can look up. There is no serial, and a
    // path added twice is listed twice.
    state.directories.append(CameraPort{QString::fromLatin1(directoryModel), QStringLiteral("disk:") + path, name, {}});
}

void clearDirectories()
{
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    // Devices already connected keep their own copy of the port and are not affected.
    state.directories.clear();
}

std::unique_ptr<CameraDevice> connect(const CameraPort& port)
{
    // Nothing is opened yet; the caller has to call open() and handle its error.
    return std::make_unique<GPhotoDevice>(port);
}

} // namespace CameraPorts
