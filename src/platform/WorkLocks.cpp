#include "platform/WorkLocks.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/Shutdown.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace WorkLocks {

namespace {

// The locks this process holds, by the path of their item. A lock lives as long as
// its own open file description, so each is a descriptor of its own. With it the name
// of the item's entry in the register, if it has one.
struct Lock {
    int fd = -1;
    QByteArray entry;
};
struct Held {
    QMutex lock;
    QHash<QString, Lock> fds;
};

Held& held()
{
    static Held instance;
    return instance;
}

// A descriptor of the folder with an open file description of its own.
int openFolder(int folderFd)
{
    return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::atomic<qint64>& patienceMs()
{
    static std::atomic<qint64> milliseconds{10'000};
    return milliseconds;
}

// The name of the folder open at fd, for the message.
QString folderName(int fd)
{
    const QString path = FileTree::openedPath(fd);
    return path.isEmpty() ? QString() : Paths::fileName(path);
}

// Where the register of work items in flight is: a private folder of the user's own in
// the program's data folder.
QString registerPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvalis/Arbeitskopien");
}

// The register, made when missing; empty when it cannot be had.
QString registerFolder()
{
    const QString path = registerPath();
    const Expected<QString> made = PrivateFolder::ensure(Paths::parent(path), Paths::fileName(path));
    return made ? *made : QString();
}

// What the register knows an item by: device and inode number name its entry, which
// holds its name and birth time (0 where the file system keeps none), so that another
// entry under a freed inode number is not taken for it. After them, behind a NUL, the
// path the item was made at, where the start of the program looks for it.
struct Identity {
    QByteArray entry;
    QByteArray content;
};

// The longest entry: a name, a birth time and a path.
constexpr qsizetype kEntryMax = PATH_MAX + NAME_MAX + 64;

std::optional<Identity> identityOf(int folderFd, const QByteArray& name)
{
    struct statx info {};
    if (::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO | STATX_BTIME, &info) != 0)
        return std::nullopt;
    const qint64 born = (info.stx_mask & STATX_BTIME) ? FileTree::nanoseconds(info.stx_btime) : 0;
    return Identity{QByteArray::number(qulonglong(makedev(info.stx_dev_major, info.stx_dev_minor)), 16) + '-'
                        + QByteArray::number(qulonglong(info.stx_ino), 16),
                    name + '\n' + QByteArray::number(born) + '\n'};
}

// Enters the item at path in the register; the entry's name, or empty when it could
// not be written (the item is then never taken for a leftover).
QByteArray enter(int folderFd, const QString& path)
{
    const QString folder = registerFolder();
    const std::optional<Identity> identity = identityOf(folderFd, Paths::encode(Paths::fileName(path)));
    if (folder.isEmpty() || !identity)
        return {};
    const QByteArray content = identity->content + '\0' + Paths::encode(path);
    const QByteArray file = Paths::encode(folder) + '/' + identity->entry;
    const UniqueFd written(::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!written || content.size() > kEntryMax
        || ::write(written.get(), content.constData(), size_t(content.size())) != content.size()) {
        ::unlink(file.constData());
        return {};
    }
    return identity->entry;
}

// The content of the register's entry (relative to the folder registerFd, or a path
// with AT_FDCWD); empty when it cannot be read.
QByteArray readEntry(int registerFd, const char* entry)
{
    const UniqueFd file(::openat(registerFd, entry, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return {};
    QByteArray content(kEntryMax + 1, Qt::Uninitialized);
    const ssize_t length = ::read(file.get(), content.data(), size_t(content.size()));
    if (length <= 0 || length > kEntryMax)
        return {};
    content.truncate(length);
    return content;
}

void leave(const QByteArray& entry)
{
    if (!entry.isEmpty())
        ::unlink(QByteArray(Paths::encode(registerFolder()) + '/' + entry).constData());
}

// The register's entry of the item name in the folder, when it has one.
std::optional<QByteArray> entryOf(int folderFd, const QByteArray& name)
{
    const QString folder = registerFolder();
    const std::optional<Identity> identity = identityOf(folderFd, name);
    if (folder.isEmpty() || !identity)
        return std::nullopt;
    const QByteArray path = Paths::encode(folder) + '/' + identity->entry;
    const QByteArray content = readEntry(AT_FDCWD, path.constData());
    // Entries written before paths were kept end with the birth time.
    const qsizetype end = content.indexOf('\0');
    if (content.isEmpty() || QByteArrayView(content).first(end < 0 ? content.size() : end) != identity->content)
        return std::nullopt;
    return identity->entry;
}

struct WaitWatch {
    QMutex lock;
    std::function<void()> observer;
};

WaitWatch& waitWatch()
{
    static WaitWatch instance;
    return instance;
}

void reportWaiting()
{
    std::function<void()> observer;
    {
        QMutexLocker locker(&waitWatch().lock);
        observer = waitWatch().observer;
    }
    if (observer)
        observer();
}

} // namespace

std::function<void()> setWaitObserver(std::function<void()> observer)
{
    QMutexLocker locker(&waitWatch().lock);
    return std::exchange(waitWatch().observer, std::move(observer));
}

std::chrono::milliseconds lockPatience()
{
    return std::chrono::milliseconds(patienceMs().load());
}

void setLockPatience(std::chrono::milliseconds patience)
{
    patienceMs().store(patience.count());
}

Creation::Creation(int fd)
    : m_fd(fd)
{
}

Patience::Patience(std::function<bool()> stop)
    : m_stop(std::move(stop))
    , m_left(lockPatience())
{
}

bool Patience::exhausted() const
{
    QMutexLocker locker(&m_lock);
    return m_failure.has_value();
}

std::optional<Error> Patience::failure() const
{
    QMutexLocker locker(&m_lock);
    return m_failure;
}

int Patience::waits() const
{
    QMutexLocker locker(&m_lock);
    return m_waits;
}

Expected<Creation> Creation::take(int folderFd, Patience& patience)
{
    if (const std::optional<Error> spent = patience.failure())
        return *spent; // the request has waited once already: no second wait
    Creation creation(openFolder(folderFd));
    if (creation.m_fd < 0)
        return creation; // unreadable: no cleanup can look in either
    // flock has no time limit of its own: asked again and again, ever less often.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deadline;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (lockRetrying(creation.m_fd, LOCK_SH | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK) {
            creation.release(); // a file system without locks: nothing to wait for
            return creation;
        }
        if (pause == std::chrono::milliseconds(1)) {
            QMutexLocker locker(&patience.m_lock);
            if (patience.m_failure) // another creation of the request ran out meanwhile
                return *patience.m_failure;
            ++patience.m_waits;
            deadline = start + patience.m_left;
            locker.unlock();
            reportWaiting();
        }
        if (Shutdown::requested() || (patience.m_stop && patience.m_stop()))
            return Error::system(ECANCELED);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const Error failure{EWOULDBLOCK, QStringLiteral("Der Ordner „") + Paths::display(folderName(creation.m_fd))
                                                 + QStringLiteral("“ ist von einem anderen Programm gesperrt – "
                                                                  "abgebrochen, nichts wurde geschrieben.")};
            QMutexLocker locker(&patience.m_lock);
            patience.m_left = {};
            if (!patience.m_failure)
                patience.m_failure = failure;
            return *patience.m_failure;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (pause > std::chrono::milliseconds(1)) {
        // What this wait took is gone from the request's patience.
        const auto waited = std::chrono::steady_clock::now() - start;
        QMutexLocker locker(&patience.m_lock);
        patience.m_left = std::max(std::chrono::steady_clock::duration::zero(), patience.m_left - waited);
    }
    return creation;
}

Creation::Creation(Creation&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

Creation& Creation::operator=(Creation&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Creation::~Creation()
{
    release();
}

void Creation::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void hold(const QString& path, int itemFd, int folderFd, Record record)
{
    int fd = -1;
    if (itemFd >= 0) {
        // A duplicate shares the writer's lock and keeps it when the writer closes its
        // own descriptor.
        fd = ::fcntl(itemFd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && lockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    } else {
        // The creation's own shared lock is held meanwhile: this never has to wait.
        fd = openFolder(folderFd);
        if (fd >= 0 && lockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return;
    // Entered while the folder's creation lock is held: no cleanup sees the item
    // between its creation and its entry.
    const QByteArray entry = record == Record::yes ? enter(folderFd, path) : QByteArray();
    Held& registry = held();
    QMutexLocker locker(&registry.lock);
    const Lock previous = registry.fds.value(path);
    if (previous.fd >= 0)
        ::close(previous.fd);
    if (previous.entry != entry)
        leave(previous.entry);
    registry.fds.insert(path, Lock{fd, entry});
}

Expected<QString> makeFolder(const QString& parent, int parentFd, const std::function<QByteArray()>& name,
                             Patience& patience, Record record)
{
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Made, locked and entered under the folder's creation lock, so that no cleanup
        // meets it in between.
        const Expected<Creation> creation = Creation::take(parentFd, patience);
        if (!creation)
            return creation.error();
        const QByteArray encoded = name();
        if (::mkdirat(parentFd, encoded.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return Error::system(errno);
        }
        const QString path = Paths::appending(parent, Paths::decode(encoded));
        const UniqueFd made(::openat(parentFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        hold(path, made.get(), parentFd, record);
        return path;
    }
    return Error::system(EEXIST);
}

void release(const QString& path)
{
    Held& registry = held();
    QMutexLocker locker(&registry.lock);
    const auto found = registry.fds.constFind(path);
    if (found == registry.fds.cend())
        return;
    leave(found->entry);
    ::close(found->fd);
    registry.fds.erase(found);
}

bool isHeld(const QString& path)
{
    Held& registry = held();
    QMutexLocker locker(&registry.lock);
    return registry.fds.contains(path);
}

QHash<QString, QSet<QByteArray>> recorded()
{
    QHash<QString, QSet<QByteArray>> places;
    // Read where it is, not made where it is not yet.
    const UniqueFd registerFd(::open(Paths::encode(registerPath()).constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!registerFd)
        return places;
    for (const QByteArray& entry : FileTree::names(registerFd.get()).valueOr({})) {
        const QByteArray content = readEntry(registerFd.get(), entry.constData());
        const qsizetype end = content.indexOf('\0');
        if (end < 0)
            continue;
        const QString path = Paths::decode(content.sliced(end + 1));
        if (!path.startsWith(u'/'))
            continue;
        places[Paths::parent(path)].insert(Paths::encode(Paths::fileName(path)));
    }
    return places;
}

int removeUnheld(const QString& folder, const std::function<bool(QByteArrayView name)>& isWorkItem, Kinds kinds)
{
    const UniqueFd folderFd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        return 0;
    // Exclusive: no item of this folder is between its creation and its lock now. A
    // creation under way means another time.
    if (lockRetrying(folderFd.get(), LOCK_EX | LOCK_NB) != 0)
        return 0;
    int removed = 0;
    struct Stale {
        QByteArray name;
        UniqueFd lock;
        QByteArray entry; // in the register
    };
    std::vector<Stale> stale;
    for (const QByteArray& name : FileTree::names(folderFd.get()).valueOr({})) {
        if (!isWorkItem(name))
            continue;
        struct stat info {};
        if (::fstatat(folderFd.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (kinds == Kinds::ownFiles && !(S_ISREG(info.st_mode) && info.st_uid == ::geteuid()))
            continue; // not of our making, whatever its name
        QByteArray entry;
        if (kinds == Kinds::recorded) {
            const std::optional<QByteArray> recorded = entryOf(folderFd.get(), name);
            if (!recorded)
                continue; // not of our making, whatever its name
            entry = *recorded;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            // A link or the like is held through its folder: no one holds it now.
            if (::unlinkat(folderFd.get(), name.constData(), 0) == 0) {
                ++removed;
                leave(entry);
            }
            continue;
        }
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0);
        UniqueFd item(::openat(folderFd.get(), name.constData(), flags));
        // Unreadable, or locked by a writer: left alone.
        if (!item || lockRetrying(item.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        stale.push_back({name, std::move(item), entry});
    }
    // The stale items stay locked by us while they go; writers may create again.
    (void)lockRetrying(folderFd.get(), LOCK_UN);
    for (const auto& [name, lock, entry] : stale) {
        // Only the very item locked above: one put in its place meanwhile stays.
        struct stat locked {};
        struct stat now {};
        if (::fstat(lock.get(), &locked) != 0 || ::fstatat(folderFd.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
            || now.st_dev != locked.st_dev || now.st_ino != locked.st_ino)
            continue;
        // Own files go alone, never a folder's content.
        const bool gone = kinds == Kinds::ownFiles
                              ? ::unlinkat(folderFd.get(), name.constData(), 0) == 0
                              : bool(FileTree::removeAt(folderFd.get(), name.constData(), FileTree::Removal::makeWritable));
        if (gone) {
            ++removed;
            leave(entry);
        }
    }
    return removed;
}

} // namespace WorkLocks
