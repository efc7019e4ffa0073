#include "platform/GioMounts.h"

#include "platform/Paths.h"

#include <gio/gio.h>

namespace GioMounts {

namespace {

std::optional<Backend>& backend()
{
    static std::optional<Backend> stand;
    return stand;
}

// Calls visit with the monitor's mount whose root lies exactly at mountPoint; the
// mount is released afterwards. False when there is none.
template <typename Visit>
bool withMount(const QString& mountPoint, Visit visit)
{
    const QString wanted = Paths::standardized(mountPoint);
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    GMount* found = nullptr;
    for (GList* it = mounts; it && !found; it = it->next) {
        auto* mount = static_cast<GMount*>(it->data);
        GFile* root = g_mount_get_root(mount);
        if (char* path = g_file_get_path(root)) {
            if (Paths::standardized(Paths::decode(path)) == wanted)
                found = G_MOUNT(g_object_ref(mount));
            g_free(path);
        }
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    if (!found)
        return false;
    visit(found);
    g_object_unref(found);
    return true;
}

void ejectFinished(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    // A volume in use stays mounted; nobody is told.
    if (!g_mount_eject_with_operation_finish(G_MOUNT(source), result, &error))
        g_clear_error(&error);
}

} // namespace

bool canEject(const QString& mountPoint)
{
    if (backend())
        return backend()->canEject(mountPoint);
    bool can = false;
    withMount(mountPoint, [&](GMount* mount) { can = g_mount_can_eject(mount); });
    return can;
}

void eject(const QString& mountPoint)
{
    if (backend()) {
        backend()->eject(mountPoint);
        return;
    }
    withMount(mountPoint, [](GMount* mount) {
        g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, ejectFinished, nullptr);
    });
}

std::optional<QString> name(const QString& mountPoint)
{
    if (backend())
        return backend()->name(mountPoint);
    std::optional<QString> result;
    withMount(mountPoint, [&](GMount* mount) {
        if (char* text = g_mount_get_name(mount)) {
            result = QString::fromUtf8(text);
            g_free(text);
        }
    });
    return result;
}

void setBackend(std::optional<Backend> stand)
{
    backend() = std::move(stand);
}

} // namespace GioMounts
