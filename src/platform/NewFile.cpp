/*
 * Builds a file under a temporary name and renames it into place only when its content is
 * complete. write() drives the sequence: WorkFile::create() opens and registers an exclusively
 * named file, the caller's fill writes to its descriptor, the observer is told, and place() closes
 * and renames it. m_fd doubles as the ownership mark: while it is 0 or more the object must clean
 * up, and -1 means discard() has nothing left to do. Each path that ends a work file drops its
 * WorkLocks hold last, after the name has been renamed or unlinked. The process-wide observer sits
 * behind one mutex.
 */
#include "platform/NewFile.h"

#include "platform/DataCopy.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/WorkLocks.h"

#include <QMutex>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace NewFile {

namespace {

constexpr QByteArrayView kPrefix = ".orvalis-teil-";
// generate() yields 32 bits, at most eight hex digits; create() pads shorter values, so 0xbeef
// becomes "0000beef" and isWorkFile() can demand an exact length.
constexpr qsizetype kHexDigits = 8;
// Names tried before giving up on a folder full of work files.
constexpr int kAttempts = 100;

struct Watch {
    QMutex lock;
    Observer observer;
};

Watch& watch()
{
    static Watch instance;
    return instance;
}

void report(const QString& workPath, const QString& path)
{
    // Copied under the lock but called outside it, so an observer may itself call setObserver()
    // without deadlocking on the non-recursive mutex.
    Observer observer;
    {
        QMutexLocker locked(&watch().lock);
        observer = watch().observer;
    }
    if (observer)
        observer(workPath, path);
}

} // namespace

WorkFile::WorkFile(QString path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{
}

// Leaves other with -1, so its destructor neither closes the descriptor nor deletes the file that
// now belongs to this object.
WorkFile::WorkFile(WorkFile&& other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

WorkFile::~WorkFile()
{
    discard();
}

Expected<WorkFile> WorkFile::create(const QString& folder, mode_t mode, WorkLocks::Patience* patience)
{
    WorkLocks::Patience own;
    WorkLocks::Patience& waiting = patience ? *patience : own;
    const UniqueFd folderFd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        return Error::system(errno);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QByteArray name = kPrefix.toByteArray()
            + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(kHexDigits, '0');
        // Created and locked under the folder's shared lock, so no cleanup sees it
        // unlocked in between.
        const Expected<WorkLocks::Creation> creation = WorkLocks::Creation::take(folderFd.get(), waiting);
        if (!creation)
            return creation.error();
        const int fd = ::openat(folderFd.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                mode);
        // O_EXCL fails with EEXIST for any entry of that name, even a dangling link, so a
        // collision just draws another random name.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return Error::system(errno);
        const QString path = Paths::appending(folder, QString::fromLatin1(name));
        WorkLocks::hold(path, fd, folderFd.get());
        return WorkFile(path, fd);
    }
    return Error::system(EEXIST);
}

void WorkFile::discard()
{
    if (m_fd < 0)
        return;
    ::close(std::exchange(m_fd, -1));
    ::unlink(Paths::encode(m_path).constData());
    WorkLocks::release(m_path);
}

Expected<void> WorkFile::place(const QString& path, Existing existing)
{
    if (m_fd < 0)
        return Error::system(EBADF);
    // Closed before the rename because some file systems report a failed write only at close; such
    // a file must not get its final name.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        // Saved first, since unlink may overwrite errno.
        const Error failed = Error::system(errno);
        ::unlink(Paths::encode(m_path).constData());
        WorkLocks::release(m_path);
        return failed;
    }
    Expected<void> placed;
    if (existing == Existing::keep) {
        placed = FileTree::renameNoReplace(m_path, path);
    } else if (::rename(Paths::encode(m_path).constData(), Paths::encode(path).constData()) != 0) {
        placed = Error::system(errno);
    }
    if (!placed)
        ::unlink(Paths::encode(m_path).constData());
    WorkLocks::release(m_path);
    return placed;
}

Expected<void> write(const QString& path, const Fill& fill, Existing existing, mode_t mode,
                     WorkLocks::Patience* patience)
{
    Expected<WorkFile> work = WorkFile::create(Paths::parent(path), mode, patience);
    if (!work)
        return work.error();
    // Returning here destroys work, whose destructor removes the partly filled file.
    if (Expected<void> filled = fill(work->fd(), work->path()); !filled)
        return filled;
    report(work->path(), path);
    return work->place(path, existing);
}

Expected<void> copyData(const QString& source, int fd)
{
    // Regular files only, opened without waiting: a pipe would wait for a writer.
    const UniqueFd from(FileRead::openRegular(Paths::encode(source)));
    if (!from)
        return Error::system(errno);
    DataCopy data;
    data.start(from.get(), fd);
    for (;;) {
        const Expected<qint64> piece = data.next();
        if (!piece)
            return piece.error();
        if (*piece == 0)
            return {};
    }
}

bool isWorkFile(QByteArrayView name)
{
    if (!name.startsWith(kPrefix) || name.size() != kPrefix.size() + kHexDigits)
        return false;
    for (qsizetype i = kPrefix.size(); i < name.size(); ++i) {
        const char c = name.at(i);
        // Lowercase only, as QByteArray::number writes them.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

int removeLeftovers(const QString& folder)
{
    // Work files are only ever regular files of our own: a folder, link or pipe of
    // that name, or another user's file, is someone else's and stays.
    return WorkLocks::removeUnheld(folder, isWorkFile, WorkLocks::Kinds::ownFiles);
}

Observer setObserver(Observer observer)
{
    QMutexLocker locked(&watch().lock);
    return std::exchange(watch().observer, std::move(observer));
}

} // namespace NewFile
