#include "agent/UsageFacts.h"

#include "platform/AccessTime.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Files that hold a folder's own settings, not the user's content: the desktop's
// ".directory", and the hidden view-settings file (".DS_Store") and icon file ("Icon"
// and a carriage return) that folders copied from other computers often bring along.
bool isFolderSettingsFile(const QByteArray& name)
{
    return name == ".DS_Store" || name == "Icon\r" || name == ".directory";
}

} // namespace

namespace UsageFacts {

std::optional<QDateTime> lastOpened(const QString& path)
{
    return AccessTime::lastRead(path).date;
}

ItemUsage usage(const QString& path)
{
    return usage(path, QDateTime::currentDateTimeUtc());
}

ItemUsage usage(const QString& path, const QDateTime& now)
{
    ItemUsage result;
    QDateTime newest = Clock::distantPast();
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME, &info)
        == 0) {
        result.isDir = (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
        if (info.stx_mask & STATX_MTIME)
            newest = FolderWalker::Entry::toDateTime(info.stx_mtime);
        if ((info.stx_mask & STATX_SIZE) && (info.stx_mask & STATX_TYPE) && S_ISREG(info.stx_mode))
            result.size = qint64(info.stx_size);
    }

    const AccessTime::LastRead read = AccessTime::lastRead(path);
    if (read.date && *read.date > newest)
        newest = *read.date;
    // Only where the system keeps read times can a missing read mean "never opened".
    result.neverOpened = read.known && !read.date;

    if (result.isDir) {
        const FolderSummary contents = folderInfo(path);
        result.size = contents.size;
        if (contents.newest > newest)
            newest = contents.newest;
    }
    if (newest != Clock::distantPast())
        result.days = newest.secsTo(now) / 86'400;
    return result;
}

FolderSummary folderInfo(const QString& folder)
{
    FolderSummary info;
    FolderWalker::Options options;
    options.skipHidden = false;
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder() && entry.nativeName().startsWith('.'))
            info.holdsHiddenFolder = true;
        if (entry.kind() != FolderWalker::Kind::file || isFolderSettingsFile(entry.nativeName()))
            return FolderWalker::Step::next;
        const FolderWalker::Entry::Facts* facts = entry.facts();
        // The listing may be stale; the facts say what the entry is now.
        if (!facts || !entry.isFile())
            return FolderWalker::Step::next;
        ++info.files;
        info.size += facts->size;
        const QDateTime modified = FolderWalker::Entry::toDateTime(facts->modified);
        if (modified > info.newest)
            info.newest = modified;
        return FolderWalker::Step::next;
    });
    return info;
}

} // namespace UsageFacts
