#pragma once

#include "platform/ShareMounter.h"

#include <QString>

#include <functional>
#include <optional>

// What the desktop's volume monitor (GIO) knows about a mount point: whether it can be
// ejected, ejecting it, and the name it gives the mount (for the desktop's gvfs shares
// the only readable name). Mount points are absolute, standardized paths. Without a
// desktop volume monitor GIO knows only what the mount table says, and no mount of
// ours reports itself ejectable. Main thread only: GIO's monitor lives there.
namespace GioMounts {

// True when the volume mounted exactly there reports itself ejectable.
bool canEject(const QString& mountPoint);

// Starts ejecting the volume mounted there. The outcome is not reported: a volume in
// use simply stays mounted.
void eject(const QString& mountPoint);

// The name GIO gives the mount there, or nothing when it knows no mount there.
std::optional<QString> name(const QString& mountPoint);

// Stands in for GIO (tests on a machine without removable volumes); the default
// value restores GIO.
struct Backend {
    std::function<bool(const QString&)> canEject;
    std::function<void(const QString&)> eject;
    std::function<std::optional<QString>(const QString&)> name;
};
void setBackend(std::optional<Backend> backend);

// True for the URI schemes of shares that live on another machine ("smb", "afp",
// "sftp", "ftp", "dav" …); false for phones, cameras and local schemes ("mtp",
// "gphoto2", "afc", "file" …).
bool isNetworkScheme(const QString& scheme);

} // namespace GioMounts

// Mounting through GIO: g_file_mount_enclosing_volume with a mount operation whose
// password questions go to the asker. GIO's callbacks arrive on the main thread (Qt's
// event loop is GLib's here). The desktop's gvfs shares appear under
// $XDG_RUNTIME_DIR/gvfs when its FUSE bridge runs.
class GioShareMounter final : public ShareMounter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GioShareMounter)

public:
    explicit GioShareMounter(QObject* parent = nullptr);
    ~GioShareMounter() override;

    void mount(const QString& url, Asker asker, MountDone done) override;
    void unmount(const QString& mountPoint, std::function<void(bool)> done) override;
    QList<Share> shares() const override;

private:
    void* m_monitor = nullptr; // GVolumeMonitor*, kept for its signals
};
