#pragma once

#include <QString>

#include <optional>

// The name a volume is shown under, the same in the sidebar, the storage view and the
// Trash's refusals: the file system's label, for a share of the desktop's gvfs mount the
// name GIO gives it, else "Dateisystem" for the startup volume "/" and "Laufwerk" for
// any other.
namespace VolumeName {

// The label of the file system mounted at mountPoint, as udev lists it in
// /dev/disk/by-label; nothing without one. Reads only /proc and /dev, never the
// volume itself, so it may run on any thread.
std::optional<QString> label(const QString& mountPoint);

// The name to show, given the label read before. Any thread: GIO, which names the
// desktop's shares, is asked on the main thread only, and the name it gives a share
// there is kept for the other threads, which name the share so from then on (the
// sidebar names every share it shows; before that, "Laufwerk").
QString of(const QString& mountPoint, const std::optional<QString>& label);

// The desktop's gvfs folder, where its shares get local paths: "gvfs" in GLib's
// runtime folder ($XDG_RUNTIME_DIR, else the cache folder); empty when neither is known.
QString gvfsFolder();

// True when the path is a share inside the desktop's gvfs mount
// ("$XDG_RUNTIME_DIR/gvfs/…").
bool isGvfsShare(const QString& mountPoint);

// Reads label and name at once (any thread, as of()).
QString of(const QString& mountPoint);

// The name of the volume that holds folder (a path without links), whose top folder is
// top, as the sidebar names it: a share of the desktop's gvfs mount by the share's own
// folder, not by gvfs's FUSE folder, the top that all its shares have in common. Any
// thread, as of().
QString ofFolder(const QString& folder, const QString& top);

} // namespace VolumeName
