#pragma once

#include "core/FileItem.h"
#include "platform/Background.h"
#include "platform/Trash.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// What the volumes' Trashes hold, as the Trash view lists it beside the home Trash:
// the Trash of this user on every mounted volume, a share's and a FUSE volume's too.
// A volume that may not answer (a share, a FUSE mount, a removable volume, as Volumes
// tells by its mount point) is read on a worker of its own (Background::volumePool),
// and the reader waits for it at most kWait: one that has not answered by then is left out, and is not asked
// again while that read waits. When such a read comes back late, answered() tells the
// Trash views to list again, and the readers of the next moment take what it found.
// So no reader waits on a volume that stopped answering, and its Trash shows again
// once it answers.
class VolumeTrashes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolumeTrashes)

public:
    // One Trash of a volume as read: its "files" folder, what the view lists of it
    // (hidden items only when asked for), and each item's identity.
    struct Listing {
        QString filesFolder;
        QList<FileItem> items;
        QList<Trash::Item> identities;
        quint64 device = 0; // of the "files" folder: a volume mounted twice is listed once
        quint64 inode = 0;
    };

    // How long a reader waits for a volume that may not answer, and how long what such
    // a volume answered late is handed to the readers that come after it.
    static constexpr std::chrono::milliseconds kWait{2000};

    // The one of the program; made on the main thread (the Trash view does so).
    static VolumeTrashes& shared();
    explicit VolumeTrashes(QObject* parent = nullptr);
    ~VolumeTrashes() override;

    // The Trashes of the volumes (Trash::volumeTopDirs()) in the mount table's order,
    // each once, without the home Trash. On a worker: it may wait up to kWait.
    QList<Listing> read(bool hidden);

    // The Trashes on the volume with this top folder, read at once on the calling
    // thread.
    static QList<Listing> readVolume(const QString& topDir, bool hidden);

Q_SIGNALS:
    // A volume that did not answer in time has answered.
    void answered();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::shared_ptr<Background::Handback> m_back;
};
