#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The process-wide cache of mount points that tells local from network volumes.
// It holds one entry per mounted file system (longest mount point first) and may be
// asked from any thread; while it holds entries, answering touches no file system.
// It is filled on first use, rebuilt by refresh(), and, once an application object
// exists, rebuilt by itself whenever something is mounted or unmounted.
class Volumes final {
public:
    Volumes() = delete;

    // Rebuilds the cache from the mount table.
    static void refresh();

    // True when the path lies on a local volume or under no known mount point; false
    // when the innermost mount point that holds it is a network file system. The path
    // is standardized first ("..", "." and trailing slashes); links are not resolved.
    static bool isLocal(const QString& url);

    // The folders where removable volumes and the desktop's network shares are
    // mounted: "/media", "/run/media", "/mnt" and the gvfs folder of the user's
    // runtime folder ($XDG_RUNTIME_DIR/gvfs).
    static QStringList volumePlaces();
    // This user's own gvfs folder, where the desktop's network shares get local paths:
    // "gvfs" in the runtime folder ($XDG_RUNTIME_DIR), else in the cache folder, as
    // GLib places it. Other sessions' gvfs folders (another user's, another desktop
    // session's) hold none of this user's shares.
    static QString gvfsFolder();

    // False when the path lies inside one of the volume places while no volume is
    // mounted there to hold it: what is written there lands on the disk that holds the
    // place itself, not on the volume the user meant. True for every other path.
    static bool isReachable(const QString& url);

    // True when the item at the path lies on a volume whose reads may hang or crawl: a
    // network file system, a FUSE mount, a removable volume (one mounted under
    // "/media" or "/run/media") or an automount point not mounted yet (autofs),
    // however it is reached. Links on the way are followed
    // (also a link the path ends in) without asking such a volume anything: a part of
    // the way is looked at only after the cache tells it lies on a local volume, so
    // the window's thread may ask this of any path. Such items are read off the main
    // thread.
    static bool mayHang(const QString& url);
    // The mount point of that volume, found the same way; nothing for an item that
    // lies on no such volume.
    static std::optional<QString> mountThatMayHang(const QString& url);
    // The same by the path as written: links are not followed, and nothing but the
    // cache is asked.
    static bool mayHangAsWritten(const QString& url);
    // The names of the entries of the folder (a path without links) where such a volume
    // is mounted: reading one asks that volume what its top is. From the cache only.
    static QStringList mountsThatMayHangIn(const QString& folder);

    // Reads the mount table from another file from now on (tests use fixture files)
    // and empties the cache; an empty text restores /proc/self/mountinfo.
    static void setMountTableFile(const QString& file);
    // The file the mount table is read from.
    static QString mountTableFile();
};
