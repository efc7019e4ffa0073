#include "places/FolderTree.h"

#include "core/Volumes.h"
#include "platform/Paths.h"
#include "platform/StandardCompare.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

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

    QStringList names;
    if (DIR* dir = ::opendir(Paths::encode(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (isDotOrDotDot(entry->d_name) || (!m_showHidden && isHiddenName(entry->d_name)))
                continue;
            if (isFolderEntry(dir, entry))
                names.append(Paths::decode(entry->d_name));
        }
        ::closedir(dir);
    }
    // Name order as everywhere in the program; equal names keep the directory's order.
    const QCollator collator = StandardCompare::collator();
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    QList<TreeChild> list;
    list.reserve(names.size());
    for (const QString& name : std::as_const(names)) {
        const QString child = Paths::appending(folder, name);
        // A folder on a server is offered for opening without a look inside: one read
        // per listed folder, not one per child.
        const bool more = Volumes::isLocal(child) ? hasSubfolders(child, m_showHidden) : true;
        list.append({child, more});
    }
    m_cache.insert(folder, list);
    return list;
}

bool FolderTree::hasSubfolders(const QString& url, bool hidden)
{
    DIR* dir = ::opendir(Paths::encode(url).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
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
        m_cache.remove(folder);
        m_cache.remove(Paths::parent(folder));
    } else {
        m_cache.clear();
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
    // is announced on its own.
    for (qsizetype k = components(Paths::standardized(*best)).size(); k < target.size(); ++k)
        setExpanded({*best, joined(target, k)}, true);
    return SidebarItem::tree(*best, folder);
}
