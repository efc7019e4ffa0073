#include "core/Volumes.h"

#include "platform/MountTable.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/VolumeName.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <climits>
#include <atomic>
#include <mutex>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry {
    QString path;
    bool local = true;
    bool mayHang = false;
};

// The lock guards only the list and the source file name; it is held to copy or
// swap them, never while reading the mount table or comparing paths.
std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}

QList<Entry>& entries()
{
    static QList<Entry> list;
    return list;
}

QString& sourceFile()
{
    static QString file = QString::fromLatin1(MountTable::systemFile);
    return file;
}

QList<Entry> snapshot()
{
    std::lock_guard guard(lock());
    return entries(); // implicitly shared: a reference count, no copy of the data
}

std::atomic<bool> watching{false};

// Starts following mount changes once an application object exists. The notifier
// must live on the main thread, so a call from a worker hands the start over.
void followMountChanges()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watching.exchange(true))
        return;
    auto start = [] {
        if (MountWatcher* watcher = MountWatcher::shared())
            QObject::connect(watcher, &MountWatcher::mountsChanged, watcher, [] { Volumes::refresh(); });
        else
            watching = false;
    };
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
}

} // namespace

namespace {

// The cache, filled first when empty.
QList<Entry> cached()
{
    QList<Entry> list = snapshot();
    if (list.isEmpty()) {
        Volumes::refresh();
        list = snapshot();
    }
    return list;
}

// The innermost mount point that holds the path, from the cache; nothing when none
// does.
std::optional<Entry> innermost(const QString& url)
{
    const QList<Entry> list = cached();
    const QString path = Paths::standardized(url);
    // The first match is the innermost mount point; "/Volumes/NAS2/x" is not inside "/Volumes/NAS".
    for (const Entry& entry : std::as_const(list)) {
        if (Paths::isInside(path, entry.path, /*orSame=*/true))
            return entry;
    }
    return std::nullopt;
}

} // namespace

void Volumes::refresh()
{
    QString file;
    {
        std::lock_guard guard(lock());
        file = sourceFile();
    }
    const QList<MountTable::Mount> mounts = MountTable::read(file);
    QList<Entry> list;
    list.reserve(mounts.size());
    // An automount point once mounted is decided by the mount over it, as the later
    // mount on the same point.
    for (const MountTable::Mount& mount : mounts)
        list.append({mount.path, !mount.network, MountTable::mayHang(mount)});
    // Longest mount point first, so the innermost mount that holds a path is met
    // first. A mount point mounted over again hides the earlier mount: the kernel
    // lists the later one after it, so among equal paths the later one comes first.
    // Sort key: length (descending), then the position where the path first appears
    // (ties of different paths keep the kernel's order), then the position itself,
    // later first.
    QHash<QString, qsizetype> firstSeen;
    QList<std::tuple<qsizetype, qsizetype, qsizetype>> order;
    order.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const qsizetype first = firstSeen.value(list.at(i).path, i);
        firstSeen.insert(list.at(i).path, first);
        order.append({-list.at(i).path.size(), first, -i});
    }
    std::sort(order.begin(), order.end());
    QList<Entry> sorted;
    sorted.reserve(list.size());
    for (const auto& key : std::as_const(order))
        sorted.append(list.at(-std::get<2>(key)));
    {
        std::lock_guard guard(lock());
        entries().swap(sorted);
    }
    followMountChanges();
}

bool Volumes::isLocal(const QString& url)
{
    const std::optional<Entry> entry = innermost(url);
    return !entry || entry->local;
}

namespace {

// The mount point of the volume that may hang or crawl holding the path as written.
std::optional<QString> mountThatMayHangAsWritten(const QString& url)
{
    std::optional<Entry> entry = innermost(url);
    if (!entry || !entry->mayHang)
        return std::nullopt;
    return std::move(entry->path);
}

} // namespace

bool Volumes::mayHangAsWritten(const QString& url)
{
    return mountThatMayHangAsWritten(url).has_value();
}

QStringList Volumes::mountsThatMayHangIn(const QString& folder)
{
    const QString place = Paths::standardized(folder);
    QStringList names;
    QSet<QString> met;
    // Of a mount point mounted over again, the mount met first is the one that counts.
    for (const Entry& entry : cached()) {
        if (entry.path == place || Paths::parent(entry.path) != place || met.contains(entry.path))
            continue;
        met.insert(entry.path);
        if (entry.mayHang)
            names.append(Paths::fileName(entry.path));
    }
    return names;
}

bool Volumes::mayHang(const QString& url)
{
    return mountThatMayHang(url).has_value();
}

std::optional<QString> Volumes::mountThatMayHang(const QString& url)
{
    // The path as written first: what it names is on such a volume whatever the links
    // on the way. Then the way is walked one name at a time from the root. The part
    // walked so far is a real path (no links) on a local volume; the next name is looked
    // at (lstat) only when the cache says the path it makes is on a local volume too: a
    // mount point of a share is itself asked of the share. ".." is taken where it
    // stands: after a link it leads up from the link's target.
    if (std::optional<QString> asWritten = mountThatMayHangAsWritten(url); asWritten || !url.startsWith(u'/'))
        return asWritten;
    QStringList rest = url.split(u'/', Qt::SkipEmptyParts);
    std::reverse(rest.begin(), rest.end()); // the next name last
    QString walked = QStringLiteral("/");
    int links = 0;
    while (!rest.isEmpty()) {
        const QString name = rest.takeLast();
        if (name == u".")
            continue;
        if (name == u"..") {
            walked = Paths::parent(walked);
            continue;
        }
        const QString next = Paths::appending(walked, name);
        if (std::optional<QString> mount = mountThatMayHangAsWritten(next))
            return mount;
        struct stat info {};
        if (::lstat(Paths::encode(next).constData(), &info) != 0)
            return std::nullopt; // nothing there: what follows is a name only
        if (!S_ISLNK(info.st_mode)) {
            walked = next;
            continue;
        }
        if (++links > 40) // a loop, as the kernel counts
            return std::nullopt;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(Paths::encode(next).constData(), target.data(), size_t(target.size()));
        if (length <= 0)
            return std::nullopt;
        target.truncate(length);
        const QString to = Paths::decode(target);
        if (to.startsWith(u'/'))
            walked = QStringLiteral("/");
        QStringList parts = to.split(u'/', Qt::SkipEmptyParts);
        for (auto part = parts.crbegin(); part != parts.crend(); ++part)
            rest.append(*part);
    }
    return mountThatMayHangAsWritten(walked);
}

namespace {

// Removable volumes each have a mount point of their own below these.
const QStringList& removablePlaces()
{
    static const QStringList places = {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
    return places;
}

} // namespace

QString Volumes::gvfsFolder()
{
    return VolumeName::gvfsFolder();
}

QStringList Volumes::volumePlaces()
{
    QStringList places = removablePlaces();
    if (const QString gvfs = gvfsFolder(); !gvfs.isEmpty())
        places.append(gvfs);
    return places;
}

bool Volumes::isReachable(const QString& url)
{
    const QString path = Paths::standardized(url);
    QList<Entry> list = snapshot();
    if (list.isEmpty()) {
        refresh();
        list = snapshot();
    }
    QString holder = QStringLiteral("/");
    for (const Entry& entry : std::as_const(list)) {
        if (Paths::isInside(path, entry.path, /*orSame=*/true)) {
            holder = entry.path;
            break;
        }
    }
    for (const QString& place : removablePlaces()) {
        if (Paths::isInside(path, place))
            return Paths::isInside(holder, place);
    }
    const QString gvfs = gvfsFolder();
    if (!gvfs.isEmpty() && Paths::isInside(path, gvfs))
        return Paths::isInside(holder, gvfs, /*orSame=*/true);
    return true;
}

void Volumes::setMountTableFile(const QString& file)
{
    std::lock_guard guard(lock());
    sourceFile() = file.isEmpty() ? QString::fromLatin1(MountTable::systemFile) : file;
    entries().clear();
}

QString Volumes::mountTableFile()
{
    std::lock_guard guard(lock());
    return sourceFile();
}
