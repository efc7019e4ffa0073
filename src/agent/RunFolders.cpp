/*
 * Answers a run's steps from shared state: one mutex guards the place check and the set of swept
 * folders, but not m_kept.
 */
#include "agent/RunFolders.h"

#include "core/TransferEngine.h"

RunFolders::RunFolders(KeptFolders kept) : m_kept(std::move(kept)) {}

std::shared_ptr<RunFolders> RunFolders::now()
{
    return std::make_shared<RunFolders>(KeptFolders::now());
}

void RunFolders::entered(const QStringList& paths) const
{
    for (const QString& path : paths)
        m_kept.entered(path);
}

bool RunFolders::mayReceive(const QString& path)
{
    const std::lock_guard lock(m_mutex);
    return m_places.mayReceive(path);
}

void RunFolders::sweep(const QString& folder)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_swept.contains(folder))
            return;
        // Marked before the removal, which runs unlocked: another step for this folder may return
        // while it still goes on.
        m_swept.insert(folder);
    }
    TransferEngine::removeStaleTemporaries(folder);
}
