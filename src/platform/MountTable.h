#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kernel's table of mounted file systems, read from /proc/self/mountinfo.
// Each line gives the mount point (with blanks, tabs, line feeds and backslashes
// written as octal escapes such as "\040"), the file-system type and the source.
// Network file systems are told apart by their type.
namespace MountTable {

struct Mount {
    QString path;   // the mount point, standardized ("/" for the root)
    QString type;   // "ext4", "nfs4", "fuse.sshfs", …
    QString source; // "/dev/sda1", "//server/share", "user@host:/", …
    bool network = false;
    quint64 id = 0; // the kernel's mount id, as statx reports it (STATX_MNT_ID)
    // The options of this mount point ("rw", "noatime", "relatime", "nosuid" …).
    QStringList options;
};

inline constexpr const char* systemFile = "/proc/self/mountinfo";

// The mounts in the order the kernel lists them (the order they were mounted).
// An unreadable file gives an empty list.
QList<Mount> read(const QString& file = QString::fromLatin1(systemFile));

// The mounts of the system's table as it stands now, in the kernel's order. The table
// is read again only once the kernel marks it changed (a mount or an unmount since the
// last read), so that a removal may ask before every item it removes, from any thread;
// no file system is asked anything.
QList<Mount> now();

// The mount that holds path (as the kernel names it, or as written) in the table now:
// the one on the innermost mount point above path or at it, the last mounted where
// several share that place. Nothing when no mount point lies above path.
std::optional<Mount> innermost(const QString& path);

// The mount points strictly inside folder (a path as the kernel names it, links
// resolved, such as FileTree::openedPath() gives), as the table holds them now, each
// once, in the kernel's order.
QStringList mountPointsInside(const QString& folder);

// Parses the text of a mountinfo file; malformed lines are skipped.
QList<Mount> parse(const QByteArray& text);

// Decodes the octal escapes of one mountinfo field ("\040" is a blank).
QByteArray unescape(const QByteArray& field);

// True for file systems whose data lives on another machine: NFS, SMB/CIFS, SSHFS,
// WebDAV, 9P, AFS, Ceph, GlusterFS, the desktop's gvfs mounts and the like.
bool isNetworkType(const QString& type);

// True when reads on the mount may hang or crawl: a network file system, a FUSE mount,
// a removable volume (mounted below "/media" or "/run/media"), or an automount point
// (autofs), whose first read waits while the automounter mounts what lies behind it.
bool mayHang(const Mount& mount);

// True for the kernel's own file systems that never hold user files: proc, sysfs,
// cgroup, devpts, debugfs, autofs and the like.
bool isVirtualType(const QString& type);

} // namespace MountTable
