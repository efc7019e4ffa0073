#pragma once

#include "platform/Expected.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The freedesktop Trash, read and written the way other desktop programs expect: the
// home Trash ($XDG_DATA_HOME/Trash) for items on its volume, and on other volumes the
// shared ".Trash/$uid" (only when ".Trash" is a real folder with the sticky bit) or
// the own ".Trash-$uid" (a real folder owned by the user) in the volume's top folder.
// Each trashed item lies in "files" with a ".trashinfo" in "info" holding its original
// path and the deletion date. No link is ever followed inside a Trash: a Trash folder
// that is a link, or fails its checks, is left alone entirely.
namespace Trash {

// Where a trashed item went.
struct Location {
    QString filesPath; // the item itself, inside the Trash's "files" folder
    QString infoPath;  // its ".trashinfo" in the Trash's "info" folder
};

// One item in a Trash.
struct Entry {
    QString filesPath;
    QString infoPath;
    QString originalPath;   // absolute path the item came from
    QDateTime deletionDate; // local time; invalid when the record has none
};

// One item of a Trash's "files" folder as a listing saw it: its path and its identity
// then. Emptying deletes the item only while that very item is still at its place,
// never one that took its name afterwards (put back, or deleted elsewhere, and another
// of the same name trashed). Device and inode alone cannot tell: a file system hands a
// freed inode number to the next new file at once (ext4 does). So the identity holds
// what a new file cannot share with the old one: its birth time where the file system
// keeps one, else the deletion date its record gave (the record is written anew for
// each item trashed).
struct Item {
    QString filesPath;
    quint64 device = 0;
    quint64 inode = 0;
    std::optional<qint64> born; // birth time in nanoseconds since the epoch, where kept
    QByteArray deleted;         // else the record's DeletionDate as written; empty without one
};

struct EmptyResult {
    int removed = 0;      // items deleted for good
    QStringList failures; // "name: German description", one per item that stayed
    bool stopped = false; // ended early on request; the items left keep their records

    bool ok() const { return failures.isEmpty(); }
};

// The home Trash folder ($XDG_DATA_HOME/Trash); it may not exist yet.
QString homeTrash();

// Where a folder lies towards the user's Trash folders: the home Trash, and a volume's
// ".Trash-$uid" or ".Trash/$uid".
enum class Place {
    outside, // an ordinary folder
    trash,   // a Trash folder itself, the parent of its "files" and "info"
    inside,  // "files", "info" or any folder in them: what it holds is trashed
};

// The folder is looked at as written, with its links resolved, and by device and
// inode, so that a home reached through a link or under another mount of the same
// folder still finds its Trash.
Place placeOf(const QString& folder);
// The same by the path as written alone: nothing is looked up on the disk, so it may
// be asked on the window's thread of a folder on a volume that may not answer.
Place placeByPath(const QString& folder);

// False for a Trash folder and a folder inside one, however reached: nothing new is
// put there but through the Trash itself, since an item without its ".trashinfo" is
// one no desktop can put back. Transfers, new items and renames check it.
bool receivesNewItems(const QString& folder);
// The refusal's text.
QString writesNothingMessage();

// True when moving or renaming the item would take one of the user's Trash folders
// along: the item is a Trash folder, lies directly in one ("files", "info"), or is a
// folder that holds the home Trash, however reached. A link to any of them is none of
// them: moving the link leaves the Trash where it is.
bool takesTrashAlong(const QString& path);
// The refusal's text for such an item.
QString staysInPlaceMessage();

// The one check of a copy or move of source to destination (its new path, replacing
// what is there when replace) against the Trash: nothing goes into a Trash folder, and
// a move or a replacement takes no Trash's own folders along (takesTrashAlong). The
// pane's transfers and the engine's command line go through it alike.
Expected<void> allowsTransfer(const QString& source, const QString& destination, bool move, bool replace);

// True when the item lies inside one of the user's Trash folders, however deep: the
// home Trash, or a volume's ".Trash-$uid" or ".Trash/$uid". Such an item is already
// trashed. The Trash folders themselves and their "files" and "info" are not inside.
bool isInside(const QString& path);
// True when what the folder holds is inside a Trash: placeOf() is Place::inside.
bool holdsTrashedItems(const QString& folder);

// Moves the item (a link is moved as a link) into the Trash of its volume, creating
// that Trash when needed. Fails without changing anything when no Trash can take it:
// on a read-only volume, a volume whose Trash fails the checks and cannot be made,
// for the Trash itself, or for an item already inside a Trash. A folder that holds the
// mount point of another volume, or is one, stays too (EBUSY, the message names the
// mount point): in the Trash that volume's files would be deleted with it when the
// Trash is emptied. Told by the mount table alone; nothing below the folder is read.
Expected<Location> moveToTrash(const QString& path);

// Makes the home Trash with its "files" and "info" where it is missing, as the first
// item put there would: a Trash nothing was put into yet is an empty one.
Expected<void> makeHome();

// Removes the records of items that have left the "files" folder of one of the user's
// Trash folders (moved elsewhere), as restore() does. An item is passed over while
// anything is still at its place, or when it was no item directly in such a "files"
// folder.
void forgetLeft(const QStringList& filesPaths);

// Puts a trashed item back: moves filesPath (a path inside a "files" folder as
// moveToTrash reported it) to the path to, never over an existing item, and removes
// its ".trashinfo". Fails with EEXIST when to is taken, EXDEV when to lies on
// another volume, EINVAL when filesPath is not inside a Trash.
Expected<void> restore(const QString& filesPath, const QString& to);

// The top folders of the mounted volumes whose Trashes list, count, empty and the
// Trash view look at: every mount that holds user files (not the kernel's own file
// systems), passed through the volume filter, read from the mount table alone. A
// network share's and a FUSE mount's are among them: such a volume may stop
// answering, and whoever looks into its Trash then waits; the Trash view reads each of
// those on its own, never where anything else waits for it.
QStringList volumeTopDirs();

// Limits volumeTopDirs() to mount points the filter accepts. Test programs keep the
// machine's real volumes out of reach with it; nothing else needs it.
void setVolumeFilter(std::function<bool(const QString& mountPoint)> filter);

// The Trash folders that pass the checks: the home Trash first, then those of the
// given volume top folders (each folder once, however often it is mounted).
QStringList folders(const QStringList& topDirs);

// Every item in the home Trash and the volumes' Trashes that has its ".trashinfo".
QList<Entry> list(const QStringList& topDirs);
QList<Entry> list();

// The "files" folders of the volumes' Trashes of the given top folders that pass the
// checks, without the home Trash's: where the Trash view finds what other volumes'
// Trashes hold.
QStringList volumeFilesFolders(const QStringList& topDirs);

// The item at path (in a Trash's "files" folder) as it is now, a link not followed,
// with its record's date where the file system keeps no birth time; nothing when it
// is gone.
std::optional<Item> identify(const QString& filesPath);
// The same for many items, in their order, those gone left out; each folder is opened
// once.
QList<Item> identify(const QStringList& filesPaths);

// How many items emptying would delete (everything in the Trashes' "files" folders).
int count(const QStringList& topDirs);
int count();

// Asked between items: true ends the emptying early.
using StopCheck = std::function<bool()>;

// Deletes everything in the home Trash and the volumes' Trashes for good, without
// following links, and leaves every Trash that fails the checks untouched. Meant for
// a worker: it ends between two items once the program quits (Shutdown) or stop says
// so, and every item not yet deleted stays listed with its record.
EmptyResult empty(const QStringList& topDirs, const StopCheck& stop = {});
EmptyResult empty();

// Deletes for good these items of the Trash folders that pass the checks (the home
// Trash and those of volumeTopDirs()), each with its record, and nothing else: what
// emptying deletes is what the Trash view showed. An item is passed over when what
// lies at its place now is not the item listed (gone, or another item under its name
// since), or when it lies directly in no such Trash's "files" folder. Records left
// without their item go too once they are a day old: the desktop's tools write an
// item's record before they move the item in. Only the volumes that hold the items
// are looked at. Ends early like empty().
EmptyResult emptyItems(const QList<Item>& items, const StopCheck& stop = {});

} // namespace Trash
