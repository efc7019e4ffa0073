/*
 * Adds up bytes, files and folders for the properties sheet and reads the facts of a single item.
 * Each given path is looked at by itself; a folder is then walked by several threads, whose
 * separate tallies are summed once the walk has ended. A set stop flag ends the path loop and the
 * walk alike, and what was counted so far is returned.
 */
#include "features/ItemCount.h"

#include "core/FileItem.h"
#include "core/TreeBounds.h"
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

namespace {

bool stopped(const std::atomic<bool>* stop)
{
    // Relaxed order is enough: the flag only asks for an end and no other data is read on the
    // strength of it.
    return Shutdown::requested() || (stop && stop->load(std::memory_order_relaxed));
}

// Adds the contents of one folder to count.
void addFolder(const QString& folder, ItemCount& count, const std::atomic<bool>* stop)
{
    TreeBounds bounds(folder);
    if (!bounds.walkable())
        return;
    // One tally per thread, each on its own cache line.
    struct alignas(64) Tally {
        ItemCount count;
    };
    FolderWalker::Options options;
    options.skipHidden = false;
    options.threads = FolderWalker::suggestedThreads();
    // Sized before the walk and not changed during it, so the threads write without a lock. This
    // needs every worker number to be below options.threads.
    std::vector<Tally> tallies(options.threads);
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (stopped(stop))
            return FolderWalker::Step::stop;
        ItemCount& mine = tallies[entry.worker()].count;
        if (entry.isFolder()) {
            // Counted before the bounds are asked, so a folder that may not be entered still
            // counts as one folder, without its contents.
            ++mine.folders;
            return bounds.mayEnter(entry) ? FolderWalker::Step::next : FolderWalker::Step::skipContents;
        }
        ++mine.files;
        if (const FolderWalker::Entry::Facts* facts = entry.facts())
            mine.bytes += facts->size;
        return FolderWalker::Step::next;
    });
    for (const Tally& tally : tallies) {
        count.bytes += tally.count.bytes;
        count.files += tally.count.files;
        count.folders += tally.count.folders;
    }
}

} // namespace

ItemCount ItemCount::of(const QStringList& paths, const std::atomic<bool>* stop)
{
    ItemCount count;
    for (const QString& url : paths) {
        if (stopped(stop))
            break;
        const QString path = Paths::standardized(url);
        struct stat info {};
        // lstat looks at a link itself, so a given link to a folder is one file with the link's
        // own size.
        const bool read = ::lstat(Paths::encode(path).constData(), &info) == 0;
        if (read && S_ISDIR(info.st_mode)) {
            addFolder(path, count, stop);
            continue;
        }
        // Unreadable: a file without a size.
        ++count.files;
        if (read)
            count.bytes += info.st_size;
    }
    return count;
}

ItemDetails ItemDetails::read(const QString& path)
{
    ItemDetails facts;
    const std::optional<FileItem> item = FileItem::read(path);
    if (!item)
        return facts;
    facts.isFolder = item->isFolder;
    facts.kind = item->kind;
    facts.modified = item->modified;
    struct statx info {};
    // Creation time needs statx, as plain stat has none. DONT_SYNC accepts cached attributes,
    // which can spare a request to a network file system. If the call fails, only the creation
    // date stays empty.
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                STATX_BTIME | STATX_MTIME, &info)
        == 0)
        facts.created = FolderWalker::Entry::toDateTime(FileTree::creationTime(info));
    return facts;
}
