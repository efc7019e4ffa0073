#include "platform/FolderWalker.h"

#include "platform/FolderEntries.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/TagAttribute.h"

#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kFactsMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_MTIME | STATX_BTIME;

FolderWalker::Kind kindOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return FolderWalker::Kind::file;
    if (S_ISDIR(mode))
        return FolderWalker::Kind::folder;
    if (S_ISLNK(mode))
        return FolderWalker::Kind::link;
    return FolderWalker::Kind::other;
}

// A listed entry: its name's place in the folder's block of names, and its type.
struct Listed {
    qsizetype offset;
    qsizetype length;
    unsigned char type;
};

// Reads a whole folder first on the folder's own descriptor, so that no second
// descriptor is needed while the walk descends; the descriptor stays usable for statx
// and openat. The names go into one block, each followed by a zero byte, rather than
// one allocation apiece.
bool listFolder(int fd, QByteArray& names, std::vector<Listed>& out)
{
    const bool complete = FolderEntries::read(fd, [&](const char* name, size_t length, unsigned char type) {
        out.push_back({names.size(), qsizetype(length), type});
        names.append(name, qsizetype(length) + 1);
    });
    return complete || !out.empty();
}

} // namespace

// The state that the threads of a parallel walk share. A thread that is about to enter
// a folder hands it over instead while fewer folders wait than there are threads, so
// that a thread done with its part finds the next at once rather than sleeping until a
// busy one meets a subfolder (that cost a sixth of a big walk in wake-ups). The first
// folders are handed over before the helpers start, so that they begin with big
// subtrees near the top; a thread out of work takes the oldest handed-over folder. Each
// waiting folder holds an open descriptor, so no more wait than that. The walk ends
// when no thread is busy and nothing waits to be walked.
struct FolderWalker::Shared {
    // A folder handed over already open: the thread that takes it reads it through
    // the descriptor, without walking its path again.
    struct Task {
        QByteArray path;
        int depth;
        int fd;
    };

    // More threads start only once this many folders were entered: small trees are
    // walked by the calling thread alone.
    static constexpr int kFoldersBeforeHelpers = 8;

    Shared(const Options& options, const Visitor& visitor)
        : options(options)
        , visitor(visitor)
    {
    }

    ~Shared()
    {
        for (const Task& task : tasks)
            ::close(task.fd); // left over by a stopped walk
    }

    bool wantsTask() const { return queued.load(std::memory_order_relaxed) < threads; }

    void handOver(QByteArray path, int depth, int fd)
    {
        {
            std::lock_guard guard(mutex);
            tasks.push_back({std::move(path), depth, fd});
            queued.store(int(tasks.size()), std::memory_order_relaxed);
        }
        wake.notify_one();
    }

    void stop()
    {
        stopped.store(true, std::memory_order_relaxed);
        std::lock_guard guard(mutex);
        wake.notify_all();
    }

    bool firstVisit(const FileId& id)
    {
        std::lock_guard guard(mutex);
        if (visited.contains(id))
            return false;
        visited.insert(id);
        return true;
    }

    void startHelpers();
    void serve(int worker);

    const Options& options;
    const Visitor& visitor;
    // The walk's threads, the calling one among them; as many handed-over folders may
    // wait at most.
    const int threads = std::clamp(options.threads, 1, 64);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    int busy = 1; // the calling thread starts with the starting folder
    std::atomic<int> queued{0};
    std::atomic<bool> stopped{false};
    QSet<FileId> visited;
    std::atomic<int> foldersEntered{0};
    std::vector<std::thread> helpers;
};

class FolderWalker::Walk {
public:
    Walk(const FolderWalker::Options& options, const FolderWalker::Visitor& visitor,
         FolderWalker::Shared* shared = nullptr, int worker = 0)
        : m_options(options)
        , m_visitor(visitor)
        , m_shared(shared)
        , m_worker(worker)
    {
    }

    // False once the visitor asked to stop.
    bool visit(int fd, const QByteArray& folder, int depth)
    {
        struct statx self {};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO, &self) == 0) {
            // A bind mount can show a folder inside itself; enter each folder once.
            const FileId id = FileId::of(self);
            if (m_shared) {
                if (!m_shared->firstVisit(id))
                    return true;
            } else {
                if (m_visited.contains(id))
                    return true;
                m_visited.insert(id);
            }
        }
        if (m_shared && m_worker == 0 && m_shared->helpers.empty()
            && m_shared->foldersEntered.fetch_add(1, std::memory_order_relaxed) + 1 == Shared::kFoldersBeforeHelpers)
            m_shared->startHelpers();
        QByteArray names;
        std::vector<Listed> listed;
        if (!listFolder(fd, names, listed))
            return true;
        FolderWalker::Entry entry;
        entry.m_dirFd = fd;
        entry.m_folder = &folder;
        entry.m_depth = depth;
        entry.m_worker = m_worker;
        for (Listed& item : listed) {
            if (m_shared && m_shared->stopped.load(std::memory_order_relaxed))
                return false;
            const char* name = names.constData() + item.offset;
            if (m_options.skipHidden && name[0] == '.')
                continue;
            // The name stays in the block while the visitor runs; it is followed by a zero.
            entry.m_name = QByteArray::fromRawData(name, item.length);
            entry.m_factsRead = false;
            entry.m_factsValid = false;
            entry.m_kind = kindOfType(item.type);
            if (item.type == DT_UNKNOWN) {
                // Some file systems do not fill in the type; ask for it.
                const FolderWalker::Entry::Facts* facts = entry.facts();
                if (!facts)
                    continue;
            }
            const FolderWalker::Step step = m_visitor(entry);
            if (step == FolderWalker::Step::stop) {
                if (m_shared)
                    m_shared->stop();
                return false;
            }
            if (step == FolderWalker::Step::skipContents || entry.m_kind != FolderWalker::Kind::folder
                || !m_options.recursive || depth >= FolderWalker::kMaxDepth)
                continue;
            // O_NOFOLLOW: a folder swapped for a link since the listing is not entered.
            const int child = ::openat(fd, entry.m_name.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            const QByteArray childPath = joined(folder, entry.m_name);
            if (m_shared && m_shared->wantsTask()) {
                m_shared->handOver(childPath, depth + 1, child);
                continue;
            }
            const bool goOn = visit(child, childPath, depth + 1);
            ::close(child);
            if (!goOn)
                return false;
        }
        return true;
    }

    static QByteArray joined(const QByteArray& folder, const QByteArray& name)
    {
        if (folder.endsWith('/'))
            return folder + name;
        return folder + '/' + name;
    }

    static std::uint64_t makeDevice(std::uint32_t major, std::uint32_t minor)
    {
        return (std::uint64_t(major) << 32) | minor;
    }

private:
    static FolderWalker::Kind kindOfType(unsigned char type)
    {
        switch (type) {
        case DT_REG:
            return FolderWalker::Kind::file;
        case DT_DIR:
            return FolderWalker::Kind::folder;
        case DT_LNK:
            return FolderWalker::Kind::link;
        default:
            return FolderWalker::Kind::other;
        }
    }

    const FolderWalker::Options& m_options;
    const FolderWalker::Visitor& m_visitor;
    FolderWalker::Shared* m_shared;
    const int m_worker;
    QSet<FileId> m_visited;
};

void FolderWalker::Shared::startHelpers()
{
    // The helpers work for whatever user's work the walk serves.
    const RunningWork::ServedList served = RunningWork::servedHere();
    for (int worker = 1; worker < threads; ++worker) {
        helpers.emplace_back([this, worker, served] {
            const RunningWork::Serving serving(served);
            serve(worker);
        });
    }
}

// Walks handed-over folders until the whole walk has ended. The calling thread joins
// in once it has finished the starting folder's own walk.
void FolderWalker::Shared::serve(int worker)
{
    Walk walk(options, visitor, this, worker);
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return !tasks.empty() || busy == 0 || stopped.load(std::memory_order_relaxed); });
        if (tasks.empty() || stopped.load(std::memory_order_relaxed))
            break;
        Task task = std::move(tasks.front());
        tasks.pop_front();
        queued.store(int(tasks.size()), std::memory_order_relaxed);
        ++busy;
        lock.unlock();
        walk.visit(task.fd, task.path, task.depth);
        ::close(task.fd);
        lock.lock();
        if (--busy == 0 && tasks.empty())
            wake.notify_all();
    }
    wake.notify_all();
}

QByteArray FolderWalker::Entry::nativePath() const
{
    return Walk::joined(*m_folder, m_name);
}

QString FolderWalker::Entry::name() const
{
    return Paths::decode(m_name);
}

QString FolderWalker::Entry::path() const
{
    return Paths::decode(nativePath());
}

const FolderWalker::Entry::Facts* FolderWalker::Entry::facts() const
{
    if (!m_factsRead) {
        m_factsRead = true;
        struct statx buffer {};
        if (::statx(m_dirFd, m_name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kFactsMask, &buffer) == 0
            && (buffer.stx_mask & STATX_TYPE)) {
            m_factsValid = true;
            // The listing's type may be stale; the statx answer is the one to trust.
            m_kind = kindOfMode(buffer.stx_mode);
            m_facts.size = (buffer.stx_mask & STATX_SIZE) ? std::int64_t(buffer.stx_size) : 0;
            m_facts.id = FileId::of(buffer);
            m_facts.links = (buffer.stx_mask & STATX_NLINK) ? buffer.stx_nlink : 1;
            m_facts.modified = buffer.stx_mtime;
            if (buffer.stx_mask & STATX_BTIME)
                m_facts.birth = buffer.stx_btime;
            else
                m_facts.birth.reset();
        }
    }
    return m_factsValid ? &m_facts : nullptr;
}

FolderWalker::FileId FolderWalker::FileId::of(const struct statx& info)
{
    return {Walk::makeDevice(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
}

QStringList FolderWalker::Entry::tags() const
{
    return TagAttribute::readAt(m_dirFd, m_name.constData(), *m_folder);
}

QDateTime FolderWalker::Entry::toDateTime(const struct statx_timestamp& time)
{
    return QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}

bool FolderWalker::walk(const QString& folder, const Options& options, const Visitor& visitor)
{
    const QByteArray native = Paths::encode(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (options.threads <= 1 || !options.recursive) {
        Walk walk(options, visitor);
        walk.visit(fd, native, 1);
        ::close(fd);
        return true;
    }
    Shared shared(options, visitor);
    {
        Walk walk(options, visitor, &shared, 0);
        walk.visit(fd, native, 1);
    }
    {
        std::lock_guard guard(shared.mutex);
        if (--shared.busy == 0 && shared.tasks.empty())
            shared.wake.notify_all();
    }
    shared.serve(0);
    for (std::thread& helper : shared.helpers)
        helper.join();
    ::close(fd);
    return true;
}

int FolderWalker::suggestedThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}
