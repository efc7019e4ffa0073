#pragma once

#include "agent/AgentFiles.h"
#include "core/KeptFolders.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// What one run of the agent's steps (an execution, an undo, the settling of a record
// that a process left) knows of the folders its steps touch, shared by its steps on
// whichever thread each runs: the folders and mail stores that stay (KeptFolders),
// each folder learnt once and kept true as the run's own steps put items into it, and
// the folders whose leftover temporary copies it has swept already. So a run costs
// time linear in its steps, however many of its items share a folder.
class RunFolders final {
public:
    // For a run that begins now: the folders kept now, asked on the main thread.
    static std::shared_ptr<RunFolders> now();
    explicit RunFolders(KeptFolders kept);
    Q_DISABLE_COPY_MOVE(RunFolders)

    const KeptFolders& kept() const { return m_kept; }

    // The run has put an item at each of the paths (moved, copied, restored or made it
    // there): what was learnt of those places is asked anew (KeptFolders::entered).
    void entered(const QStringList& paths) const;

    // True when the run may put an item at the path (AgentFiles::mayReceive), the places
    // it is judged against resolved once for the run.
    bool mayReceive(const QString& path);

    // Removes what a copy that was cut short left in the folder (its hidden temporary
    // copies that no process holds), once in the run: while the run goes on, its own
    // copies leave none behind.
    void sweep(const QString& folder);

private:
    const KeptFolders m_kept;
    std::mutex m_mutex;
    AgentFiles::PlaceCheck m_places;
    QSet<QString> m_swept;
};
