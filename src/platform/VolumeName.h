#pragma once

#include <QString>

#include <optional>

// The name a volume is shown under, the same in the sidebar and the storage view:
// the file system's label, for a share of the desktop's gvfs mount the name GIO gives
// it, else "Dateisystem" for the startup volume "/" and "Laufwerk" for any other.
namespace VolumeName {

// The label of the file system mounted at mountPoint, as udev lists it in
// /dev/disk/by-label; nothing without one. Reads only /proc and /dev, never the
// volume itself, so it may run on any thread.
std::optional<QString> label(const QString& mountPoint);

// The name to show, given the label read before. Asks GIO for shares of the gvfs
// mount, so main thread only.
QString of(const QString& mountPoint, const std::optional<QString>& label);

// True when the path is a share inside the desktop's gvfs mount
// ("$XDG_RUNTIME_DIR/gvfs/…").
bool isGvfsShare(const QString& mountPoint);

// Reads label and name at once (main thread).
QString of(const QString& mountPoint);

} // namespace VolumeName
