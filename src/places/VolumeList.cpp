#include "places/VolumeList.h"

#include "core/Volumes.h"
#include "places/MountedVolumes.h"
#include "platform/Background.h"
#include "platform/MountTable.h"

#include <QHash>

#include <utility>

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
    m_volumes = MountedVolumes::fromMounts(table, MountedVolumes::loginName(),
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
    // A gvfs folder that stopped answering holds its worker: the refreshes asked
    // for meanwhile make one more listing once it answers, not a worker each.
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_listing = true;
    Background::run(
        this,
        [folders] {
            QHash<QString, QStringList> shares;
            for (const QString& folder : folders)
                shares.insert(folder, MountedVolumes::gvfsShares(folder));
            return shares;
        },
        [this](const QHash<QString, QStringList>& shares) {
            m_listing = false;
            for (auto it = shares.cbegin(); it != shares.cend(); ++it)
                lastShares().insert(it.key(), it.value());
            const QStringList before = m_volumes;
            update(mounts());
            if (m_volumes != before)
                Q_EMIT changed();
            if (std::exchange(m_listAgain, false))
                refresh();
        });
}
