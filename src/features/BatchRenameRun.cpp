#include "features/BatchRenameRun.h"

#include "core/FolderSizes.h"
#include "platform/Background.h"
#include "platform/CountText.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QStringList foldersOf(const QStringList& urls)
{
    QStringList folders;
    for (const QString& url : urls) {
        if (const QString folder = Paths::parent(Paths::standardized(url)); !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace

BatchRenameRun::BatchRenameRun(const QString& title, const QStringList& folders)
    // The application holds it: a worker that never comes back (a share that does not
    // answer again) leaves it to go with the program, its ticket ended on this thread.
    : QObject(QCoreApplication::instance())
    , m_folders(folders)
{
    // Stopped as the sheet's own "Abbrechen" stops it; the run may be gone by then.
    m_ticket = RunningWork::shared().begin(
        title,
        [run = QPointer<BatchRenameRun>(this)] {
            if (!run)
                return;
            run->stop();
            Q_EMIT run->cancelled();
        },
        this);
}

BatchRenameRun* BatchRenameRun::rename(const BatchRename& planner, QThreadPool& pool)
{
    auto* run = new BatchRenameRun(QStringLiteral("Umbenennen: ") + CountText::items(planner.urls().size()),
                                   foldersOf(planner.urls()));
    Background::run(
        run,
        [planner, stop = run->m_stop] {
            Outcome outcome;
            // A name may have been taken since the sheet's last check.
            outcome.taken = planner.takenName();
            if (!outcome.taken)
                outcome.renamed = BatchRename::rename(planner.plan(), [stop] { return stop->load(); });
            return outcome;
        },
        [run](const Outcome& outcome) { run->end(outcome); }, pool);
    return run;
}

BatchRenameRun* BatchRenameRun::undo(const QList<BatchRename::Renamed>& done, QThreadPool& pool)
{
    QStringList urls;
    for (const BatchRename::Renamed& each : done)
        urls.append(each.to);
    auto* run = new BatchRenameRun(QStringLiteral("Umbenennen rückgängig machen: ") + CountText::items(done.size()),
                                   foldersOf(urls));
    Background::run(
        run,
        [done, stop = run->m_stop] {
            Outcome outcome;
            if (const Expected<void> undone = BatchRename::undo(done, [stop] { return stop->load(); }); !undone)
                outcome.renamed = undone.error();
            return outcome;
        },
        [run](const Outcome& outcome) { run->end(outcome); }, pool);
    return run;
}

void BatchRenameRun::stop()
{
    m_stop->store(true);
}

void BatchRenameRun::end(const Outcome& outcome)
{
    // Names changed (also when a batch stopped or failed partway): the folders holding
    // them changed, and panes listing those folders show their new dates.
    if (!outcome.taken)
        FolderSizes::shared().contentsChanged(m_folders);
    m_ticket.end();
    Q_EMIT finished(outcome);
    deleteLater();
}
