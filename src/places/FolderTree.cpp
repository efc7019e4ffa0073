#include "places/FolderTree.h"

#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/StandardCompare.h"
#include "platform/UniqueFd.h"

#include <QCollator>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// The path components with "/" as the first one, as the tree compares them.
QStringList components(const QString& path)
{
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (path.startsWith(u'/'))
        parts.prepend(QStringLiteral("/"));
    return parts;
}

QString joined(const QStringList& parts, qsizetype count)
{
    QStringList head = parts.first(count);
    if (!head.isEmpty() && head.first() == u"/") {
        head.removeFirst();
        return Paths::standardized(u'/' + head.join(u'/'));
    }
    return Paths::standardized(head.join(u'/'));
}

bool isHiddenName(const char* name)
{
    return name[0] == '.';
}

// True for a real folder entry; a link counts by itself, so a link to a folder is not
// one. File systems that do not fill in the entry type are asked without following.
bool isFolderEntry(DIR* dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// True when the folder's link count says it holds no folder at all: on the file
// systems below a folder counts one link for its name, one for its own "." and one
// for each subfolder's "..", so two means none, and nothing need be read. Elsewhere
// the count means nothing (one on btrfs, whatever the server says on a share).
bool linkCountSaysNoFolders(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_nlink != 2)
        return false;
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0)
        return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

FolderTree::FolderTree(QObject* parent)
    : QObject(parent)
{
}

void FolderTree::setExpanded(const TreeKey& key, bool open)
{
    if (open)
        m_expanded.insert(key);
    else
        m_expanded.remove(key);
    Q_EMIT expandedChanged();
}

QList<TreeChild> FolderTree::children(const QString& url)
{
    const QString folder = Paths::standardized(url);
    if (const auto cached = m_cache.constFind(folder); cached != m_cache.constEnd())
        return *cached;
    // A hanging server or stick must not freeze the window, nor a big folder keep it
    // waiting.
    if (!Volumes::mayHang(folder)) {
        int budget = kReadAtOnce;
        if (std::optional<QList<TreeChild>> list = readWithin(folder, m_showHidden, &budget)) {
            m_cache.insert(folder, *list);
            return *list;
        }
    }
    startRead(folder);
    return {};
}

bool FolderTree::isLoading(const QString& url) const
{
    return m_pending.contains(Paths::standardized(url));
}

void FolderTree::startRead(const QString& folder)
{
    if (m_pending.contains(folder))
        return;
    const quint64 number = ++m_reads;
    m_pending.insert(folder, number);
    // A pool of its own: a read that hangs holds up other tree reads at worst, and
    // quitting does not wait for it.
    static QThreadPool& pool = Background::ownPool(4, Background::AtQuit::leave);
    Reader reader = m_reader ? m_reader : Reader(&FolderTree::read);
    const bool hidden = m_showHidden;
    Background::run(
        this, [reader = std::move(reader), folder, hidden] { return reader(folder, hidden); },
        [this, folder, number](QList<TreeChild> list) {
            if (m_pending.value(folder) != number)
                return; // invalidated meanwhile
            m_pending.remove(folder);
            m_cache.insert(folder, std::move(list));
            Q_EMIT childrenLoaded(folder);
        },
        pool);
}

QList<TreeChild> FolderTree::read(const QString& url, bool hidden)
{
    return readWithin(url, hidden, nullptr).value_or(QList<TreeChild>());
}

std::optional<QList<TreeChild>> FolderTree::readWithin(const QString& url, bool hidden, int* budget)
{
    const QString folder = Paths::standardized(url);
    struct Entry {
        QByteArray raw;
        QString name;
        QCollatorSortKey key;
    };
    std::vector<Entry> entries;
    const UniqueFd fd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return {};
    // Name order as everywhere in the program, one sort key per name; equal names keep
    // the directory's order.
    const QCollator collator = StandardCompare::collator();
    if (DIR* dir = ::fdopendir(::dup(fd.get()))) {
        while (const dirent* entry = ::readdir(dir)) {
            if (budget && --*budget < 0) {
                ::closedir(dir);
                return std::nullopt;
            }
            if (isDotOrDotDot(entry->d_name) || (!hidden && isHiddenName(entry->d_name)))
                continue;
            if (isFolderEntry(dir, entry)) {
                QString name = Paths::decode(entry->d_name);
                QCollatorSortKey key = collator.sortKey(name);
                entries.push_back({QByteArray(entry->d_name), std::move(name), std::move(key)});
            }
        }
        ::closedir(dir);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });

    // A child that may hang (on a server, a stick, a FUSE mount) is offered for opening
    // without a look inside: one read per listed folder, not one per child.
    QList<TreeChild> list;
    list.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries) {
        const QString child = Paths::appending(folder, entry.name);
        const bool more
            = Volumes::mayHang(child) ? true : hasSubfoldersAt(fd.get(), entry.raw, hidden, /*followLink=*/false, budget);
        if (budget && *budget < 0)
            return std::nullopt;
        list.append({child, more});
    }
    return list;
}

bool FolderTree::hasSubfolders(const QString& url, bool hidden)
{
    return hasSubfoldersAt(AT_FDCWD, Paths::encode(url), hidden, /*followLink=*/true);
}

bool FolderTree::hasSubfoldersAt(int parent, const QByteArray& name, bool hidden, bool followLink, int* budget)
{
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    // A folder of files only, however many, is known without reading its names.
    if (linkCountSaysNoFolders(fd)) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (budget && --*budget < 0)
            break;
        if (isDotOrDotDot(entry->d_name) || (!hidden && isHiddenName(entry->d_name)))
            continue;
        if (isFolderEntry(dir, entry)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void FolderTree::invalidate(const std::optional<QString>& url)
{
    if (url) {
        const QString folder = Paths::standardized(*url);
        for (const QString& gone : {folder, Paths::parent(folder)}) {
            m_cache.remove(gone);
            m_pending.remove(gone);
        }
    } else {
        m_cache.clear();
        m_pending.clear();
    }
    ++m_version;
    Q_EMIT versionChanged();
}

std::optional<SidebarItem> FolderTree::reveal(const QString& url, const QStringList& roots)
{
    const QString folder = Paths::standardized(url);
    const QStringList target = components(folder);

    std::optional<QString> best;
    qsizetype bestDepth = 0;
    for (const QString& root : roots) {
        const QStringList parts = components(Paths::standardized(root));
        if (parts.size() > target.size() || !std::equal(parts.begin(), parts.end(), target.begin()))
            continue;
        // The deepest root wins; of two equally deep ones the first stays.
        const qsizetype depth = components(root).size();
        if (!best || depth > bestDepth) {
            best = root;
            bestDepth = depth;
        }
    }
    if (!best)
        return std::nullopt;

    // The root's own node and every folder down to the folder's parent; each insertion
    // is announced on its own. Nodes open already are left alone: the views have
    // nothing to redo for them.
    for (qsizetype k = components(Paths::standardized(*best)).size(); k < target.size(); ++k) {
        const TreeKey key{*best, joined(target, k)};
        if (!m_expanded.contains(key))
            setExpanded(key, true);
    }
    return SidebarItem::tree(*best, folder);
}
