#include "platform/Trash.h"

#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "platform/VolumeId.h"
#include "platform/VolumeName.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

namespace Trash {

namespace {

const QByteArray kInfoSuffix = QByteArrayLiteral(".trashinfo");
// Room kept for " (n)" when a name must be numbered to be unique in the Trash.
constexpr int kNumberRoom = 8;
constexpr qint64 kInfoMaxSize = 64 * 1024;
// How many numbered names are tried for one item before giving up.
constexpr int kNameAttempts = 10000;

// One Trash folder that passed its checks, held open so nothing swapped in below
// its path afterwards can redirect what is done in it.
struct Folder {
    UniqueFd fd;
    QString path;
    QString topDir; // the volume's top folder, the base of relative original paths
    bool home = false;
};

QByteArray uidName()
{
    return QByteArray::number(::geteuid());
}

bool isOwnedFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// A folder inside dirFd that must be a real folder, never a link; made when create
// is set and it is missing.
UniqueFd openSub(int dirFd, const char* name, bool create, int* error)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(dirFd, name, flags));
    if (!fd && errno == ENOENT && create) {
        if (::mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return {};
        }
        fd.reset(::openat(dirFd, name, flags));
    }
    if (!fd)
        *error = errno;
    return fd;
}

std::optional<Folder> openHome(bool create, int* error)
{
    const QString path = homeTrash();
    const QByteArray encoded = Paths::encode(path);
    if (create) {
        (void)FileTree::makePath(Paths::parent(path));
        ::mkdir(encoded.constData(), 0700);
    }
    // The home Trash is reached as the user set it up, a link included; inside it
    // nothing is followed.
    UniqueFd fd(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        *error = errno;
        return std::nullopt;
    }
    if (!isOwnedFolder(fd.get())) {
        *error = EPERM;
        return std::nullopt;
    }
    return Folder{std::move(fd), path, {}, true};
}

// "$topdir/.Trash/$uid": only when ".Trash" is a real folder (not a link) with the
// sticky bit, and "$uid" a real folder of the user.
std::optional<Folder> openShared(int topFd, const QString& topDir, bool create, int* error)
{
    UniqueFd shared(::openat(topFd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!shared) {
        *error = errno;
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(shared.get(), &info) != 0 || !S_ISDIR(info.st_mode) || !(info.st_mode & S_ISVTX)) {
        *error = EPERM;
        return std::nullopt;
    }
    UniqueFd own = openSub(shared.get(), uidName().constData(), create, error);
    if (!own)
        return std::nullopt;
    if (!isOwnedFolder(own.get())) {
        *error = EPERM;
        return std::nullopt;
    }
    const QString path = Paths::appending(topDir, QStringLiteral(".Trash/") + QString::fromLatin1(uidName()));
    return Folder{std::move(own), path, topDir, false};
}

// "$topdir/.Trash-$uid": a real folder (not a link) owned by the user.
std::optional<Folder> openOwn(int topFd, const QString& topDir, bool create, int* error)
{
    const QByteArray name = ".Trash-" + uidName();
    UniqueFd own = openSub(topFd, name.constData(), create, error);
    if (!own)
        return std::nullopt;
    if (!isOwnedFolder(own.get())) {
        *error = EPERM;
        return std::nullopt;
    }
    return Folder{std::move(own), Paths::appending(topDir, QString::fromLatin1(name)), topDir, false};
}

UniqueFd openTop(const QString& topDir, int* error)
{
    UniqueFd fd(::open(Paths::encode(topDir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        *error = errno;
    return fd;
}

// The Trash folders that pass the checks, each once: home first, then the volumes'.
std::vector<Folder> openAll(const QStringList& topDirs)
{
    std::vector<Folder> folders;
    QSet<QPair<dev_t, ino_t>> seen;
    const auto add = [&](std::optional<Folder> folder) {
        struct stat info {};
        if (!folder || ::fstat(folder->fd.get(), &info) != 0)
            return;
        if (seen.contains({info.st_dev, info.st_ino}))
            return;
        seen.insert({info.st_dev, info.st_ino});
        folders.push_back(std::move(*folder));
    };
    int error = 0;
    add(openHome(false, &error));
    for (const QString& topDir : topDirs) {
        const UniqueFd top = openTop(topDir, &error);
        if (!top)
            continue;
        add(openShared(top.get(), topDir, false, &error));
        add(openOwn(top.get(), topDir, false, &error));
    }
    return folders;
}

QByteArray infoText(const QByteArray& pathValue)
{
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    return "[Trash Info]\nPath=" + pathValue.toPercentEncoding("/") + "\nDeletionDate=" + date.toLatin1() + '\n';
}

Error failure(int error, QString message = {})
{
    return message.isEmpty() ? Error::system(error) : Error{error, std::move(message)};
}

// Moves the entry name of parentFd (whose absolute path is original) into the Trash
// folder: first a ".trashinfo" under a free name is made (O_EXCL reserves the name),
// then the item takes the same name in "files" without replacing anything there.
// refusal, when given, makes the text of a failure to use the Trash's own folders.
Expected<Location> putInto(const Folder& trash, int parentFd, const QByteArray& name, const QString& original,
                           const std::function<QString()>& refusal = {})
{
    // Neither the Trash, nor a folder holding it, nor its own "files" and "info".
    const QString trashReal = FileTree::resolved(trash.path);
    if (!trashReal.isEmpty()
        && (Paths::isInside(trashReal, original, true) || Paths::parent(original) == trashReal))
        return failure(EINVAL, QStringLiteral("Der Papierkorb kann nicht in sich selbst gelegt werden."));
    int error = 0;
    const UniqueFd files = openSub(trash.fd.get(), "files", true, &error);
    const UniqueFd info = files ? openSub(trash.fd.get(), "info", true, &error) : UniqueFd();
    if (!files || !info)
        return failure(error, refusal ? refusal() : QString());

    // The home Trash records absolute paths, a volume's Trash paths relative to its top.
    QByteArray pathValue = Paths::encode(original);
    if (!trash.home)
        pathValue = Paths::encode(Paths::below(original, trash.topDir));
    const QByteArray content = infoText(pathValue);
    const QString itemName = Paths::decode(name);
    const QString fitted = Paths::fitName(itemName, Paths::kNameMax - int(kInfoSuffix.size()) - kNumberRoom);

    for (int n = 1; n <= kNameAttempts; ++n) {
        const QString candidate = n == 1 ? fitted : Paths::numbered(fitted, n);
        const QByteArray trashName = Paths::encode(candidate);
        const QByteArray infoName = trashName + kInfoSuffix;
        UniqueFd infoFd(::openat(info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600));
        if (!infoFd) {
            if (errno == EEXIST)
                continue;
            return failure(errno);
        }
        error = FileWrite::all(infoFd.get(), content).errorCode();
        const int closeError = infoFd.close();
        if (!error)
            error = closeError;
        if (!error)
            error = FileTree::renameNoReplace(parentFd, name.constData(), files.get(), trashName.constData()).errorCode();
        if (!error) {
            Location location;
            location.filesPath = Paths::appending(trash.path, QStringLiteral("files/") + candidate);
            location.infoPath = Paths::appending(trash.path, QStringLiteral("info/") + Paths::decode(infoName));
            return location;
        }
        ::unlinkat(info.get(), infoName.constData(), 0);
        // A leftover item without its record holds the name in "files": try the next.
        if (error != EEXIST)
            return failure(error);
    }
    return failure(EEXIST);
}

// The values of one record (".trashinfo") as written.
struct Record {
    QByteArray path;
    QByteArray date;
};

std::optional<Record> readRecord(int infoFd, const QByteArray& infoName)
{
    // Regular files only, never waiting: a pipe named like a record would hold the listing.
    UniqueFd fd(FileRead::openRegularAt(infoFd, infoName.constData(), FileRead::Links::refuse));
    if (!fd)
        return std::nullopt;
    const Expected<QByteArray> text = FileRead::all(fd, kInfoMaxSize);
    if (!text)
        return std::nullopt;
    const QList<QByteArray> lines = text->split('\n');
    qsizetype first = 0;
    while (first < lines.size() && lines.at(first).trimmed().isEmpty())
        ++first;
    if (first == lines.size() || lines.at(first).trimmed() != "[Trash Info]")
        return std::nullopt;
    Record record;
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('['))
            break;
        if (line.startsWith("Path="))
            record.path = line.mid(5);
        else if (line.startsWith("DeletionDate="))
            record.date = line.mid(13);
    }
    return record;
}

// The deletion date the record of the item name in "files" gives; empty without one.
QByteArray recordDate(int infoFd, const QByteArray& name)
{
    if (infoFd < 0)
        return {};
    const std::optional<Record> record = readRecord(infoFd, name + kInfoSuffix);
    return record ? record->date : QByteArray();
}

// What emptying compares of an item: it as it is now at name in the "files" folder
// filesFd, its record read from infoFd where the file system keeps no birth time.
std::optional<Item> identifyAt(int filesFd, int infoFd, const QByteArray& name)
{
    struct statx info {};
    if (::statx(filesFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO | STATX_BTIME, &info) != 0)
        return std::nullopt;
    Item item;
    item.device = quint64(makedev(info.stx_dev_major, info.stx_dev_minor));
    item.inode = quint64(info.stx_ino);
    if (info.stx_mask & STATX_BTIME)
        item.born = FileTree::nanoseconds(info.stx_btime);
    else
        item.deleted = recordDate(infoFd, name);
    return item;
}

std::optional<Entry> readEntry(const Folder& trash, int infoFd, int filesFd, const QByteArray& infoName)
{
    if (!infoName.endsWith(kInfoSuffix) || infoName.size() == kInfoSuffix.size())
        return std::nullopt;
    const QByteArray stem = infoName.chopped(kInfoSuffix.size());
    struct stat item {};
    if (::fstatat(filesFd, stem.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    const std::optional<Record> record = readRecord(infoFd, infoName);
    if (!record || record->path.isEmpty())
        return std::nullopt;
    const QByteArray& pathValue = record->path;
    const QByteArray& dateValue = record->date;
    QString original = Paths::decode(QByteArray::fromPercentEncoding(pathValue));
    if (!original.startsWith(u'/')) {
        const QString base = trash.home ? VolumeId::topDir(trash.path) : trash.topDir;
        original = Paths::appending(base.isEmpty() ? QStringLiteral("/") : base, original);
    }
    Entry entry;
    entry.filesPath = Paths::appending(trash.path, QStringLiteral("files/") + Paths::decode(stem));
    entry.infoPath = Paths::appending(trash.path, QStringLiteral("info/") + Paths::decode(infoName));
    entry.originalPath = Paths::standardized(original);
    entry.deletionDate = QDateTime::fromString(QString::fromLatin1(dateValue), Qt::ISODate);
    return entry;
}

// Where the folder lies by its path alone, nothing looked up: towards the home Trash
// at homeTrashPath, and towards the volumes' Trashes of this user by their names.
Place placeByName(const QString& folder, const QString& homeTrashPath)
{
    if (folder == homeTrashPath)
        return Place::trash;
    if (Paths::isInside(folder, homeTrashPath))
        return Place::inside;
    const QString uid = QString::fromLatin1(uidName());
    const QString own = QStringLiteral(".Trash-") + uid;
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    const qsizetype last = parts.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        if (parts.at(i) == own)
            return i == last ? Place::trash : Place::inside;
        if (parts.at(i) == u".Trash" && i < last && parts.at(i + 1) == uid)
            return i + 1 == last ? Place::trash : Place::inside;
    }
    return Place::outside;
}

// Where the folder (a path without links) lies towards the home Trash by device and
// inode: the same folder may be reached under another path, a bind mount of the home.
Place placeByIdentity(const QString& realFolder, const QString& home)
{
    struct stat trash {};
    // The home Trash is reached as the user set it up, a link included.
    if (::stat(Paths::encode(home).constData(), &trash) != 0 || !S_ISDIR(trash.st_mode))
        return Place::outside;
    bool itself = true;
    for (QString path = realFolder;; path = Paths::parent(path)) {
        struct stat info {};
        if (::stat(Paths::encode(path).constData(), &info) == 0 && info.st_dev == trash.st_dev
            && info.st_ino == trash.st_ino)
            return itself ? Place::trash : Place::inside;
        if (path == u"/" || path.isEmpty())
            return Place::outside;
        itself = false;
    }
}

// Why an item of folder (a path without links; none: the top folder itself) stays where
// it is when the Trash on the volume with this top folder cannot take it, named by the
// volume as the sidebar names it (an item may be trashed on a worker).
QString refusalOn(QString top, const QString& folder)
{
    if (top.isEmpty())
        top = QStringLiteral("/");
    const QString name = VolumeName::ofFolder(folder.isEmpty() ? top : folder, top);
    return QStringLiteral("Der Papierkorb auf „") + name
        + QStringLiteral("“ kann das Original nicht aufnehmen – nichts verschoben.");
}

// The home Trash, or the nearest folder above it that exists while the Trash itself
// does not: where the home Trash's volume is read.
QString homeTrashAnchor()
{
    QString path = homeTrash();
    while (!FileTree::exists(path) && path != u"/" && !path.isEmpty())
        path = Paths::parent(path);
    return path;
}

std::optional<quint64> homeTrashVolume()
{
    // A link that leads nowhere still lies on a volume.
    const QString anchor = homeTrashAnchor();
    const std::optional<quint64> reached = VolumeId::of(anchor, true);
    return reached ? reached : VolumeId::of(anchor, false);
}

// Why an item on the home Trash's volume stays where it is: it goes to no other Trash.
QString homeTrashRefusal()
{
    const QString anchor = homeTrashAnchor();
    return refusalOn(VolumeId::topDir(FileTree::isFolder(anchor) ? anchor : Paths::parent(anchor)), {});
}

// Where another volume is mounted in the folder at realPath (a path without links, not
// "/"), or on it: the mount point's path below the folder ("" for the folder itself),
// the first the mount table lists. Only the mount table is asked.
std::optional<QString> mountPointIn(const QString& realPath)
{
    for (const QString& point : MountTable::mountPointsInside(Paths::parent(realPath))) {
        if (Paths::isInside(point, realPath, true))
            return Paths::below(point, realPath);
    }
    return std::nullopt;
}

std::function<bool(const QString&)>& volumeFilter()
{
    static std::function<bool(const QString&)> filter;
    return filter;
}

QMutex& volumeFilterLock()
{
    static QMutex lock;
    return lock;
}

// An item emptying was asked to delete: its name in "files" and its identity as listed
// (none when the whole Trash goes).
struct Asked {
    QByteArray name;
    std::optional<Item> listed;
};

// True when what is at the item's place now is the item listed: the same device and
// inode, and the same birth time, or where the file system keeps none, the same
// record's date. A new file may have the freed inode number of a deleted one, never
// its birth; and a new record was written for it.
bool stillListed(const Item& listed, const std::optional<Item>& now)
{
    if (!now || now->device != listed.device || now->inode != listed.inode)
        return false;
    if (listed.born || now->born)
        return listed.born == now->born;
    return listed.deleted == now->deleted;
}

// True when the record was written at least a day ago. Until then an item may still be
// on its way in: the desktop's tools write the record first and move the item after it.
bool recordIsOld(int infoFd, const QByteArray& name)
{
    constexpr qint64 kOrphanAgeSecs = 24 * 60 * 60;
    struct stat record {};
    if (::fstatat(infoFd, name.constData(), &record, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return qint64(record.st_mtime) + kOrphanAgeSecs <= qint64(::time(nullptr));
}

// Deletes items of one Trash's "files" folder for good with their records: those asked
// about while each is still the item listed (one gone meanwhile or replaced by another
// of its name is passed over), or all of them. Records left without their item go once
// they are old, and the cache of folder sizes, which describes items now gone.
void emptyFolder(const Folder& trash, const std::optional<QList<Asked>>& only, const StopCheck& stop,
                 EmptyResult& result)
{
    const auto stopRequested = [&] { return Shutdown::requested() || (stop && stop()); };
    int error = 0;
    const UniqueFd files = openSub(trash.fd.get(), "files", false, &error);
    const UniqueFd info = openSub(trash.fd.get(), "info", false, &error);
    // An item that is itself the mount point of another volume is not even looked at:
    // a share that stopped answering would hold the emptying there for good. Its record
    // stays, so it is still listed. (Volumes mounted deeper inside an item are the
    // removal's to pass over.)
    QSet<QString> mounted;
    if (files) {
        const QString filesPath = FileTree::openedPath(files.get());
        for (const QString& point : MountTable::mountPointsInside(filesPath)) {
            if (Paths::parent(point) == filesPath)
                mounted.insert(Paths::fileName(point));
        }
        QList<Asked> all;
        if (!only) {
            for (QByteArray& name : FileTree::names(files.get()).valueOr({}))
                all.append(Asked{std::move(name), std::nullopt});
        }
        for (const Asked& asked : only ? *only : all) {
            // Quitting must not wait for the rest of a large Trash; what is left
            // keeps its record and is listed as before.
            if (stopRequested()) {
                result.stopped = true;
                break;
            }
            const char* name = asked.name.constData();
            // Put back or emptied elsewhere since it was listed, or another item took
            // its name meanwhile, perhaps its inode number too: nobody asked about
            // what lies there now. A mount point is left to the removal, which refuses
            // it without a look.
            if (asked.listed && !mounted.contains(Paths::decode(asked.name))
                && !stillListed(*asked.listed, identifyAt(files.get(), info.get(), asked.name)))
                continue;
            // The Trash's own items, deleted for good as the user asked: folders
            // without write permission are opened up rather than left behind.
            const Expected<void> removed = FileTree::removeAt(files.get(), name, FileTree::Removal::makeWritable);
            if (!removed && only && removed.errorCode() == ENOENT)
                continue;
            if (!removed) {
                // The removal's own text: it names the folder a volume is mounted on.
                result.failures.append(Paths::decode(asked.name) + u": " + removed.errorText());
                continue; // its record stays, so it is still listed
            }
            ++result.removed;
            // Only the record of the item deleted: while it was there, no other
            // program could take its name for a record of its own.
            if (info)
                ::unlinkat(info.get(), QByteArray(asked.name + kInfoSuffix).constData(), 0);
        }
    }
    if (info && !result.stopped) {
        // Records whose item is gone are of no use any more, once no item can still
        // be on its way to them.
        for (const QByteArray& name : FileTree::names(info.get()).valueOr({})) {
            if (!name.endsWith(kInfoSuffix))
                continue;
            struct stat item {};
            const QByteArray stem = name.chopped(kInfoSuffix.size());
            if (mounted.contains(Paths::decode(stem))
                || (files && ::fstatat(files.get(), stem.constData(), &item, AT_SYMLINK_NOFOLLOW) == 0))
                continue;
            if (recordIsOld(info.get(), name))
                ::unlinkat(info.get(), name.constData(), 0);
        }
    }
    ::unlinkat(trash.fd.get(), "directorysizes", 0);
}

} // namespace

QString homeTrash()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return Paths::appending(Paths::standardized(data), QStringLiteral("Trash"));
}

bool isInside(const QString& path)
{
    const QString standard = Paths::standardized(path);
    if (!standard.startsWith(u'/') || standard == u"/")
        return false;
    return holdsTrashedItems(Paths::parent(standard));
}

Place placeOf(const QString& folder)
{
    const QString standard = Paths::standardized(folder);
    const QString home = homeTrash();
    if (const Place place = placeByName(standard, home); place != Place::outside)
        return place;
    const QString real = FileTree::resolved(standard);
    if (real.isEmpty())
        return Place::outside;
    if (real != standard) {
        if (const Place place = placeByName(real, home); place != Place::outside)
            return place;
    }
    return placeByIdentity(real, home);
}

Place placeByPath(const QString& folder)
{
    return placeByName(Paths::standardized(folder), homeTrash());
}

bool holdsTrashedItems(const QString& folder)
{
    return placeOf(folder) == Place::inside;
}

bool receivesNewItems(const QString& folder)
{
    // Neither what a Trash holds nor a Trash folder itself: anything new there would
    // lie beside the Trash's own folders, listed by no Trash view and kept by emptying.
    return placeOf(folder) == Place::outside;
}

QString writesNothingMessage()
{
    return QStringLiteral("Im Papierkorb kann nichts Neues angelegt werden.");
}

bool takesTrashAlong(const QString& path)
{
    const QString standard = Paths::standardized(path);
    if (!standard.startsWith(u'/'))
        return false;
    struct stat item {};
    // Only a folder can be or hold a Trash; a link is moved as a link.
    if (::lstat(Paths::encode(standard).constData(), &item) != 0 || !S_ISDIR(item.st_mode))
        return false;
    if (standard == u"/")
        return true;
    // A Trash folder itself, or what lies directly in one: "files", "info" and the rest.
    if (placeOf(standard) == Place::trash || placeOf(Paths::parent(standard)) == Place::trash)
        return true;
    // A folder above the home Trash, however either is reached: by device and inode
    // from the Trash upwards.
    const QString home = FileTree::resolved(homeTrash());
    if (home.isEmpty())
        return false;
    for (QString above = Paths::parent(home);; above = Paths::parent(above)) {
        struct stat info {};
        if (::stat(Paths::encode(above).constData(), &info) == 0 && info.st_dev == item.st_dev
            && info.st_ino == item.st_ino)
            return true;
        if (above == u"/" || above.isEmpty())
            return false;
    }
}

QString staysInPlaceMessage()
{
    return QStringLiteral("Der Papierkorb braucht diesen Ordner an seinem Platz.");
}

Expected<void> allowsTransfer(const QString& source, const QString& destination, bool move, bool replace)
{
    if (!receivesNewItems(Paths::parent(Paths::standardized(destination))))
        return Error{EPERM, writesNothingMessage()};
    if ((move && takesTrashAlong(source)) || (replace && takesTrashAlong(destination)))
        return Error{EPERM, staysInPlaceMessage()};
    return {};
}

Expected<Location> moveToTrash(const QString& path)
{
    const QString standard = Paths::standardized(path);
    const QString name = Paths::fileName(standard);
    if (!standard.startsWith(u'/') || name.isEmpty() || name == u"..")
        return failure(EINVAL);
    // The folder holding the item is resolved, the item itself is not: a link goes
    // to the Trash as a link.
    const QString parent = FileTree::resolved(Paths::parent(standard));
    if (parent.isEmpty())
        return failure(errno);
    // Trashed again, it would take a new name beside its own record and leave that
    // record without its item.
    if (holdsTrashedItems(Paths::parent(standard)))
        return failure(EINVAL, QStringLiteral("„") + name + QStringLiteral("“ liegt schon im Papierkorb."));
    const QByteArray encodedName = Paths::encode(name);
    const UniqueFd parentFd(::open(Paths::encode(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd)
        return failure(errno);
    struct stat item {};
    if (::fstatat(parentFd.get(), encodedName.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(errno);
    const QString original = Paths::appending(parent, name);
    if (S_ISDIR(item.st_mode)) {
        // Emptying the Trash would delete what that volume holds along with the folder.
        if (const std::optional<QString> mounted = mountPointIn(original)) {
            const QString where = mounted->isEmpty() ? name : name + u'/' + *mounted;
            return failure(EBUSY, QStringLiteral("„") + Paths::display(name)
                                      + QStringLiteral("“ kann nicht in den Papierkorb gelegt werden: In „")
                                      + Paths::display(where) + QStringLiteral("“ ist ein anderer Datenträger eingehängt."));
        }
    }
    const auto volume = VolumeId::of(parent, true);

    int error = 0;
    // Items on the home Trash's volume go there or nowhere: a Trash made at the top of
    // that volume instead would be one that nobody looks into.
    if (volume && volume == homeTrashVolume()) {
        const auto home = openHome(true, &error);
        if (!home)
            return failure(error ? error : EPERM, homeTrashRefusal());
        Expected<Location> result = putInto(*home, parentFd.get(), encodedName, original, &homeTrashRefusal);
        if (result.errorCode() != EXDEV)
            return result;
    }
    // Another volume: its shared Trash when that passes the checks, else the user's own.
    const QString topDir = VolumeId::topDir(parent);
    const UniqueFd top = topDir.isEmpty() ? UniqueFd() : openTop(topDir, &error);
    if (!top)
        return failure(error ? error : ENOENT);
    const auto refusal = [&topDir, &parent] { return refusalOn(topDir, parent); };
    Expected<Location> last = failure(EPERM);
    if (const auto shared = openShared(top.get(), topDir, true, &error)) {
        last = putInto(*shared, parentFd.get(), encodedName, original, refusal);
        if (last.ok())
            return last;
    }
    if (const auto own = openOwn(top.get(), topDir, true, &error))
        return putInto(*own, parentFd.get(), encodedName, original, refusal);
    if (last.errorCode() != EPERM)
        return last;
    // No Trash on the volume can take it; a read-only volume is named as such.
    return failure(error ? error : EPERM, error == EROFS ? QString() : refusal());
}

Expected<void> makeHome()
{
    int error = 0;
    const auto home = openHome(true, &error);
    if (!home)
        return Error::system(error ? error : EPERM);
    const UniqueFd files = openSub(home->fd.get(), "files", true, &error);
    const UniqueFd info = files ? openSub(home->fd.get(), "info", true, &error) : UniqueFd();
    if (!files || !info)
        return Error::system(error);
    return {};
}

void forgetLeft(const QStringList& filesPaths)
{
    // Items mostly share their folder: each folder is looked at once.
    QHash<QString, QList<QByteArray>> names;
    for (const QString& path : filesPaths) {
        const QString item = Paths::standardized(path);
        if (!Paths::fileName(item).isEmpty())
            names[Paths::parent(item)].append(Paths::encode(Paths::fileName(item)));
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString filesFolder = FileTree::resolved(it.key());
        if (Paths::fileName(filesFolder) != u"files" || placeOf(Paths::parent(filesFolder)) != Place::trash)
            continue;
        const UniqueFd trash(
            ::open(Paths::encode(Paths::parent(filesFolder)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        int error = 0;
        const UniqueFd files = trash ? openSub(trash.get(), "files", false, &error) : UniqueFd();
        const UniqueFd info = files ? openSub(trash.get(), "info", false, &error) : UniqueFd();
        if (!info)
            continue;
        for (const QByteArray& name : it.value()) {
            struct stat left {};
            if (::fstatat(files.get(), name.constData(), &left, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
                continue;
            ::unlinkat(info.get(), QByteArray(name + kInfoSuffix).constData(), 0);
        }
    }
}

Expected<void> restore(const QString& filesPath, const QString& to)
{
    const QString item = Paths::standardized(filesPath);
    const QString filesFolder = Paths::parent(item);
    const QString target = Paths::standardized(to);
    if (Paths::fileName(item).isEmpty() || Paths::fileName(filesFolder) != u"files" || Paths::fileName(target).isEmpty())
        return Error::system(EINVAL);
    const UniqueFd files(::open(Paths::encode(filesFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!files)
        return Error::system(errno);
    const UniqueFd targetParent(
        ::open(Paths::encode(Paths::parent(target)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!targetParent)
        return Error::system(errno);
    const QByteArray name = Paths::encode(Paths::fileName(item));
    const Expected<void> moved = FileTree::renameNoReplace(files.get(), name.constData(), targetParent.get(),
                                                           Paths::encode(Paths::fileName(target)).constData());
    if (!moved)
        return moved;
    const QByteArray infoFolder = Paths::encode(Paths::appending(Paths::parent(filesFolder), QStringLiteral("info")));
    const UniqueFd info(::open(infoFolder.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (info)
        ::unlinkat(info.get(), QByteArray(name + kInfoSuffix).constData(), 0);
    return {};
}

QStringList volumeTopDirs()
{
    std::function<bool(const QString&)> filter;
    {
        QMutexLocker locker(&volumeFilterLock());
        filter = volumeFilter();
    }
    QStringList topDirs;
    for (const MountTable::Mount& mount : MountTable::read()) {
        if (MountTable::isVirtualType(mount.type))
            continue;
        if (filter && !filter(mount.path))
            continue;
        if (!topDirs.contains(mount.path))
            topDirs.append(mount.path);
    }
    return topDirs;
}

void setVolumeFilter(std::function<bool(const QString&)> filter)
{
    QMutexLocker locker(&volumeFilterLock());
    volumeFilter() = std::move(filter);
}

QStringList folders(const QStringList& topDirs)
{
    QStringList paths;
    for (const Folder& folder : openAll(topDirs))
        paths.append(folder.path);
    return paths;
}

QList<Entry> list(const QStringList& topDirs)
{
    QList<Entry> entries;
    for (const Folder& trash : openAll(topDirs)) {
        int error = 0;
        const UniqueFd info = openSub(trash.fd.get(), "info", false, &error);
        const UniqueFd files = openSub(trash.fd.get(), "files", false, &error);
        if (!info || !files)
            continue;
        for (const QByteArray& name : FileTree::names(info.get()).valueOr({})) {
            if (auto entry = readEntry(trash, info.get(), files.get(), name))
                entries.append(std::move(*entry));
        }
    }
    return entries;
}

QList<Entry> list()
{
    return list(volumeTopDirs());
}

int count(const QStringList& topDirs)
{
    int total = 0;
    for (const Folder& trash : openAll(topDirs)) {
        int error = 0;
        if (const UniqueFd files = openSub(trash.fd.get(), "files", false, &error))
            total += int(FileTree::names(files.get()).valueOr({}).size());
    }
    return total;
}

int count()
{
    return count(volumeTopDirs());
}

EmptyResult empty(const QStringList& topDirs, const StopCheck& stop)
{
    EmptyResult result;
    for (const Folder& trash : openAll(topDirs)) {
        emptyFolder(trash, std::nullopt, stop, result);
        if (result.stopped)
            break;
    }
    return result;
}

QStringList volumeFilesFolders(const QStringList& topDirs)
{
    QStringList paths;
    for (const Folder& trash : openAll(topDirs)) {
        int error = 0;
        if (!trash.home && openSub(trash.fd.get(), "files", false, &error))
            paths.append(Paths::appending(trash.path, QStringLiteral("files")));
    }
    return paths;
}

std::optional<Item> identify(const QString& filesPath)
{
    const QList<Item> items = identify(QStringList{filesPath});
    return items.isEmpty() ? std::nullopt : std::optional<Item>(items.first());
}

QList<Item> identify(const QStringList& filesPaths)
{
    QList<Item> items;
    // Items mostly share their folder: it and its records' folder are opened once.
    QString openFolder;
    UniqueFd files;
    UniqueFd info;
    for (const QString& filesPath : filesPaths) {
        const QString path = Paths::standardized(filesPath);
        const QString folder = Paths::parent(path);
        if (folder != openFolder || !files) {
            openFolder = folder;
            files.reset(::open(Paths::encode(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            const QString infoFolder = Paths::appending(Paths::parent(folder), QStringLiteral("info"));
            info.reset(::open(Paths::encode(infoFolder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!files)
            continue;
        if (std::optional<Item> item = identifyAt(files.get(), info.get(), Paths::encode(Paths::fileName(path)))) {
            item->filesPath = filesPath;
            items.append(std::move(*item));
        }
    }
    return items;
}

namespace {

// The Trash folder that passes the checks whose "files" folder is the one with this
// identity: the home Trash, or one of the Trashes of the volumes (of volumeTopDirs())
// that hold the folder at realFolder. No other volume is looked at.
std::optional<Folder> trashHolding(const QString& realFolder, const struct stat& files)
{
    const auto holds = [&files](const std::optional<Folder>& trash) {
        int error = 0;
        const UniqueFd fd = trash ? openSub(trash->fd.get(), "files", false, &error) : UniqueFd();
        struct stat info {};
        return fd && ::fstat(fd.get(), &info) == 0 && info.st_dev == files.st_dev && info.st_ino == files.st_ino;
    };
    int error = 0;
    if (std::optional<Folder> home = openHome(false, &error); holds(home))
        return home;
    for (const QString& topDir : volumeTopDirs()) {
        if (!Paths::isInside(realFolder, topDir, true))
            continue;
        const UniqueFd top = openTop(topDir, &error);
        if (!top)
            continue;
        if (std::optional<Folder> shared = openShared(top.get(), topDir, false, &error); holds(shared))
            return shared;
        if (std::optional<Folder> own = openOwn(top.get(), topDir, false, &error); holds(own))
            return own;
    }
    return std::nullopt;
}

} // namespace

EmptyResult emptyItems(const QList<Item>& items, const StopCheck& stop)
{
    EmptyResult result;
    // Items mostly share their folder: grouped by the folder they were listed in, in
    // the order the items came.
    QStringList order;
    QHash<QString, QList<Asked>> asked;
    for (const Item& item : items) {
        const QString path = Paths::standardized(item.filesPath);
        const QString name = Paths::fileName(path);
        // Entries of a "files" folder only, never a way out of it.
        if (name.isEmpty() || name == u"." || name == u"..")
            continue;
        const QString folder = Paths::parent(path);
        if (!asked.contains(folder))
            order.append(folder);
        asked[folder].append(Asked{Paths::encode(name), item});
    }
    for (const QString& folder : order) {
        struct stat info {};
        if (::stat(Paths::encode(folder).constData(), &info) != 0) {
            // Gone with its volume, or the Trash was never made: nothing to delete.
            if (errno != ENOENT)
                result.failures.append(SystemError::itemLine(QStringLiteral("Papierkorb"), errno));
            continue;
        }
        // The view may have reached a Trash through a link: it is known by the identity
        // of its "files" folder.
        const std::optional<Folder> trash = trashHolding(FileTree::resolved(folder), info);
        if (!trash) {
            // A Trash that fails its checks is left alone, and what is no Trash's
            // "files" folder holds nothing to empty.
            if (holdsTrashedItems(folder))
                result.failures.append(SystemError::itemLine(QStringLiteral("Papierkorb"), EPERM));
            continue;
        }
        emptyFolder(*trash, asked.value(folder), stop, result);
        if (result.stopped)
            break;
    }
    return result;
}

EmptyResult empty()
{
    return empty(volumeTopDirs());
}

} // namespace Trash
