/*
 * Looks for one folder, directly on a local volume and through a worker where the volume may hang;
 * look() fills the shared answer that there() then reads.
 */
#include "places/ICloudDrive.h"

#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"


namespace {

// The last answer of a worker; used on the main thread only.
bool& lastFound()
{
    static bool found = false;
    return found;
}

} // namespace

ICloudDrive::ICloudDrive(QObject* parent)
    : QObject(parent)
{
    look();
}

QString ICloudDrive::folder()
{
    return Paths::standardized(KnownFolders::iCloud());
}

bool ICloudDrive::there() const
{
    const QString path = folder();
    return Volumes::mayHang(path) ? lastFound() : FileTree::exists(path);
}

void ICloudDrive::look()
{
    const QString path = folder();
    if (!Volumes::mayHang(path))
        return;
    if (!m_looks.start())
        return;
    Background::run(
        this, [path] { return FileTree::exists(path); },
        [this](bool found) {
            // The run is closed and the answer stored before the signal goes out, so a slot of
            // answered() reads the new value from there() and may call look() itself.
            const bool again = m_looks.finish();
            lastFound() = found;
            Q_EMIT answered();
            if (again)
                look();
        },
        Background::volumePool());
}
