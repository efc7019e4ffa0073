#pragma once

#include "platform/Expected.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

// Whole-tree file operations that never follow a symbolic link and never overwrite.
// They work relative to open folder descriptors where they can, so a link planted
// while they run is removed or refused, never followed. A failure carries the errno
// value and its German text.
namespace FileTree {

// Moves an entry without ever replacing one that exists (renameat2 with
// RENAME_NOREPLACE). A file system that does not know the flag gets a plain rename
// after an existence check. EXDEV when the two places lie on different mounts.
Expected<void> renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);
Expected<void> renameNoReplace(const QString& from, const QString& to);

// True when anything is at path, a dangling link included (the last name is not
// followed).
bool exists(const QString& path);

// The type of what is at path (S_IFDIR, S_IFREG, S_IFLNK …), the last name not
// followed and no automount started; 0 when nothing can be read. A relative path is
// looked up in the folder folderFd.
mode_t typeAt(int folderFd, const char* path);
mode_t typeAt(const QByteArray& nativePath);

// When a file was made, as far as its user can tell: the earlier of its birth and its
// modification. Linux gives a copied, downloaded or unpacked file a new birth time but
// keeps its modification time, so the birth alone would date a photo of June to the
// day it was copied. Where the file system keeps no birth time, the modification.
// Every creation date the program shows or files by is read here.
struct statx_timestamp creationTime(const std::optional<struct statx_timestamp>& birth,
                                    const struct statx_timestamp& modified);
// The same from a statx buffer read with STATX_MTIME and STATX_BTIME.
struct statx_timestamp creationTime(const struct statx& info);
// The same for the entry at path; none when it cannot be examined. The last name is
// not followed.
std::optional<QDateTime> creationTime(const QString& path);

// The date as a file time for utimensat and futimens: whole seconds rounded down, so
// that a date before 1970 keeps its milliseconds (nanoseconds are never negative).
struct timespec fileTime(const QDateTime& date);

// True when path is a folder or a link to one.
bool isFolder(const QString& path);

// Whether a path that is itself a symbolic link names the link or what it leads to.
// Links in the folders above are followed either way.
enum class LastLink { follow, keep };

// True when both paths name the same file or folder by device and inode: one reached
// through a link in its folders, another mount of it (a bind mount), another hard link.
// False when either cannot be looked at. Both are looked at on the disk.
bool sameItem(const QString& a, const QString& b, LastLink last);

// The path with every link and "." or ".." resolved (realpath); empty when any part
// of it is missing or it leads into a loop of links.
QString resolved(const QString& path);

// The place the path leads to as the kernel looks it up, name by name from the root (a
// relative path from the current folder): a link among the folders is followed where it
// stands, its target read from the folder that holds it, and ".." goes to the folder
// above the one reached, never above the text before it. What is not there (yet) is
// added as written, a ".." after it taking it back, as the folders made for it will
// be. The last name is a link's own place with LastLink::keep, where it leads with
// LastLink::follow. "/" stays "/"; empty for a loop of links.
QString resolvedItem(const QString& path, LastLink last = LastLink::keep);

// The path of the folder or file open at fd, as the kernel names it now (links
// resolved); empty when it cannot be told.
QString openedPath(int fd);

// A time statx gave, in nanoseconds since the epoch.
qint64 nanoseconds(const struct statx_timestamp& time);

// Where the link at path points, made absolute against the link's folder; nothing
// when path is no link.
std::optional<QString> linkTarget(const QString& path);

// Creates the folder and every missing folder above it (like mkdir -p); a folder
// that exists already, or a link to one, counts as done. ENOTDIR when a file stands
// in the way.
Expected<void> makePath(const QString& path);

// The names in the folder dirFd ("." and ".." left out), read to the end before the
// caller changes anything in it. A read error fails the whole list.
Expected<QByteArrayList> names(int dirFd);

enum class Removal {
    keepPermissions, // like rm -r: a folder without write permission stops the removal
    makeWritable,    // own folders without write permission are opened up first (our own
                     // temporary copies, a Trash the user asked to empty)
};

// Deletes the entry name in the folder dirFd and, for a folder, everything in it.
// Links are removed, not followed. A removal keeps to the file system of the folder
// dirFd: a folder below that lies on another (a volume mounted inside, a bind mount)
// is neither entered nor removed, nor the folders that hold it, and the error (EXDEV)
// names the first such folder met (holdsMountMessage()). Goes on after a failing
// entry and returns that error or else the first one.
Expected<void> removeAt(int dirFd, const char* name, Removal mode = Removal::keepPermissions);

// The same for a path; the folders above the entry are resolved as usual.
Expected<void> remove(const QString& path, Removal mode = Removal::keepPermissions);

// The German text of a removal that stopped at a folder holding another file system;
// folder is its path from the item removed, the item's name first ("Projekt/Sicherung").
QString holdsMountMessage(const QString& folder);

// What was seen of an entry and, for a folder, of the entries in it: enough to tell
// later whether the entry is still the one seen. An entry is known by its identity
// (device and inode) and, where the file system keeps one, its birth time, so that one
// made anew under a freed inode number is another, and by its mode and owner. Anything
// but a folder is also known by its size, link count, modification time and status
// change time: every write, change of mode, owner or extended attribute moves the
// status change time, even when the modification time is put back; reading moves none
// of them. A folder's own times move as entries come and go; its entries tell, and its
// extended attributes where they were recorded. A copy fills it in as it goes
// (CopyTree), so that a move removes only what it copied.
struct Seen {
    QByteArray name; // in its folder
    mode_t type = 0; // the S_IFMT bits
    mode_t permissions = 0; // the 07777 bits
    uid_t owner = 0;
    gid_t group = 0;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0; // -1: changed while it was read, never matches
    qint64 links = 0; // the link count
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0; // status change time, nanoseconds since the epoch
    qint64 born = 0; // birth time, nanoseconds since the epoch; 0 when not kept
    qint64 seenAt = 0; // when it was seen, nanoseconds since the epoch
    // The extended attributes (attributes()), when they were recorded: a folder's,
    // and a file's where no time tells a change of them (changeMayHideInItsSecond(),
    // changeTimeTellsNothing()).
    std::optional<QByteArray> xattrs;
    // What a copy made of the entry, as it left it: a move removes the entry only
    // while its copy is still this one.
    struct Copy {
        mode_t type = 0;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        qint64 modified = 0;
        qint64 changed = 0; // status change time, nanoseconds since the epoch
    };
    std::optional<Copy> copy;
    std::vector<Seen> children; // a folder's entries as far as they were seen

    // What statx must be asked for so that of() and matches() have their facts.
    static constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_NLINK
        | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

    // The facts of one entry as statx gave them (asked for kStatxMask at least),
    // without children, seen now.
    static Seen of(const QByteArray& name, const struct statx& info);
    // True when info describes the entry seen: the same kind, device, inode, mode,
    // owner and birth time (when both sides have one), and for anything but a folder
    // the same size, link count, modification time and status change time.
    bool matches(const struct statx& info) const;
    // True when the status change time cannot tell a change made in the second it
    // was seen: a file system that stamps whole seconds (or two, as FAT does).
    bool changeMayHideInItsSecond() const;
    // The facts of a copy as statx gave them (asked for kStatxMask at least).
    static Copy copyOf(const struct statx& info);
};

// True when the file system of the open fd keeps no status change time of its own,
// so that a change whose modification time was put back moves no time at all: FAT
// and exFAT, whose change time follows the modification time, and FUSE file systems
// (exfat-fuse, sshfs, ntfs-3g …), which may report either. Decided by the type statfs
// tells; one that cannot be asked counts as such.
bool changeTimeTellsNothing(int fd);

// The extended attributes of the open file or folder fd, names and values, in one
// text that is equal for equal sets; empty when it has none or they cannot be read.
QByteArray attributes(int fd);

// What is at path and below it now, links not followed; the error when the item
// itself cannot be examined. A folder that cannot be listed is seen without entries.
Expected<Seen> see(const QString& path);

// True when the item at path is still what seen describes, and nothing was added,
// removed or changed below it.
bool unchangedSince(const QString& path, const Seen& seen);

enum class Left {
    nothing,
    changed, // something new or changed stayed, with the folders that hold it
    stopped, // nothing changed, but the removal was stopped before it compared
             // everything: what it did not compare stayed (Remains::notCompared)
};

// Where removeSeen() found or left what it did not remove under the names seen.
struct Remains {
    // The entry itself was no longer under path's name but found in its folder by what
    // was seen of it (its identity), under this name: it was renamed meanwhile.
    QString renamedTo;
    // Files taken aside to be compared (asideName()) that stay under their private name
    // because a file saved meanwhile took their own: paths from the entry's folder.
    QStringList keptAside;
    // The removal was stopped before it compared everything: what it did not compare
    // stays, under its own name. Paths from the entry: "" for the entry itself,
    // "Urlaub/Strand.jpg" for a file in it.
    QByteArrayList notCompared;
    // Files of the entry the removal removed.
    int removedFiles = 0;
};

// What a removal that compares is asked and told while it runs (removeSeen()).
struct Comparing {
    // Asked before each file is compared and while it is: once it says so (the move
    // cancelled, the program quitting), the file being compared gets its own name back
    // at once and no further file is compared.
    std::function<bool()> stop;
    // Told of each file as it is compared: its name, and the bytes of it compared so
    // far (0 as it begins); once it is done, whatever came of it, with done true.
    std::function<void(const QByteArray& name, qint64 bytes, bool done)> progress;
};

// Removes what seen describes and nothing else, entry by entry, links not followed:
// an entry that is no longer the one seen stays, and so does anything new in a
// folder; a folder goes only once it is empty, and stays when its mode, owner or
// recorded extended attributes changed. An entry that is gone already counts as
// removed; one renamed in its folder meanwhile is found there by its identity (device,
// inode and birth time) and removed as seen (remains, when given, tells its name). A
// removal keeps to the file system of the entry's folder, as removeAt() does. Goes on
// after a failing entry and returns the first error (a folder without write permission
// stops as with remove(), unless mode is makeWritable: then an own folder seen
// unchanged is opened up, and given its mode back should anything stay in it);
// otherwise whether anything stayed.
//
// With copy, the path of the copy that seen's copy records describe (a move's), an
// entry goes only while its copy is still the one made; a file whose status change
// time cannot tell a change (changeMayHideInItsSecond(), changeTimeTellsNothing())
// goes only while it holds the bytes of its copy and the extended attributes recorded
// of it. Such a file is compared under a private name in its folder (asideName()),
// taken aside first: a file saved to its name or renamed over it meanwhile is another
// file and stays. The file taken aside goes only when nothing of it moved while it was
// compared; otherwise it gets its name back, and should a file saved meanwhile hold
// that name, it stays beside it under its private name (remains' keptAside). comparing
// is asked whether to stop and told how far each comparison has come; stopped, the
// file being compared gets its own name back at once and no further file is compared:
// what was not stays, under its own name (remains' notCompared). Each file taken
// aside is entered in a record of the program's own first, held while it is aside:
// killed meanwhile, the process leaves the file under its private name, visible, and
// putBackTakenAside() finds it by that record and gives it its name back later.
// Without copy the times decide.
//
// folderFd, when given, is a descriptor of the folder the entry was seen in, held open
// since: the entry is looked for there (under path's last name), wherever the folder
// was moved or renamed meanwhile, not in the folder path names now.
Expected<Left> removeSeen(const QString& path, const Seen& seen, Removal mode = Removal::keepPermissions,
                          const QString& copy = {}, int folderFd = -1, Remains* remains = nullptr,
                          const Comparing& comparing = {});

// Removes of the copy at copy, which seen's copy records describe (a move's whose
// source at source stays), the copies of the entries at paths (from the entry: "" for
// all of it, "Urlaub/Strand.jpg" for a file in it), each only while its source is still
// there as seen (the same identity, and for anything but a folder the same facts) and
// it is still the copy made: the same identity, and for anything but a folder the same
// size, modification and status change time. A folder goes once it is empty, and so
// does each folder above those paths that the removal leaves empty. Links are not
// followed, and no other file system is entered. sourceFolder, when given, is a
// descriptor of the folder the source was seen in: the source is looked for there,
// under source's last name. True when every copy named went or is gone already, or
// its source is; false when any stays (its source or itself changed since, or it
// could not be removed).
bool removeCopies(const QString& copy, const Seen& seen, const QByteArrayList& paths, const QString& source,
                  int sourceFolder = -1);

// The private name under which removeSeen() compares the file called name: its base
// name, " (verschieben ", 8 upper-case hex digits, ")" and its extension, as in
// "Brief (verschieben 3F2A91C0).txt" (the base name shortened where the whole would be
// too long for the file system).
QString asideName(const QString& name);

// Gives the files that a removal killed while it compared them left under a private
// name (asideName()) their own names back, as far as the records removeSeen() wrote
// of them tell: those in the folders that hold the items, and those anywhere inside
// the items that are folders. A file goes back only while no removal still holds its
// record, it is still the file recorded (nothing of it changed since) and its own name
// is free; an item itself stays as it is. A file of the user's whose name only looks
// like a private one has no record and keeps its name. Records of files that are gone
// or changed are dropped. The count put back.
int putBackTakenAside(const QStringList& items);

// For tests: called on the thread that removes, with the name in its folder, each time
// removeSeen() has taken a file aside to compare it (with the private name) and
// before it compares it, and each time it has removed a file (without). Returns the
// previous observer; an empty one watches nothing.
enum class RemovalStep { takenAside, unlinked };
using RemovalObserver = std::function<void(RemovalStep step, const QByteArray& name, const QByteArray& aside)>;
RemovalObserver setRemovalObserver(RemovalObserver observer);

} // namespace FileTree
