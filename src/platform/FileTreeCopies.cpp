// The removal of what a move copied, where its source stays (FileTree.h).
#include "platform/FileTree.h"

#include "platform/FileTreeParts.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace FileTree {

namespace {

constexpr unsigned kMask = Seen::kStatxMask;
constexpr int kLookFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

struct CopyRemoval {
    // The entries whose copies go, and every folder above them, as paths from the entry.
    QSet<QByteArray> named;
    QSet<QByteArray> above;
    bool allWent = true;

    // Removes the copy of the entry seen, called copyName in the folder copyDir, whose
    // source is called srcName in the folder srcDir. whole: all of it goes; otherwise
    // only what named holds below it.
    void remove(int copyDir, const char* copyName, int srcDir, const char* srcName, const Seen& seen,
                const QByteArray& path, bool whole)
    {
        if (!whole && !above.contains(path))
            return;
        // A source gone meanwhile leaves its copy as all there is of it; one changed
        // since it was seen is another than its copy, which stays too.
        struct statx source {};
        if (::statx(srcDir, srcName, kLookFlags, kMask, &source) != 0 || !Parts::isSeen(source, seen))
            return;
        if (!S_ISDIR(seen.type) && !seen.matches(source)) {
            allWent = false;
            return;
        }
        struct statx copy {};
        if (::statx(copyDir, copyName, kLookFlags, kMask, &copy) != 0) {
            if (errno != ENOENT)
                allWent = false;
            return;
        }
        if (!seen.copy || !Parts::isCopyMade(*seen.copy, copy, Parts::Since::touched)) {
            allWent = false;
            return;
        }
        if (!S_ISDIR(seen.type)) {
            if (::unlinkat(copyDir, copyName, 0) != 0 && errno != ENOENT)
                allWent = false;
            return;
        }
        const UniqueFd copyFd(::openat(copyDir, copyName, Parts::kFolderFlags));
        const UniqueFd srcFd(::openat(srcDir, srcName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        // Not the folder made (one put in its place, another volume mounted there).
        if (!copyFd || ::fstat(copyFd.get(), &opened) != 0 || opened.st_ino != seen.copy->inode
            || opened.st_dev != seen.copy->device) {
            allWent = false;
            return;
        }
        if (!srcFd)
            return;
        for (const Seen& child : seen.children) {
            const QByteArray childPath = Parts::below(path, child.name.constData());
            remove(copyFd.get(), child.name.constData(), srcFd.get(), child.name.constData(), child, childPath,
                   whole || named.contains(childPath));
        }
        // Empty now, it goes: its source folder is still there. One that keeps anything
        // (what was compared and moved, or something new) stays.
        if (::unlinkat(copyDir, copyName, AT_REMOVEDIR) != 0 && errno != ENOENT && errno != ENOTEMPTY
            && errno != EEXIST && whole)
            allWent = false;
    }
};

} // namespace

bool removeCopies(const QString& copy, const Seen& seen, const QByteArrayList& paths, const QString& source,
                  int sourceFolder)
{
    UniqueFd ownSourceFolder;
    if (sourceFolder < 0) {
        ownSourceFolder.reset(
            ::open(Paths::encode(Paths::parent(source)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!ownSourceFolder)
            return false; // the source cannot be looked at: its copy stays
        sourceFolder = ownSourceFolder.get();
    }
    CopyRemoval removal;
    for (const QByteArray& path : paths) {
        removal.named.insert(path);
        for (qsizetype slash = path.lastIndexOf('/'); slash > 0; slash = path.lastIndexOf('/', slash - 1))
            removal.above.insert(path.left(slash));
        removal.above.insert(QByteArray());
    }
    const UniqueFd copyFolder(
        ::open(Paths::encode(Paths::parent(copy)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!copyFolder)
        return errno == ENOENT;
    removal.remove(copyFolder.get(), Paths::encode(Paths::fileName(copy)).constData(), sourceFolder,
                   Paths::encode(Paths::fileName(source)).constData(), seen, {}, removal.named.contains(QByteArray()));
    return removal.allWent;
}

} // namespace FileTree
