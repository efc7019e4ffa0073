#pragma once

// What the two halves of FileTree (FileTree.cpp: whole trees; FileTreeSeen.cpp: what
// was seen of them) share. Not for use outside them.
#include "platform/Expected.h"
#include "platform/FileTree.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

namespace FileTree::Parts {

// The names in the folder dirFd ("." and ".." left out); error receives the errno of a
// failed read (0 otherwise) when given.
QByteArrayList namesErrno(int dirFd, int* error);

// renameNoReplace() in errno values.
int renameErrno(int fromDir, const char* fromName, int toDir, const char* toName);

inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The entry statx described is the one seen, whatever became of its facts: the same
// kind, device and inode, and birth time where both have one.
bool isSeen(const struct statx& info, const Seen& seen);

// The copy statx described is still the one made: the same identity and, for anything
// but a folder (whose times move as entries come and go), the same size and
// modification time. Untouched also asks for the same status change time: a copy
// written to, tagged or given another mode since has another one.
enum class Since { written, touched };
bool isCopyMade(const Seen::Copy& made, const struct statx& info, Since since = Since::written);

// The path of the entry name in the folder at parentPath, both counted from the item
// a removal began with ("Projekt/Sicherung").
inline QByteArray below(const QByteArray& parentPath, const char* name)
{
    return parentPath.isEmpty() ? QByteArray(name) : parentPath + '/' + name;
}

// The file system a removal keeps to: that of the folder holding the item removed. A
// folder on another one (a volume mounted inside, a bind mount) is neither entered
// nor removed, and the first one met is named in the removal's error. The mount
// points below the folder are known from the kernel's mount table before any entry is
// looked at, so that such a folder is not even statted: a share that stopped
// answering would hold the removal there for good.
class Boundary final {
public:
    // folderFd: the folder the removed item lies in.
    explicit Boundary(int folderFd);

    // True when the entry name in the folder at parentPath (both from the removal's
    // folder) is a mount point the table names; it is noted then, as holds() notes
    // one, and must be neither looked at nor entered.
    bool stopsAt(const QByteArray& parentPath, const char* name);
    // The same without noting it.
    bool isMountPoint(const QByteArray& path) const;

    // True when the folder open at fd lies on the removal's file system; otherwise
    // the folder, at path, is noted, and false.
    bool holds(int fd, const QByteArray& path);

    // The outcome of a removal whose first failure is the errno first (0: none): the
    // mounted volume met, when there was one, whatever else failed.
    Expected<void> outcome(int first) const;

private:
    quint64 m_mount = 0;
    QByteArray m_mountedAt;
    // The mount points below the folder, as paths from it.
    QSet<QByteArray> m_mountPoints;
};

// The record of a file that removeSeen() takes aside to compare it, in a folder of
// the program's own: its path under the private name, its own name and what it was
// (device, inode, size, modification time). Written before the file gets its private
// name and locked while a removal holds it, so that a later run tells a file a killed
// removal left aside from one of the user's that only looks like one, and never puts
// back one that a removal still compares (putBackTakenAside()).
class AsideRecord final {
public:
    // The folder the records go to, made where missing; empty when it cannot be had.
    static QString folder();
    // Writes the record of the file open at fd, which is about to go from own to
    // aside in the folder dirFd, into record in the folder records (folder()); 0, or
    // the errno when it cannot be written (the file must not be taken aside then).
    static int write(const QString& records, int dirFd, const QByteArray& own, const QByteArray& aside, int fd,
                     std::optional<AsideRecord>& record);

    AsideRecord(AsideRecord&&) noexcept = default;
    AsideRecord& operator=(AsideRecord&&) noexcept = default;
    // The lock ends; a record not dropped stays for the next run, as after a kill.
    ~AsideRecord() = default;

    // The file has its own name back, or is gone: the record goes.
    void drop();

private:
    AsideRecord(UniqueFd fd, QByteArray path);

    UniqueFd m_fd;
    QByteArray m_path;
};

} // namespace FileTree::Parts
