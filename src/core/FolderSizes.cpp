#include "core/FolderSizes.h"

#include "core/TreeBounds.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/Defaults.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kEnabledKey = QStringLiteral("folderSizesOn");
const QString kNetworkKey = QStringLiteral("folderSizesNetwork");

// Size walks run on a thread of their own at a lower scheduling priority, so that
// listing, sorting and drawing always come first. The walk's helper threads inherit
// the priority. A walk only reads, and may walk a share: quitting leaves it, and it
// checks the shutdown flag to end early where the process goes on.
QThreadPool& walkPool()
{
    static QThreadPool& pool = Background::ownPool(1, Background::AtQuit::leave);
    return pool;
}

void lowerThreadPriority()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

} // namespace

FolderSizes& FolderSizes::shared()
{
    static FolderSizes* instance = new FolderSizes(Defaults::shared());
    return *instance;
}

FolderSizes::FolderSizes(Defaults& defaults, Clock::Now now, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_now(std::move(now))
    , m_enabled(defaults.boolValue(kEnabledKey).value_or(true))
    , m_onNetwork(defaults.boolValue(kNetworkKey).value_or(false))
{
    // Quitting must not wait for a walk of a big tree.
    Shutdown::followApplication();
}

FolderSizes::~FolderSizes() = default;

std::optional<qint64> FolderSizes::size(const QString& url) const
{
    const auto it = m_sizes.constFind(Paths::standardized(url));
    if (it == m_sizes.cend())
        return std::nullopt;
    return *it;
}

bool FolderSizes::isPending(const QString& url) const
{
    return m_pending.contains(Paths::standardized(url));
}

void FolderSizes::request(const QStringList& urls, bool force)
{
    const QDateTime now = m_now();
    QStringList selected;
    QSet<QString> chosen; // listings can hold thousands of folders
    for (const QString& url : urls) {
        const QString key = Paths::standardized(url);
        if (chosen.contains(key))
            continue;
        if (!force) {
            if (!m_enabled)
                continue;
            if (!m_onNetwork && !Volumes::isLocal(key))
                continue;
            const auto stamp = m_stamps.constFind(key);
            if (stamp != m_stamps.cend() && stamp->secsTo(now) < kFreshSeconds)
                continue;
        }
        chosen.insert(key);
        selected.append(key);
        if (key == m_computing)
            m_computingAgain = true;
    }
    if (selected.isEmpty())
        return;
    // The newest request goes first; a folder already waiting moves to the front.
    m_queue.removeIf([&](const QString& queued) { return chosen.contains(queued); });
    m_queue = selected + m_queue;
    m_pending.unite(chosen);
    Q_EMIT pendingChanged();
    if (m_computing.isEmpty())
        work();
}

void FolderSizes::invalidate(const QString& url)
{
    QString path = Paths::standardized(url);
    while (!path.isEmpty() && path != u"/") {
        m_stamps.remove(path);
        const QString up = Paths::parent(path);
        if (up == path)
            break;
        path = up;
    }
}

void FolderSizes::contentsChanged(const QStringList& folders)
{
    for (const QString& folder : folders)
        invalidate(folder);
    // A run of many moves asks once, naming every folder it changed.
    const bool due = !m_changed.isEmpty();
    for (const QString& folder : folders)
        m_changed.insert(Paths::standardized(folder));
    if (due || m_changed.isEmpty())
        return;
    QTimer::singleShot(0, this, [this] {
        const QStringList changed = m_changed.values();
        m_changed.clear();
        Q_EMIT staled(changed);
    });
}

void FolderSizes::itemMoved(const QString& from, const QString& to)
{
    contentsChanged({Paths::parent(Paths::standardized(from)), Paths::parent(Paths::standardized(to))});
}

void FolderSizes::setEnabled(bool enabled)
{
    m_enabled = enabled;
    Q_EMIT enabledChanged(enabled);
    m_defaults.setValue(kEnabledKey, enabled);
}

void FolderSizes::setOnNetwork(bool onNetwork)
{
    m_onNetwork = onNetwork;
    Q_EMIT onNetworkChanged(onNetwork);
    m_defaults.setValue(kNetworkKey, onNetwork);
}

QString FolderSizes::text(qint64 bytes)
{
    return ByteCount::format(bytes);
}

// Takes the next folder off the queue and walks it on a worker thread; the result
// comes back to the main thread, which then takes the next one. The switches are not
// looked at here: folders once queued are computed.
void FolderSizes::work()
{
    if (m_queue.isEmpty()) {
        m_computing.clear();
        return;
    }
    m_computing = m_queue.takeFirst();
    m_computingAgain = false;
    const QString url = m_computing;
    Background::run(
        this,
        [url] {
            lowerThreadPriority();
            return count(url);
        },
        [this, url](const Count& count) { handleComputed(url, count); }, walkPool());
}

void FolderSizes::handleComputed(const QString& url, const Count& count)
{
    m_sizes.insert(url, count.bytes);
    Q_EMIT sizesChanged();
    Q_EMIT sizeStored(url, count.bytes);
    m_stamps.insert(url, m_now());
    // A folder requested again while it was walked waits in the queue once more and
    // stays pending until that second walk ends.
    if (!std::exchange(m_computingAgain, false)) {
        m_pending.remove(url);
        Q_EMIT pendingChanged();
        Q_EMIT sharedFilesCounted(url, count.shared);
    }
    work();
}

qint64 FolderSizes::compute(const QString& url, const std::atomic<bool>* stop)
{
    return count(url, stop).bytes;
}

// A file with several names is counted once, as du counts it: each thread notes such
// files by device and inode in a table of its own, and the tables are merged after the
// walk (on a tree of backups whose files all have two names, this took half the time
// of one table the threads share under a lock). Files with one name, nearly all, are
// added up as before without a table. A file all of whose names the walk met cannot
// lie in a folder beside this one; the others are told to the caller, whose
// neighbouring folders may hold them too.
FolderSizes::Count FolderSizes::count(const QString& url, const std::atomic<bool>* stop)
{
    const QString root = Paths::standardized(url);
    TreeBounds bounds(root);
    if (!bounds.walkable())
        return {};

    struct Linked {
        qint64 bytes = 0;
        std::uint32_t links = 0; // names the file has
        std::uint32_t met = 0;   // names the walk met
    };
    // One counter per thread, each on its own cache line.
    struct alignas(64) Counter {
        qint64 bytes = 0;
        QHash<FolderWalker::FileId, Linked> linked;
    };
    FolderWalker::Options options;
    options.skipHidden = false;
    options.threads = FolderWalker::suggestedThreads();
    std::vector<Counter> counters(options.threads);
    FolderWalker::walk(root, options, [&](const FolderWalker::Entry& entry) {
        if (Shutdown::requested() || (stop && stop->load(std::memory_order_relaxed)))
            return FolderWalker::Step::stop;
        if (entry.isFile()) {
            if (const FolderWalker::Entry::Facts* facts = entry.facts(); facts && entry.isFile()) {
                Counter& counter = counters[entry.worker()];
                if (facts->links > 1) {
                    Linked& file = counter.linked[facts->id];
                    file.bytes = facts->size;
                    file.links = std::max(file.links, facts->links);
                    ++file.met;
                } else {
                    counter.bytes += facts->size;
                }
            }
            return FolderWalker::Step::next;
        }
        if (!entry.isFolder())
            return FolderWalker::Step::next;
        return bounds.mayEnter(entry) && entry.isFolder() ? FolderWalker::Step::next
                                                          : FolderWalker::Step::skipContents;
    });
    Count count;
    // The other tables go into the biggest.
    const auto biggest = std::max_element(counters.begin(), counters.end(), [](const Counter& a, const Counter& b) {
        return a.linked.size() < b.linked.size();
    });
    QHash<FolderWalker::FileId, Linked> linked = std::move(biggest->linked);
    for (const Counter& counter : counters) {
        count.bytes += counter.bytes;
        for (auto it = counter.linked.cbegin(); it != counter.linked.cend(); ++it) {
            Linked& file = linked[it.key()];
            file.bytes = it->bytes;
            file.links = std::max(file.links, it->links);
            file.met += it->met;
        }
    }
    for (auto it = linked.cbegin(); it != linked.cend(); ++it) {
        count.bytes += it->bytes;
        if (it->met < it->links)
            count.shared.append({it.key(), it->bytes});
    }
    return count;
}
