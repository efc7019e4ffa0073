// Undo of an executed run: from its last step to its first, moved and trashed items
// go back where they came from, copies go to the Trash. The file work runs on a
// worker thread, one step after the other; the main thread then marks the run undone
// and reports the outcome.

#include "agent/AgentVerify.h"
#include "agent/CleanupAgent.h"

#include "platform/FileTree.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent>

#include <sys/stat.h>

#include <cerrno>

namespace {

using Kind = AgentProposal::Kind;

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Sends a copy the agent made to the Trash. Only when the Trash refuses it, and the
// copy still matches the original that is back in its place, is it removed for good:
// it holds nothing the original does not. Otherwise it stays.
void putAwayCopy(const QString& copy, const QString& original)
{
    if (Trash::moveToTrash(copy).ok())
        return;
    if (CleanupAgent::verifyCopy(original, copy))
        (void)FileTree::remove(copy, FileTree::Removal::makeWritable);
}

// Moves item to target (free when asked). Within a volume a rename that never
// replaces; across volumes a checked copy, after which the item left behind is put
// away like any copy. An item inside the Trash is taken out the freedesktop way (its
// ".trashinfo" goes); should it have to be copied out, it stays in the Trash.
bool moveBack(const QString& item, const QString& target, bool inTrash,
              const CleanupAgent::FileOperations& operations)
{
    const Expected<void> moved = inTrash ? Trash::restore(item, target) : FileTree::renameNoReplace(item, target);
    if (moved)
        return true;
    if (moved.errorCode() != EXDEV)
        return false;
    if (AgentVerify::copyChecked(item, target, operations, CleanupAgent::badCopyMessage))
        return false;
    if (!inTrash)
        putAwayCopy(item, target);
    return true;
}

// Takes one step back; false when it could not be put back.
bool undoStep(const JournalStep& step, const CleanupAgent::FileOperations& operations)
{
    if (!step.to)
        return false;
    const QString to = *step.to;
    if (step.kind == Kind::copy)
        return Trash::moveToTrash(to).ok();
    if (!FileTree::makePath(Paths::parent(step.from)))
        return false;
    const Expected<QString> target = CleanupAgent::unique(step.from);
    if (!target.ok())
        return false;
    if (step.trashedOriginal && exists(*step.trashedOriginal)) {
        // A move across volumes: the original comes back from the Trash, and the copy
        // that stood in for it goes.
        if (!moveBack(*step.trashedOriginal, *target, true, operations))
            return false;
        putAwayCopy(to, *target);
        return true;
    }
    // The item itself moves back; for a move across volumes whose original has left
    // the Trash, that is the copy, which then comes back as a checked copy.
    return moveBack(to, *target, step.kind == Kind::trash, operations);
}

int undoSteps(const QList<JournalStep>& steps, const CleanupAgent::FileOperations& operations)
{
    int failures = 0;
    for (auto step = steps.crbegin(); step != steps.crend(); ++step) {
        if (!undoStep(*step, operations))
            ++failures;
    }
    return failures;
}

} // namespace

QFuture<void> CleanupAgent::undo(const JournalRun& run)
{
    const auto stored = std::find_if(m_history.cbegin(), m_history.cend(),
                                     [&](const JournalRun& entry) { return entry.id == run.id; });
    if (m_undoing.contains(run.id))
        return QtFuture::makeReadyFuture();
    if (run.undone || (stored != m_history.cend() && stored->undone)) {
        setStatus(QStringLiteral("Dieser Lauf ist schon rückgängig gemacht."));
        return QtFuture::makeReadyFuture();
    }
    m_undoing.insert(run.id);
    setStatus(QStringLiteral("Mache rückgängig …"));
    const QUuid id = run.id;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    QPointer<CleanupAgent> guard(this);
    (void)QtConcurrent::run([guard, id, promise, steps = run.steps, operations = m_fileOperations] {
        const int failures = undoSteps(steps, operations);
        MainThread::post([guard, id, promise, failures] {
            if (guard)
                guard->undoFinished(id, failures);
            promise->finish();
        });
    });
    return finished;
}

void CleanupAgent::undoFinished(const QUuid& id, int failures)
{
    m_undoing.remove(id);
    const auto found = std::find_if(m_history.cbegin(), m_history.cend(),
                                    [&](const JournalRun& entry) { return entry.id == id; });
    if (found != m_history.cend()) {
        const qsizetype index = found - m_history.cbegin();
        editHistory([&](QList<JournalRun>& history) { history[index].undone = true; });
    }
    if (failures == 0)
        setStatus(QStringLiteral("Rückgängig gemacht."));
    else
        setStatus(u"Rückgängig – " + QString::number(failures) + u" Datei(en) konnten nicht zurückgelegt werden.");
}
