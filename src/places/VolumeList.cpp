/*
 * Builds the volume list in two passes. refresh() first combines the current mount table with the
 * shares remembered in lastShares(), then has a worker list the gvfs folders; its answer goes into
 * lastShares(), the list is built again, and changed() is emitted if it differs. The remembered
 * shares are common to all VolumeList objects.
 */
#include "places/VolumeList.h"

#include "core/Volumes.h"
#include "places/MountedVolumes.h"
#include "platform/Background.h"
#include "platform/MountTable.h"

#include <QHash>


namespace {

// The shares each gvfs folder held at its last listing; used on the main thread
// only.
QHash<QString, QStringList>& lastShares()
{
    static QHash<QString, QStringList> shares;
    return shares;
}

QList<MountTable::Mount> mounts()
{
    return MountTable::read(Volumes::mountTableFile());
}

} // namespace

VolumeList::VolumeList(QObject* parent)
    : QObject(parent)
{
}

void VolumeList::update(const QList<MountTable::Mount>& table)
{
    m_volumes = MountedVolumes::fromMounts(table, MountedVolumes::loginName(), Volumes::gvfsFolder(),
                                           [](const QString& gvfs) { return lastShares().value(gvfs); });
}

void VolumeList::refresh()
{
    const QList<MountTable::Mount> table = mounts();
    update(table);
    QStringList folders;
    for (const MountTable::Mount& mount : table)
        if (MountedVolumes::isGvfsMount(mount))
            folders.append(mount.path);
    if (folders.isEmpty())
        return;
    if (!m_listings.start())
        return;
    Background::run(
        this,
        [folders] {
            // A hash of the worker's own, since lastShares() belongs to the main thread.
            QHash<QString, QStringList> shares;
            for (const QString& folder : folders)
                shares.insert(folder, MountedVolumes::gvfsShares(folder));
            return shares;
        },
        [this](const QHash<QString, QStringList>& shares) {
            const bool again = m_listings.finish();
            // Stored before update(), whose lookup reads them; an empty answer replaces older
            // shares too.
            for (auto it = shares.cbegin(); it != shares.cend(); ++it)
                lastShares().insert(it.key(), it.value());
            const QStringList before = m_volumes;
            // The table is read afresh, as mounts may have changed while the worker waited.
            update(mounts());
            if (m_volumes != before)
                Q_EMIT changed();
            if (again)
                refresh();
        },
        Background::volumePool()); // the desktop's share folder may not answer
}
