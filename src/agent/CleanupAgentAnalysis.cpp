// The analysis of one chosen folder: the refusal of system folders, the stop at a
// software project without a protection profile, and the start of a run.

#include "agent/CleanupAgent.h"
#include "agent/FolderAnalysis.h"

#include "platform/MainThread.h"
#include "platform/Paths.h"

#include <QPointer>
#include <QThreadPool>

// Checks a chosen folder, then starts its analysis or holds it back. analyze refuses a folder that
// isAllowed rejects. For a project without a profile it detects the protected entries on a pool
// thread and publishes a pending profile, so the returned future then ends with the profile
// waiting, not with an analysis. confirmPendingProfile stores the confirmed profile and queues
// analyze for the same root.
QFuture<void> CleanupAgent::analyze(const QString& folder)
{
    if (m_running)
        return QtFuture::makeReadyFuture();
    const QString root = Paths::standardized(folder);
    if (!isAllowed(root)) {
        setStatus(QStringLiteral("Dieser Ordner ist geschützt und wird nicht angefasst."));
        return QtFuture::makeReadyFuture();
    }
    if (isProject(root) && !profile(root)) {
        // The user confirms a protection profile first; that starts the run anew.
        setStatus(QStringLiteral("Software-Projekt erkannt – bitte Schutzprofil prüfen …"));
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> done = promise->future();
        QPointer<CleanupAgent> guard(this);
        QThreadPool::globalInstance()->start(
            [guard, root, promise] {
                const QList<ProtectedEntry> entries = detectProtected(root);
                MainThread::post([guard, root, promise, entries] {
                    if (guard)
                        guard->setPendingProfile(FolderProfile(root, Paths::fileName(root), entries));
                    // Finished outside the check, so a waiting caller is released even when the
                    // agent is gone.
                    promise->finish();
                });
            },
            FolderAnalysis::userInitiatedPriority);
        return done;
    }
    return FolderAnalysis::start(*this, root, profile(root));
}

void CleanupAgent::confirmPendingProfile(const FolderProfile& confirmed)
{
    // Dropping an entry with the same root before the append keeps one profile per folder.
    editProfiles([&confirmed](QList<FolderProfile>& profiles) {
        profiles.removeIf([&confirmed](const FolderProfile& profile) { return profile.rootPath == confirmed.rootPath; });
    });
    editProfiles([&confirmed](QList<FolderProfile>& profiles) { profiles.append(confirmed); });
    setPendingProfile(std::nullopt);
    const QString root = confirmed.rootPath;
    QPointer<CleanupAgent> guard(this);
    // Queued, so the new run starts only after this call has returned to the event loop.
    QMetaObject::invokeMethod(
        this,
        [guard, root] {
            if (guard)
                guard->analyze(root);
        },
        Qt::QueuedConnection);
}
