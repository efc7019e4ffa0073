#pragma once

#include "platform/Background.h"
#include "platform/MountTable.h"

#include <QObject>
#include <QStringList>

// The volumes of MountedVolumes as a window lists them, found out without
// making the window wait: the mount table is read at once, while the shares
// inside gvfs's own FUSE folder are listed on a worker (that folder answers
// only as its shares do). Until a listing answers, a gvfs folder counts with
// the shares its last listing found (in any window of the program), none before
// the first.
class VolumeList final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolumeList)

public:
    explicit VolumeList(QObject* parent = nullptr);

    // The list as known now, in the mount table's order.
    const QStringList& volumes() const { return m_volumes; }
    // Reads the mount table now (the one Volumes reads) and has a worker list the
    // gvfs folders in it; changed() follows when the worker's answer changes the
    // list.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    void update(const QList<MountTable::Mount>& table);

    QStringList m_volumes;
    Background::OneRunAtATime m_listings;
};
