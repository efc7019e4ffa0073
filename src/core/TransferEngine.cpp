#include "core/TransferEngine.h"

#include "core/CopyTree.h"
#include "core/TransferJob.h"
#include "core/TransferState.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/Shutdown.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeId.h"
#include "platform/WorkLocks.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <QWaitCondition>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

namespace TransferEngine {

namespace {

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
// Those that touch a volume that may not answer (a share, a FUSE mount, a stick) have
// a pool that quitting leaves: cancelled, one that does not wait on its volume ends
// within the grace quitting gives it (Background::kLeftGrace); one that does is left
// as a killed transfer is, its items where they were and its temporary copy for the
// next transfer into that folder to remove.
QThreadPool& transferPool(bool mayHang)
{
    static QThreadPool& local = Background::ownPool(64);
    static QThreadPool& volumes = Background::ownPool(64, Background::AtQuit::leave);
    return mayHang ? volumes : local;
}

// True when a step reads or writes on a volume that may not answer. Asked on the
// window's thread: Volumes asks no such volume anything.
bool mayHang(const QList<TransferStep>& steps)
{
    return std::any_of(steps.cbegin(), steps.cend(), [](const TransferStep& step) {
        return Volumes::mayHang(step.src) || Volumes::mayHang(Paths::parent(step.dst));
    });
}

// A transfer start() began, registered for as long as its worker (or the work that
// never got to run) exists, so that quitting waits for it.
class Running final {
public:
    explicit Running(std::shared_ptr<TransferState> state) : m_state(std::move(state))
    {
        Registry& shared = registry();
        QMutexLocker locker(&shared.lock);
        shared.running.append(m_state);
        // One begun while the program quits does nothing.
        if (Shutdown::requested())
            m_state->cancel();
    }
    ~Running()
    {
        Registry& shared = registry();
        QMutexLocker locker(&shared.lock);
        shared.running.removeOne(m_state);
        shared.idle.wakeAll();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    std::shared_ptr<TransferState> m_state;
};

void followApplicationQuit()
{
    static bool connected = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (connected || !app)
        return;
    connected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { cancelAll(); }, Qt::DirectConnection);
}

bool statOf(const QString& path, struct stat& info)
{
    return ::lstat(Paths::encode(path).constData(), &info) == 0;
}

// True when the folder at path contains item, however either is reached: the walk
// goes up from the item's folder through "..", comparing device and inode.
bool containsItem(const QString& path, const QString& item)
{
    struct stat folder {};
    if (!statOf(path, folder) || !S_ISDIR(folder.st_mode))
        return false;
    UniqueFd current(::open(Paths::encode(Paths::parent(item)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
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

// The folder a source was copied from, held open until the source is removed: the
// removal follows it wherever it was moved or renamed meanwhile.
using SourceFolder = std::shared_ptr<const UniqueFd>;

// How a step ended that worked: for a move that was copied, the source is still there,
// to be removed as far as the copy saw it once the copy is flushed, from its folder.
struct Done {
    bool sourceWaits = false;
    FileTree::Seen seen;
    SourceFolder folder;
    // The measured size of the item, and whether each of its files will be compared
    // with its copy before it goes (its volume's times cannot tell a change).
    Size size;
    bool comparesAll = false;
};

// The sources still to be removed, with the folders they were copied from; the sources
// of one folder share its descriptor.
struct Waiting {
    QHash<qsizetype, Done> done;
    QHash<QString, SourceFolder> folders;

    // The folder of the source at path, opened once for all its sources; none when it
    // cannot be opened (the copy then opens it itself, and the removal goes by path).
    SourceFolder folderOf(const QString& path)
    {
        const QString parent = Paths::parent(path);
        SourceFolder& folder = folders[parent];
        // One that was moved away meanwhile is not this source's folder.
        struct stat held {};
        struct stat there {};
        if (folder
            && (::fstat((*folder).get(), &held) != 0 || ::stat(Paths::encode(parent).constData(), &there) != 0
                || held.st_dev != there.st_dev
                || held.st_ino != there.st_ino))
            folder.reset();
        if (!folder) {
            auto opened = std::make_shared<UniqueFd>(
                ::open(Paths::encode(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            folder = *opened ? SourceFolder(std::move(opened)) : SourceFolder();
        }
        return folder;
    }
    // Once the batch settled, the folders of no waiting source close.
    void closeUnused()
    {
        folders.removeIf([](QHash<QString, SourceFolder>::iterator entry) { return entry.value().use_count() <= 1; });
    }
};

// One step; a cancelled copy fails with ECANCELED. The copy of a move is written out
// early by writeback, ahead of the flush its source waits for; it takes the source from
// the folder descriptor of waiting.
Expected<Done> runStep(const TransferStep& step, bool move, TransferState& state, Durability::Writeback& writeback,
                       Waiting& waiting)
{
    // Nothing goes into a Trash but through the Trash, and a Trash's own folders stay
    // where they are, however the target is reached.
    if (const Expected<void> allowed = Trash::allowsTransfer(step.src, step.dst, move, step.replace); !allowed)
        return allowed.error();
    // A copy into the source itself would copy its own growing copy until the disk is full.
    if (containsItem(step.src, step.dst))
        return Error{ELOOP, CopyTree::intoItselfMessage};
    if (step.replace) {
        // Replacing would put the source itself in the Trash.
        if (FileTree::sameItem(step.src, step.dst, FileTree::LastLink::keep))
            return Error::message(QStringLiteral("Quelle und Ziel sind dasselbe Objekt."));
        if (containsItem(step.dst, step.src))
            return Error::message(QStringLiteral("Das vorhandene Objekt enthält die Quelle und wird nicht ersetzt."));
    }
    const QString targetFolder = Paths::parent(step.dst);
    bool replaced = false;
    if (move && VolumeId::same(step.src, targetFolder)) {
        if (step.replace) {
            if (Expected<void> discarded = discard(step.dst); !discarded)
                return discarded.error();
            replaced = true;
        }
        const Expected<void> renamed = FileTree::renameNoReplace(step.src, step.dst);
        if (renamed)
            return Done{};
        // The kernel may still see two file systems (an overlay, say): copy instead.
        if (renamed.errorCode() != EXDEV)
            return renamed.error();
    }

    const QString temporary = Paths::appending(targetFolder, temporaryName(Paths::fileName(step.dst)));
    Done done;
    done.sourceWaits = move;
    done.folder = move ? waiting.folderOf(step.src) : SourceFolder();
    if (Expected<void> copied = copy(step.src, temporary, state, move ? &done.seen : nullptr,
                                     move ? &writeback : nullptr, done.folder ? done.folder->get() : -1);
        !copied)
        return copied.error();
    if (step.replace && !replaced) {
        if (Expected<void> discarded = discard(step.dst); !discarded) {
            dropTemporary(temporary);
            return discarded.error();
        }
    }
    if (Expected<void> placed = placeTemporary(temporary, step.dst); !placed)
        return placed.error();
    // Placing it moved the copy's status change time: that is the copy the move placed.
    struct statx placedFacts {};
    if (move && done.seen.copy
        && ::statx(AT_FDCWD, Paths::encode(step.dst).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                   FileTree::Seen::kStatxMask, &placedFacts)
            == 0
        && placedFacts.stx_ino == done.seen.copy->inode)
        done.seen.copy = FileTree::Seen::copyOf(placedFacts);
    // The source of a move goes only once the complete copy is in place and flushed.
    return done;
}

QString failureLine(const QString& source, const QString& reason)
{
    return Paths::display(Paths::fileName(source)) + QStringLiteral(": ") + reason;
}

// Whether the file system of each source folder keeps no change time of its own, so
// that every file of the sources there is compared with its copy before it goes.
class TimelessFolders final {
public:
    bool holds(const SourceFolder& folder)
    {
        if (!folder)
            return false;
        const auto known = m_known.constFind(folder.get());
        if (known != m_known.cend())
            return *known;
        return *m_known.insert(folder.get(), FileTree::changeTimeTellsNothing(folder->get()));
    }

private:
    QHash<const UniqueFd*, bool> m_known;
};

// The line of a moved item whose comparison the cancel (or the end of the process)
// stopped, when there is anything to say: the item was being compared, or part of it
// is at each place, or a copy of what stayed could not go.
std::optional<QString> stoppedLine(const QString& source, bool wasBeingCompared, const FileTree::Remains& remains,
                                   bool copiesWent)
{
    if (!copiesWent)
        return stoppedDuringMove(source, StoppedMove::bothPlaces);
    if (remains.removedFiles > 0)
        return stoppedDuringMove(source, StoppedMove::split);
    if (wasBeingCompared)
        return stoppedDuringMove(source, StoppedMove::stays);
    return std::nullopt;
}

// Removes the source of a moved item once its copy is flushed, as far as the copy saw
// it; without the flush the copy may not survive a power cut, and the source stays.
// Where the source's files must be compared with their copies first, the comparison
// shows its progress, and the cancel (or the end of the process) stops it: the file
// being compared gets its own name back at once, and it and every file not compared
// yet stay at the old place, while their copies go, so that each is at one place as
// after a cancelled copy. A removal that compares nothing is not stopped: the copy is
// complete and in place, and the item ends at one place.
void settle(const QList<TransferStep>& steps, Durability::PendingSources& pending, Waiting& waiting,
            QMap<qsizetype, QString>& failures, TransferState& state)
{
    TimelessFolders timeless;
    Size toCompare;
    for (const Durability::PendingSources::Item& item : pending.items()) {
        Done& copied = waiting.done[item.key];
        copied.comparesAll = timeless.holds(copied.folder);
        if (copied.comparesAll) {
            toCompare.bytes += copied.size.bytes;
            toCompare.files += copied.size.files;
        }
    }
    FileTree::Comparing comparing;
    comparing.stop = [&state] { return state.cancelled() || Shutdown::requested(); };
    comparing.progress = [&state](const QByteArray& name, qint64 bytes, bool done) {
        if (done)
            state.finishCompared(bytes);
        else if (bytes == 0)
            state.startCompared(Paths::decode(name));
        else
            state.comparedProgress(bytes);
    };
    bool comparisonBegun = false;
    pending.settle([&](const Durability::PendingSources::Item& item, const Expected<void>& flushed) {
        // Once the copies are flushed, the comparison begins.
        if (!comparisonBegun && toCompare.files > 0) {
            state.beginComparison(toCompare.bytes, toCompare.files);
            comparisonBegun = true;
        }
        const Done copied = waiting.done.take(item.key);
        if (!flushed) {
            failures.insert(item.key, failureLine(item.source, flushed.errorText()));
            return;
        }
        const TransferStep& step = steps.at(item.key);
        const int folderFd = copied.folder ? copied.folder->get() : -1;
        // A source someone else removed meanwhile still arrived: it counts as moved. One
        // whose copy was removed or replaced meanwhile stays. The source is looked for
        // in the folder it was copied from, wherever that is now, and there by what was
        // seen of it when it was renamed meanwhile.
        const bool stoppedBefore = comparing.stop();
        FileTree::Remains remains;
        Expected<FileTree::Left> removed = FileTree::Left::stopped;
        if (stoppedBefore && copied.comparesAll)
            remains.notCompared = {QByteArray()}; // not looked at: all of it stays
        else
            removed = FileTree::removeSeen(item.source, copied.seen, FileTree::Removal::keepPermissions, step.dst,
                                           folderFd, &remains, comparing);
        if (!remains.notCompared.isEmpty()) {
            // What was not compared stays at the old place: its copy goes.
            state.setStoppedEarly();
            const QString source = remains.renamedTo.isEmpty()
                ? item.source
                : Paths::appending(Paths::parent(item.source), remains.renamedTo);
            const bool copiesWent =
                FileTree::removeCopies(step.dst, copied.seen, remains.notCompared, source, folderFd);
            if (removed && *removed == FileTree::Left::stopped) {
                if (const std::optional<QString> line = stoppedLine(item.source, !stoppedBefore, remains, copiesWent))
                    failures.insert(item.key, *line);
            }
        }
        if (!removed && removed.errorCode() != ENOENT)
            failures.insert(item.key, failureLine(item.source, removed.errorText()));
        else if (removed && *removed == FileTree::Left::changed)
            failures.insert(item.key, changedDuringMove(item.source, remains));
    });
    waiting.closeUnused();
    if (comparisonBegun)
        state.endComparison();
}

} // namespace

Size measure(const QString& path, const TransferState* state)
{
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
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
    return prefix + Paths::fitName(finalName, Paths::kNameMax - int(Paths::encode(prefix).size()));
}

bool isTemporaryName(QByteArrayView name)
{
    static const QByteArray prefix = QString::fromUtf16(kTemporaryPrefix).toUtf8();
    constexpr qsizetype kHexDigits = 8;
    if (!name.startsWith(prefix) || name.size() <= prefix.size() + kHexDigits)
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + kHexDigits; ++i) {
        const char c = name.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return name.at(prefix.size() + kHexDigits) == '-';
}

int removeStaleTemporaries(const QString& folder)
{
    // Only what a copy entered in the register is ours: anything else of such a name,
    // a file, a folder, a link, may be the user's (or another user's) and stays.
    return WorkLocks::removeUnheld(folder, isTemporaryName, WorkLocks::Kinds::recorded);
}

Expected<void> copy(const QString& src, const QString& dst, TransferState& state, FileTree::Seen* seen,
                    Durability::Writeback* writeback, int srcFolder)
{
    if (FileTree::exists(dst))
        return Error::system(EEXIST); // not ours to remove
    Expected<void> copied = CopyTree::copy(src, dst, state, CopyTree::Hold::untilReleased, seen, writeback, srcFolder);
    if (!copied) {
        // Nothing of a failed or cancelled copy stays, not even folders it made
        // read-only already.
        dropTemporary(dst);
    }
    return copied;
}

QString changedDuringMove(const QString& source, const FileTree::Remains& remains)
{
    const QString name = Paths::display(Paths::fileName(source));
    const auto quoted = [](const QString& path) -> QString { return u'„' + Paths::display(path) + u'“'; };
    if (!remains.keptAside.isEmpty()) {
        QStringList older;
        for (const QString& path : remains.keptAside)
            older.append(quoted(path));
        return name
            + QStringLiteral(" wurde während des Verschiebens verändert und neu gespeichert; beide Fassungen bleiben am "
                             "alten Ort, die ältere als ")
            + older.join(QStringLiteral(", "));
    }
    if (!remains.renamedTo.isEmpty())
        return name + QStringLiteral(" wurde während des Verschiebens verändert und bleibt als ") + quoted(remains.renamedTo)
            + QStringLiteral(" am alten Ort");
    return name + QStringLiteral(" wurde während des Verschiebens verändert und bleibt am alten Ort");
}

QString stoppedDuringMove(const QString& source, StoppedMove how)
{
    const QString start =
        Paths::display(Paths::fileName(source)) + QStringLiteral(": Abgebrochen beim Vergleich mit der Kopie – ");
    switch (how) {
    case StoppedMove::stays:
        return start + QStringLiteral("bleibt am alten Ort.");
    case StoppedMove::split:
        return start + QStringLiteral("was noch nicht verglichen war, bleibt am alten Ort, der Rest ist im Ziel.");
    case StoppedMove::bothPlaces:
        return start + QStringLiteral("was noch nicht verglichen war, liegt am alten Ort und auch im Ziel.");
    }
    return start;
}

Expected<void> placeTemporary(const QString& temporary, const QString& dst)
{
    const Expected<void> placed = FileTree::renameNoReplace(temporary, dst);
    if (!placed) {
        dropTemporary(temporary);
        return placed;
    }
    WorkLocks::release(temporary);
    return {};
}

void dropTemporary(const QString& temporary)
{
    (void)FileTree::remove(temporary, FileTree::Removal::makeWritable);
    WorkLocks::release(temporary);
}

Expected<void> discard(const QString& path)
{
    const Expected<Trash::Location> trashed = Trash::moveToTrash(path);
    if (trashed || trashed.errorCode() == ENOENT)
        return {};
    // A folder that holds another volume's mount point stays: the Trash keeps it out for
    // that volume's sake, and deleting it for good instead would be worse.
    if (trashed.errorCode() == EBUSY)
        return trashed.error();
    Expected<void> removed = FileTree::remove(path);
    if (removed.errorCode() == ENOENT)
        return {};
    return removed;
}

QStringList run(const QList<TransferStep>& steps, bool move, TransferState& state, const QList<Size>& measured)
{
    // What a killed copy left in the target folders goes first, and the files a killed
    // move left taken aside beside the sources or inside them get their names back
    // before they are looked at.
    QSet<QString> targets;
    QStringList sources;
    for (const TransferStep& step : steps) {
        const QString folder = Paths::parent(step.dst);
        if (!targets.contains(folder)) {
            targets.insert(folder);
            removeStaleTemporaries(folder);
        }
        sources.append(step.src);
    }
    if (move)
        FileTree::putBackTakenAside(sources);

    QMap<qsizetype, QString> failures;
    Durability::PendingSources pending;
    Durability::Writeback writeback;
    Waiting waiting;
    int filesDone = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const TransferStep& step = steps.at(i);
        if (state.cancelled()) {
            state.setStoppedEarly();
            break;
        }
        const Size size = i < measured.size() ? measured.at(i) : measure(step.src);
        Expected<Done> done = runStep(step, move, state, writeback, waiting);
        if (done.errorCode() == ECANCELED) {
            state.setStoppedEarly();
            break; // a cancelled step gives no line
        }
        if (!done) {
            failures.insert(i, failureLine(step.src, done.errorText()));
            // A target folder another process held past the request's one wait: the
            // rest stops here, with this one line.
            if (state.lockPatience().exhausted()) {
                state.finishItem(size.bytes, filesDone + size.files);
                break;
            }
        } else if (done->sourceWaits) {
            pending.add(i, step.src, Paths::parent(step.dst), size.bytes);
            done->size = size;
            waiting.done.insert(i, std::move(*done));
            if (pending.isFull())
                settle(steps, pending, waiting, failures, state);
        }
        // A failed item still advances the progress by its measured size.
        filesDone += size.files;
        state.finishItem(size.bytes, filesDone);
    }
    // Steps past their copy finish, cancelled or not: their sources go after the flush.
    settle(steps, pending, waiting, failures, state);
    if (move) {
        // An item moved out of a Trash takes its record along, as putting it back does:
        // left behind, the record would list an item that is gone.
        QStringList sources;
        sources.reserve(steps.size());
        for (const TransferStep& step : steps)
            sources.append(step.src);
        Trash::forgetLeft(sources);
    }
    return failures.values();
}

void start(TransferJob* job, const QList<TransferStep>& steps, bool move)
{
    followApplicationQuit();
    std::shared_ptr<TransferState> state = job->state();
    auto running = std::make_shared<Running>(state);
    // Quitting asks while the transfer runs, and stops it as "Abbrechen" does. The
    // ticket goes with the worker's work, once nothing of the transfer is left to do,
    // also when the job is gone by then.
    auto ticket =
        std::make_shared<RunningWork::Ticket>(RunningWork::shared().begin(job->title(), [state] { state->cancel(); }, job));
    // The worker holds the state and reaches the job only through the channel, whose
    // calls run while the job lives: the pane may close meanwhile.
    Background::stream(
        job,
        [job, running, ticket, steps, move, state](Background::Handback& back) {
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
            back.post([job, total] {
                job->setTotalBytes(total.bytes);
                job->setTotalFiles(total.files);
                job->setMeasuring(false);
            });

            const QStringList failures = run(steps, move, *state, sizes);
            // Cancelled only when the cancel left anything undone: one that came while
            // the last sources were removed stopped nothing.
            const bool cancelled = state->stoppedEarly();
            back.post([job, failures, cancelled] {
                job->stop();
                Q_EMIT job->finished(failures, cancelled);
            });
            // The registry is left when the work is released, after the completion is
            // handed over, so that cancelAllAndWait() waits until nothing of this
            // transfer is left to do.
        },
        transferPool(mayHang(steps)));
}

void cancelAll()
{
    Registry& shared = registry();
    QMutexLocker locker(&shared.lock);
    for (const std::shared_ptr<TransferState>& state : std::as_const(shared.running))
        state->cancel();
}

void cancelAllAndWait()
{
    cancelAll();
    Registry& shared = registry();
    QMutexLocker locker(&shared.lock);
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
