#include "core/TransferEngine.h"

#include "core/CopyTree.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeId.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace TransferEngine {

namespace {

constexpr int kNameMax = 255;

// The transfers start() began, so that quitting can cancel them and wait for them.
struct Registry {
    QMutex lock;
    QWaitCondition idle;
    QList<std::shared_ptr<TransferState>> running;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Transfers have threads of their own: they never wait behind other background work,
// and quitting, which waits for them, cannot wait on a pool that other work fills.
QThreadPool& transferPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(64);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

void followApplicationQuit()
{
    static bool connected = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (connected || !app)
        return;
    connected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { cancelAllAndWait(); }, Qt::DirectConnection);
}

bool statOf(const QString& path, struct stat& info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The existing item is the source itself under another path: a link to its folder, a
// bind mount, or another hard link of the same file.
bool isSameItem(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    return statOf(a, first) && statOf(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// True when the folder at path contains item, however either is reached: the walk
// goes up from the item's folder through "..", comparing device and inode.
bool containsItem(const QString& path, const QString& item)
{
    struct stat folder {};
    if (!statOf(path, folder) || !S_ISDIR(folder.st_mode))
        return false;
    UniqueFd current(::open(QFile::encodeName(Paths::parent(item)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; current && depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(current.get(), &here) != 0)
            return false;
        if (here.st_dev == folder.st_dev && here.st_ino == folder.st_ino)
            return true;
        UniqueFd up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (!up || ::fstat(up.get(), &above) != 0 || (above.st_dev == here.st_dev && above.st_ino == here.st_ino))
            return false; // the root
        current = std::move(up);
    }
    return false;
}

enum class Outcome { done, failed, cancelled };

struct StepResult {
    Outcome outcome = Outcome::done;
    QString reason;

    static StepResult failure(int error) { return {Outcome::failed, SystemError::text(error)}; }
};

StepResult runStep(const TransferStep& step, bool move, TransferState& state)
{
    // A copy into the source itself would copy its own growing copy until the disk is full.
    if (containsItem(step.src, step.dst))
        return {Outcome::failed, QStringLiteral("Der Zielordner liegt in der Quelle.")};
    if (step.replace) {
        // Replacing would put the source itself in the Trash.
        if (isSameItem(step.src, step.dst))
            return {Outcome::failed, QStringLiteral("Quelle und Ziel sind dasselbe Objekt.")};
        if (containsItem(step.dst, step.src))
            return {Outcome::failed, QStringLiteral("Das vorhandene Objekt enthält die Quelle und wird nicht ersetzt.")};
    }
    const QString targetFolder = Paths::parent(step.dst);
    bool replaced = false;
    if (move && VolumeId::same(step.src, targetFolder)) {
        if (step.replace) {
            if (const int error = discard(step.dst))
                return StepResult::failure(error);
            replaced = true;
        }
        const Expected<void> renamed = FileTree::renameNoReplace(step.src, step.dst);
        if (renamed)
            return {};
        // The kernel may still see two file systems (an overlay, say): copy instead.
        if (renamed.errorCode() != EXDEV)
            return StepResult::failure(renamed.errorCode());
    }

    const QString temporary = Paths::appending(targetFolder, temporaryName(Paths::fileName(step.dst)));
    if (const int error = copy(step.src, temporary, state))
        return error == ECANCELED ? StepResult{Outcome::cancelled, {}} : StepResult::failure(error);
    if (step.replace && !replaced) {
        if (const int error = discard(step.dst)) {
            (void)FileTree::remove(temporary, FileTree::Removal::makeWritable);
            return StepResult::failure(error);
        }
    }
    if (const Expected<void> placed = FileTree::renameNoReplace(temporary, step.dst); !placed) {
        (void)FileTree::remove(temporary, FileTree::Removal::makeWritable);
        return StepResult::failure(placed.errorCode());
    }
    // Only now, with the complete copy in place, the source of a move goes.
    if (move) {
        if (const Expected<void> removed = FileTree::remove(step.src); !removed)
            return StepResult::failure(removed.errorCode());
    }
    return {};
}

} // namespace

Size measure(const QString& path, const TransferState* state)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE, &info)
        != 0)
        return {0, 1};
    if (!S_ISDIR(info.stx_mode))
        return {qint64(info.stx_size), 1};
    Size size;
    FolderWalker::Options options;
    options.skipHidden = false;
    const bool opened = FolderWalker::walk(path, options, [&](const FolderWalker::Entry& entry) {
        if (state && state->cancelled())
            return FolderWalker::Step::stop;
        if (entry.isFolder())
            return FolderWalker::Step::next;
        const FolderWalker::Entry::Facts* facts = entry.facts();
        size.bytes += facts ? facts->size : 0;
        size.files += 1;
        return FolderWalker::Step::next;
    });
    return opened ? size : Size{};
}

QString temporaryName(const QString& finalName)
{
    const QString prefix = QString::fromUtf16(kTemporaryPrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + u'-';
    return prefix + Paths::fitName(finalName, kNameMax - int(QFile::encodeName(prefix).size()));
}

int copy(const QString& src, const QString& dst, TransferState& state)
{
    struct stat existing {};
    if (statOf(dst, existing))
        return EEXIST; // not ours to remove
    const int error = CopyTree::copy(src, dst, state);
    if (error) {
        // Nothing of a failed or cancelled copy stays, not even folders it made
        // read-only already.
        (void)FileTree::remove(dst, FileTree::Removal::makeWritable);
    }
    return error;
}

int discard(const QString& path)
{
    const Expected<Trash::Location> trashed = Trash::moveToTrash(path);
    if (trashed || trashed.errorCode() == ENOENT)
        return 0;
    const int error = FileTree::remove(path).errorCode();
    return error == ENOENT ? 0 : error;
}

QStringList run(const QList<TransferStep>& steps, bool move, TransferState& state, const QList<Size>& measured)
{
    QStringList failures;
    int filesDone = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const TransferStep& step = steps.at(i);
        if (state.cancelled())
            return failures;
        const Size size = i < measured.size() ? measured.at(i) : measure(step.src);
        const StepResult result = runStep(step, move, state);
        if (result.outcome == Outcome::cancelled)
            return failures;
        if (result.outcome == Outcome::failed)
            failures.append(Paths::fileName(step.src) + QStringLiteral(": ") + result.reason);
        // A failed item still advances the progress by its measured size.
        filesDone += size.files;
        state.finishItem(size.bytes, filesDone);
    }
    return failures;
}

void start(TransferJob* job, const QList<TransferStep>& steps, bool move)
{
    followApplicationQuit();
    std::shared_ptr<TransferState> state = job->state();
    {
        Registry& shared = registry();
        QMutexLocker locker(&shared.lock);
        shared.running.append(state);
    }
    QPointer<TransferJob> guard(job);
    // The worker holds the state, never the job: the pane may close meanwhile.
    (void)QtConcurrent::run(&transferPool(), [guard, steps, move, state] {
        // One walk measures for both the totals and each step's share of the progress.
        QList<Size> sizes;
        Size total;
        for (const TransferStep& step : steps) {
            if (state->cancelled())
                break;
            sizes.append(measure(step.src, state.get()));
            total.bytes += sizes.last().bytes;
            total.files += sizes.last().files;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, total] {
                if (!guard)
                    return;
                guard->setTotalBytes(total.bytes);
                guard->setTotalFiles(total.files);
                guard->setMeasuring(false);
            },
            Qt::QueuedConnection);

        const QStringList failures = run(steps, move, *state, sizes);
        const bool cancelled = state->cancelled();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, failures, cancelled] {
                if (!guard)
                    return;
                guard->stop();
                Q_EMIT guard->finished(failures, cancelled);
            },
            Qt::QueuedConnection);

        // Leave the registry last, after the completion is handed over, so that a
        // quitting application waits until nothing of this transfer is left to do.
        Registry& shared = registry();
        QMutexLocker locker(&shared.lock);
        shared.running.removeOne(state);
        shared.idle.wakeAll();
    });
}

void cancelAllAndWait()
{
    Registry& shared = registry();
    QMutexLocker locker(&shared.lock);
    for (const std::shared_ptr<TransferState>& state : std::as_const(shared.running))
        state->cancel();
    while (!shared.running.isEmpty())
        shared.idle.wait(&shared.lock);
}

int runningCount()
{
    Registry& shared = registry();
    QMutexLocker locker(&shared.lock);
    return int(shared.running.size());
}

} // namespace TransferEngine
