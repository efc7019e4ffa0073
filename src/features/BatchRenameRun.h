#pragma once

#include "features/BatchRename.h"
#include "platform/Expected.h"
#include "platform/RunningWork.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

// A batch rename or its undo on its way, on a worker: registered as the user's running
// work (RunningWork) from its start until its worker is done, so that quitting asks
// before it ends the program, and stopped there as by stop(). stop() ends it before its
// next step, where every item has its old or its new name: a batch that waits on its
// folders' volume (a share that stopped answering) renames nothing once that answers.
// The run outlives whoever started it (a sheet the user left): it goes by itself once
// its worker is done, after telling the folder-size cache that the items' folders
// changed. Main thread only.
class BatchRenameRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchRenameRun)

public:
    // What came of it.
    struct Outcome {
        // A new name that an item outside the batch took since the sheet's last check:
        // nothing was renamed.
        std::optional<QString> taken;
        // The renames carried out (none for an undo), or why it ended early, a stop
        // included.
        Expected<QList<BatchRename::Renamed>> renamed = QList<BatchRename::Renamed>();
    };

    // Asks once more whether a new name of the planner's plan is taken, then renames.
    static BatchRenameRun* rename(const BatchRename& planner, QThreadPool& pool);
    // Gives the items of a batch their old names back.
    static BatchRenameRun* undo(const QList<BatchRename::Renamed>& done, QThreadPool& pool);

    // Ends the work before its next step; it finishes as usual.
    void stop();

Q_SIGNALS:
    // The worker is done; the run goes right after.
    void finished(const BatchRenameRun::Outcome& outcome);
    // Quitting stopped it: whoever shows it leaves, as after its own "Abbrechen".
    void cancelled();

private:
    BatchRenameRun(const QString& title, const QStringList& folders);
    void end(const Outcome& outcome);

    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QStringList m_folders;
    RunningWork::Ticket m_ticket;
};
