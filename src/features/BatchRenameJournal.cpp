#include "features/BatchRenameJournal.h"

#include "core/Volumes.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

namespace {

const QString kJournalPrefix = QStringLiteral(".umbenennen-journal-");
// A journal being written carries this after its name until it is complete.
const QString kUnfinished = QStringLiteral(".neu");
// The hidden names of items on their way in earlier versions (BatchRename's own prefix).
const QString kHiddenPrefix = QStringLiteral(".umbenennen-");
// What a passing name puts before the item's extension: this, 8 hex digits and ")".
const QString kPassingTag = QStringLiteral(" (umbenennen ");
// Far more than the journal of any batch.
constexpr qint64 kMaxJournalBytes = 64 << 20;
// How many numbered names an item tries when its old and its new name are taken.
constexpr int kMaxNumbered = 100;
// A note whose folder is not there (a stick not plugged in, the folder or one above it
// renamed) waits for it this long after its batch, and only the newest so many wait.
constexpr qint64 kAbsentNoteDays = 365;
constexpr qsizetype kMaxAbsentNotes = 100;

std::function<void()>& writingObserver()
{
    static std::function<void()> observer;
    return observer;
}

int openFolder(const QString& folder)
{
    return ::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

// Names as the bytes the file system holds, so that any name comes back unchanged.
QString encodedName(const QString& name)
{
    return QString::fromLatin1(Paths::encode(name).toPercentEncoding());
}

QString decodedName(const QJsonValue& value)
{
    return Paths::decode(QByteArray::fromPercentEncoding(value.toString().toLatin1()));
}

// The format of each kind of journal.
constexpr int kPassingFormat = 1;
constexpr int kExchangingFormat = 2;

QByteArray journalText(const QList<BatchRenameJournal::Item>& items, BatchRenameJournal::Kind kind)
{
    QJsonArray list;
    for (const BatchRenameJournal::Item& item : items) {
        QJsonObject entry{{QStringLiteral("old"), encodedName(item.oldName)},
                          {QStringLiteral("new"), encodedName(item.newName)},
                          {QStringLiteral("device"), QString::number(quint64(item.device))},
                          {QStringLiteral("inode"), QString::number(quint64(item.inode))}};
        if (!item.hiddenName.isEmpty())
            entry[QStringLiteral("hidden")] = encodedName(item.hiddenName);
        list.append(entry);
    }
    const int format = kind == BatchRenameJournal::Kind::passing ? kPassingFormat : kExchangingFormat;
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), format}, {QStringLiteral("items"), list}})
        .toJson(QJsonDocument::Compact);
}

// The digest of a journal's bytes, as its note names it.
QByteArray digestOf(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

struct Parsed {
    BatchRenameJournal::Kind kind = BatchRenameJournal::Kind::passing;
    QList<BatchRenameJournal::Item> items;
};

std::optional<Parsed> parsedJournal(const QByteArray& text)
{
    const QJsonObject journal = QJsonDocument::fromJson(text).object();
    const int format = journal.value(QStringLiteral("format")).toInt();
    if ((format != kPassingFormat && format != kExchangingFormat) || !journal.value(QStringLiteral("items")).isArray())
        return std::nullopt;
    Parsed parsed;
    parsed.kind = format == kPassingFormat ? BatchRenameJournal::Kind::passing : BatchRenameJournal::Kind::exchanging;
    QList<BatchRenameJournal::Item>& items = parsed.items;
    for (const QJsonValue& value : journal.value(QStringLiteral("items")).toArray()) {
        const QJsonObject entry = value.toObject();
        BatchRenameJournal::Item item;
        item.oldName = decodedName(entry.value(QStringLiteral("old")));
        item.newName = decodedName(entry.value(QStringLiteral("new")));
        item.hiddenName = decodedName(entry.value(QStringLiteral("hidden")));
        item.device = dev_t(entry.value(QStringLiteral("device")).toString().toULongLong());
        item.inode = ino_t(entry.value(QStringLiteral("inode")).toString().toULongLong());
        // A name with a slash would lead out of the folder, one with a NUL would be
        // cut short by the system, and a journal's name would turn a journal into an
        // item.
        for (const QString& name : {item.oldName, item.newName, item.hiddenName}) {
            if (name.contains(u'/') || name.contains(QChar(0)) || name == u"." || name == u".."
                || BatchRenameJournal::isJournalName(name))
                return std::nullopt;
        }
        if (item.oldName.isEmpty() || item.newName.isEmpty())
            return std::nullopt;
        // Only the program's own passing names (or an earlier version's hidden ones) are
        // ways through; items that exchange names have none.
        if (!item.hiddenName.isEmpty()
            && ((!item.hiddenName.startsWith(kHiddenPrefix) && !BatchRenameJournal::isPassingName(item.hiddenName))
                || parsed.kind == BatchRenameJournal::Kind::exchanging))
            return std::nullopt;
        // A batch gives an item a passing name of its own; one that is also the item's
        // old or new name is no passing place, and the item under it stays as it is.
        if (item.hiddenName == item.oldName || item.hiddenName == item.newName)
            item.hiddenName.clear();
        items.append(item);
    }
    return parsed;
}

// Writes a whole small file durably: its bytes, then the folder entry.
Expected<void> writeDurably(int dirFd, const QByteArray& name, const QByteArray& bytes, UniqueFd* keep = nullptr)
{
    UniqueFd file(::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return Error::system(errno);
    // Locked at once: a settle leaves a locked journal alone. Only a settle that came
    // between the creation and the lock holds it (it takes the journal for a killed
    // batch's and removes it): the batch then stops before anything moves. A file
    // system without locks leaves the journal unlocked.
    if (keep && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::unlinkat(dirFd, name.constData(), 0);
        return Error::system(EBUSY);
    }
    Expected<void> written = FileWrite::all(file.get(), bytes);
    if (written && ::fsync(file.get()) != 0)
        written = Error::system(errno);
    if (!written) {
        ::unlinkat(dirFd, name.constData(), 0);
        return written;
    }
    if (keep)
        *keep = std::move(file);
    return {};
}

void flushFolder(int dirFd)
{
    // The entries of the folder (the journal's name, the moves) reach the disk.
    (void)::fsync(dirFd);
}

bool sameItem(int dirFd, const QString& name, const BatchRenameJournal::Item& item)
{
    struct stat info {};
    return !name.isEmpty() && item.inode != 0
        && ::fstatat(dirFd, Paths::encode(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && info.st_dev == item.device && info.st_ino == item.inode;
}

// True when anything lies at the item's passing name.
bool hiddenNameTaken(int dirFd, const BatchRenameJournal::Item& item)
{
    struct stat info {};
    return !item.hiddenName.isEmpty()
        && ::fstatat(dirFd, Paths::encode(item.hiddenName).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The item under its passing name: that name was made for it alone, so what lies there
// is the item, also with another identity (the folder copied back from a backup, a
// volume that numbers its files anew at each mount). Only an entry of this user's own
// is taken for it: in a folder that others may write to, one of theirs may have come
// there since.
bool atHiddenName(int dirFd, const BatchRenameJournal::Item& item)
{
    struct stat info {};
    return !item.hiddenName.isEmpty()
        && ::fstatat(dirFd, Paths::encode(item.hiddenName).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && ((info.st_dev == item.device && info.st_ino == item.inode) || info.st_uid == ::geteuid());
}

Expected<void> moveInFolder(int dirFd, const QString& from, const QString& to)
{
    return FileTree::renameNoReplace(dirFd, Paths::encode(from).constData(), dirFd, Paths::encode(to).constData());
}

// Where the item is now: under its passing name, or under its new or old name as the
// very item the journal recorded; empty when it is under none of them (removed or
// renamed since, or under a visible name with another identity, where it stays). A
// batch and its rollback, and a settle, only ever move an item between these names.
QString placeOf(int dirFd, const BatchRenameJournal::Item& item)
{
    if (atHiddenName(dirFd, item))
        return item.hiddenName;
    for (const QString& name : {item.newName, item.oldName}) {
        if (sameItem(dirFd, name, item))
            return name;
    }
    return {};
}

// The names an item of a ring may lie under once exchanges were killed half-way: the
// names of the ring, any of which it may have been given on its way.
QString placeInRing(int dirFd, const BatchRenameJournal::Item& item, const QList<BatchRenameJournal::Item>& ring)
{
    for (const BatchRenameJournal::Item& each : ring) {
        if (sameItem(dirFd, each.oldName, item))
            return each.oldName;
    }
    return {};
}

Expected<void> exchangeInFolder(int dirFd, const QString& a, const QString& b)
{
    if (::renameat2(dirFd, Paths::encode(a).constData(), dirFd, Paths::encode(b).constData(), RENAME_EXCHANGE) == 0)
        return {};
    return Error::system(errno);
}

// Finishes the rings of an exchanging journal: each item found takes its new name,
// from the item found there by an exchange (so that neither name is free at any
// moment), or by a move where nobody holds it. Each step puts one item in its place
// for good. An item whose new name something else holds stays where it is.
void finishRings(int dirFd, const QList<BatchRenameJournal::Item>& items, QStringList& places)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& wanted = items.at(i).newName;
        if (places.at(i).isEmpty() || places.at(i) == wanted)
            continue;
        const qsizetype holder = places.indexOf(wanted);
        if (holder >= 0) {
            if (exchangeInFolder(dirFd, places.at(i), wanted))
                places.swapItemsAt(i, holder);
        } else if (moveInFolder(dirFd, places.at(i), wanted)) {
            places[i] = wanted;
        }
    }
}

// Takes back the rings of a passing journal: every item gets its old name back as soon
// as it is free, in rounds, since the items of a ring free each other's names one by
// one. An item still under its passing name then must not stay there: its new name,
// else a numbered old one, and last a number nobody can have taken beforehand (in a
// folder that others share).
void takeBackRings(int dirFd, const QList<BatchRenameJournal::Item>& items, QStringList& places)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const BatchRenameJournal::Item& item = items.at(i);
            if (places.at(i).isEmpty() || places.at(i) == item.oldName)
                continue;
            if (moveInFolder(dirFd, places.at(i), item.oldName)) {
                places[i] = item.oldName;
                moved = true;
            }
        }
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const BatchRenameJournal::Item& item = items.at(i);
        if (places.at(i).isEmpty() || places.at(i) != item.hiddenName)
            continue;
        QStringList candidates{item.newName};
        for (int n = 2; n <= kMaxNumbered; ++n)
            candidates.append(Paths::numbered(item.oldName, n));
        candidates.append(
            Paths::numbered(item.oldName, int(QRandomGenerator::global()->bounded(kMaxNumbered + 1, 1'000'000'000))));
        for (const QString& candidate : std::as_const(candidates)) {
            const Expected<void> done = moveInFolder(dirFd, places.at(i), candidate);
            if (done) {
                places[i] = candidate;
                break;
            }
            // Only a name that is taken is worth another try.
            if (done.errorCode() != EEXIST && done.errorCode() != ENOTEMPTY)
                break;
        }
    }
}

// Finishes or takes back the batch of one journal. The items it moved, from the name
// each had before to the name it has now.
QHash<QString, QString> settleItems(int dirFd, const Parsed& journal)
{
    const QList<BatchRenameJournal::Item>& items = journal.items;
    QStringList places;
    bool finished = true;
    for (const BatchRenameJournal::Item& item : items) {
        places.append(journal.kind == BatchRenameJournal::Kind::exchanging ? placeInRing(dirFd, item, items)
                                                                           : placeOf(dirFd, item));
        if (!places.constLast().isEmpty() && places.constLast() != item.newName)
            finished = false;
    }
    // Every item found has its new name: the batch had done its work.
    if (finished)
        return {};
    const QStringList before = places;
    if (journal.kind == BatchRenameJournal::Kind::exchanging)
        finishRings(dirFd, items, places);
    else
        takeBackRings(dirFd, items, places);
    QHash<QString, QString> moved;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (places.at(i) != before.at(i))
            moved.insert(before.at(i), places.at(i));
    }
    return moved;
}

// Adds the moves of one journal to those of the journals settled before it in the
// folder: an item that an earlier journal moved goes on from where it was before that.
// The moves of each journal are taken whole, so that an item that comes to a name
// another item of the same journal has just left is not taken for that one.
void follow(QHash<QString, QString>& moved, const QHash<QString, QString>& next)
{
    QSet<QString> reached;
    for (auto each = moved.begin(); each != moved.end(); ++each) {
        reached.insert(each.value());
        each.value() = next.value(each.value(), each.value());
    }
    for (auto each = next.cbegin(); each != next.cend(); ++each) {
        if (!reached.contains(each.key()) && !moved.contains(each.key()))
            moved.insert(each.key(), each.value());
    }
}

void removeNote(const QString& id)
{
    (void)::unlink(Paths::encode(Paths::appending(BatchRenameJournal::notesFolder(), id)).constData());
}

// The note that names the folder of a batch, for the next start: its path, its
// identity (device and inode, after a NUL), so that the folder is known also once it
// or a folder above it has been renamed, and the digest of the journal's bytes (after
// another NUL), by which the journal is known for this user's on any volume.
Expected<void> writeNote(const QString& id, const QString& folder, int dirFd, const QByteArray& digest)
{
    const QString notes = BatchRenameJournal::notesFolder();
    if (Expected<void> made = FileTree::makePath(notes); !made)
        return made;
    const UniqueFd notesFd(openFolder(notes));
    if (!notesFd)
        return Error::system(errno);
    struct stat here {};
    if (::fstat(dirFd, &here) != 0)
        return Error::system(errno);
    const QByteArray text = Paths::encode(folder) + '\0' + QByteArray::number(quint64(here.st_dev)) + ' '
        + QByteArray::number(quint64(here.st_ino)) + '\0' + digest;
    if (Expected<void> written = writeDurably(notesFd.get(), Paths::encode(id), text); !written)
        return written;
    flushFolder(notesFd.get());
    return {};
}

// What this user's note of the journal id says; no folder without one. A note of an
// earlier version holds the path alone, or the path and the identity.
struct Note {
    QString folder;
    std::optional<std::pair<dev_t, ino_t>> identity;
    QByteArray digest; // empty: an earlier version's note

    bool names(const struct stat& folderInfo) const
    {
        return identity && identity->first == folderInfo.st_dev && identity->second == folderInfo.st_ino;
    }
};

Note readNote(const QString& id)
{
    const UniqueFd fd(FileRead::openRegular(Paths::encode(Paths::appending(BatchRenameJournal::notesFolder(), id)),
                                            FileRead::Links::refuse));
    if (!fd)
        return {};
    const QByteArray text = FileRead::all(fd, 64 * 1024).valueOr({});
    const QList<QByteArray> parts = text.split('\0');
    Note note{Paths::decode(parts.value(0)), std::nullopt, {}};
    if (parts.size() >= 2) {
        const QList<QByteArray> numbers = parts.at(1).split(' ');
        bool deviceRead = false;
        bool inodeRead = false;
        const quint64 device = numbers.value(0).toULongLong(&deviceRead);
        const quint64 inode = numbers.value(1).toULongLong(&inodeRead);
        if (numbers.size() == 2 && deviceRead && inodeRead)
            note.identity = std::pair{dev_t(device), ino_t(inode)};
    }
    if (parts.size() >= 3)
        note.digest = parts.at(2);
    return note;
}

// True for a volume that keeps no mode of its own for a file: the mount gives every
// file the same (FAT, exFAT, NTFS, CIFS, and FUSE file systems such as exfat-fuse
// and ntfs-3g).
bool keepsNoModes(int fd)
{
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0)
        return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
    case 0x4d44UL: // FAT
    case 0x2011BAB0UL: // exFAT
    case 0x5346544eUL: // NTFS
    case 0x7366746eUL: // NTFS (ntfs3)
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL: // SMB
    case 0x65735546UL: // FUSE
        return true;
    default: return false;
    }
}

// A journal this user may settle: one whose bytes are those that one of the user's
// notes names (by their digest) as lying in this very folder (by its identity, by the
// path it was opened by, or by a path that leads to it). A volume without owners and
// modes of its own (FAT, CIFS …) shows the journal as the mount says, so the bytes
// tell, not the file's owner or mode. A note of an earlier version names no bytes:
// then only a file of the user's own, readable by the user alone as write() made it
// where the volume keeps modes. Anything else in the folder (another user may write
// there, in /tmp say) is none of this program's business. A journal still without its
// own name moves nothing: it only goes, and its note may not be written yet, so a file
// of the user's own does, as write() made it.
bool isOwnJournal(int dirFd, const QString& folder, int journalFd, const QString& id, bool unfinished,
                  const QByteArray& text)
{
    // A regular file: FileRead::openRegularAt() opened it.
    struct stat journal {};
    if (::fstat(journalFd, &journal) != 0)
        return false;
    const bool madeByWrite =
        journal.st_uid == ::geteuid() && ((journal.st_mode & 07777) == 0600 || keepsNoModes(journalFd));
    const Note note = readNote(id);
    if (unfinished)
        return madeByWrite || (!note.digest.isEmpty() && note.digest == digestOf(text));
    struct stat here {};
    if (note.folder.isEmpty() || ::fstat(dirFd, &here) != 0)
        return false;
    if (note.digest.isEmpty() ? !madeByWrite : note.digest != digestOf(text))
        return false;
    if (note.names(here) || Paths::standardized(note.folder) == Paths::standardized(folder))
        return true;
    // By its path: only where looking there cannot hang.
    struct stat there {};
    return !Volumes::mayHang(note.folder) && ::stat(Paths::encode(note.folder).constData(), &there) == 0
        && here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

// Settles the abandoned journals of this user's in the folder open at dirFd, which was
// opened by the path folder. No lock on the folder is taken: any process that can open
// a folder can lock it, for as long as it likes. A running batch holds its own journal
// locked, and only this user can open that.
void settleFolder(int dirFd, const QString& folder, BatchRenameJournal::Settled& outcome)
{
    const QByteArrayList entries = FileTree::names(dirFd).valueOr({});
    bool changed = false;
    for (const QByteArray& native : entries) {
        const QString name = Paths::decode(native);
        if (!BatchRenameJournal::isJournalName(name))
            continue;
        const bool unfinished = name.endsWith(kUnfinished);
        const QString id = name.mid(kJournalPrefix.size()).chopped(unfinished ? kUnfinished.size() : 0);
        const UniqueFd journal(FileRead::openRegularAt(dirFd, native.constData(), FileRead::Links::refuse));
        if (!journal)
            continue;
        const Expected<QByteArray> text = FileRead::all(journal, kMaxJournalBytes + 1);
        if (!text || !isOwnJournal(dirFd, folder, journal.get(), id, unfinished, *text))
            continue;
        // Locked: its batch is still running.
        if (::flock(journal.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        changed = true;
        // Nothing moves before the journal has its own name.
        if (unfinished) {
            ::unlinkat(dirFd, native.constData(), 0);
            removeNote(id);
            continue;
        }
        const std::optional<Parsed> parsed = text->size() <= kMaxJournalBytes ? parsedJournal(*text) : std::nullopt;
        if (parsed) {
            follow(outcome.moved, settleItems(dirFd, *parsed));
            const QList<BatchRenameJournal::Item>& items = parsed->items;
            // Kept while an item may still lie under its passing name, for the next try.
            if (std::any_of(items.cbegin(), items.cend(),
                            [dirFd](const BatchRenameJournal::Item& item) { return hiddenNameTaken(dirFd, item); }))
                continue;
        }
        ::unlinkat(dirFd, native.constData(), 0);
        removeNote(id);
        ++outcome.journals;
    }
    // A folder where nothing was settled has nothing to flush: the sheet settles its
    // folder each time it opens.
    if (changed)
        flushFolder(dirFd);
}

// Opens the folder at path for the start's settle, unless reaching it would look at a
// volume that may hang (a share that stopped answering keeps any call there waiting,
// and quitting with it): each part of the path, and of every link on the way, is
// looked at only once it is known to lie on a volume that does not. -1 with errno
// EAGAIN for such a folder, else as open() fails.
int openFolderWithoutHanging(const QString& path)
{
    constexpr int kMaxLinks = 40;
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString reached = QStringLiteral("/");
    UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int links = 0;
    while (at && !parts.isEmpty()) {
        const QString part = parts.takeFirst();
        if (part == u".")
            continue;
        const QString next = part == u".." ? Paths::parent(reached) : Paths::appending(reached, part);
        if (Volumes::mayHang(next)) {
            errno = EAGAIN;
            return -1;
        }
        const QByteArray name = Paths::encode(part);
        struct stat info {};
        if (::fstatat(at.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return -1;
            }
            QByteArray target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(at.get(), name.constData(), target.data(), size_t(target.size()));
            if (length <= 0)
                return -1;
            target.truncate(length);
            parts = Paths::decode(target).split(u'/', Qt::SkipEmptyParts) + parts;
            if (target.startsWith('/')) {
                reached = QStringLiteral("/");
                at = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            continue;
        }
        at = UniqueFd(::openat(at.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        reached = next;
    }
    if (!at)
        return -1;
    return ::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Of the notes whose folder is not there, the newest kMaxAbsentNotes younger than
// kAbsentNoteDays stay; the others go.
void forgetLongAbsent(const QStringList& ids)
{
    struct Absent {
        QString id;
        QDateTime written;
    };
    QList<Absent> absent;
    for (const QString& id : ids)
        absent.append({id, QFileInfo(Paths::appending(BatchRenameJournal::notesFolder(), id)).lastModified()});
    std::sort(absent.begin(), absent.end(), [](const Absent& a, const Absent& b) { return a.written > b.written; });
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-kAbsentNoteDays);
    for (qsizetype i = 0; i < absent.size(); ++i) {
        if (i >= kMaxAbsentNotes || absent.at(i).written < oldest)
            removeNote(absent.at(i).id);
    }
}

} // namespace

void BatchRenameJournal::setWritingObserver(std::function<void()> observer)
{
    writingObserver() = std::move(observer);
}

bool BatchRenameJournal::isJournalName(const QString& name)
{
    return name.startsWith(kJournalPrefix);
}

QString BatchRenameJournal::passingName(const QString& name)
{
    const QString tag = kPassingTag + freshId() + u')';
    const QString fitted = Paths::fitName(name, Paths::kNameMax - int(Paths::encode(tag).size()));
    const QString extension = Paths::extension(fitted);
    const QString stem = Paths::baseName(fitted) + tag;
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

bool BatchRenameJournal::isPassingName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^.+ \\(umbenennen [0-9A-F]{8}\\)(\\.[^.]+)?$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(name).hasMatch();
}

QString BatchRenameJournal::notesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvalis/Umbenennen");
}

Expected<BatchRenameJournal> BatchRenameJournal::write(const QString& folder, const QList<Item>& items, Kind kind)
{
    const UniqueFd dirFd(openFolder(folder));
    if (!dirFd)
        return Error::system(errno);
    BatchRenameJournal journal;
    journal.m_folder = folder;
    journal.m_id = freshId();
    const QByteArray name = Paths::encode(kJournalPrefix + journal.m_id);
    const QByteArray unfinished = name + Paths::encode(kUnfinished);
    // The journal comes first, locked, under a name that says it is not complete; its
    // note follows. So a note never names a journal that is still to come, and the
    // start's settle may let a note go whose journal is gone.
    const QByteArray text = journalText(items, kind);
    if (Expected<void> written = writeDurably(dirFd.get(), unfinished, text, &journal.m_lock); !written)
        return written.error();
    const auto fail = [&](const Error& error) {
        ::unlinkat(dirFd.get(), unfinished.constData(), 0);
        removeNote(journal.m_id);
        return error;
    };
    // Without its note no settle would ever take the journal for this user's.
    if (Expected<void> noted = writeNote(journal.m_id, folder, dirFd.get(), digestOf(text)); !noted)
        return fail(noted.error());
    if (const std::function<void()>& observer = writingObserver())
        observer();
    // Under its own name only when complete: a settle reads no half journal.
    if (const Expected<void> named = FileTree::renameNoReplace(dirFd.get(), unfinished.constData(), dirFd.get(),
                                                               name.constData());
        !named)
        return fail(named.error());
    flushFolder(dirFd.get());
    return journal;
}

BatchRenameJournal::~BatchRenameJournal() = default;

void BatchRenameJournal::finish()
{
    if (!m_lock)
        return;
    const UniqueFd dirFd(openFolder(m_folder));
    if (dirFd)
        ::unlinkat(dirFd.get(), Paths::encode(kJournalPrefix + m_id).constData(), 0);
    m_lock.reset();
    removeNote(m_id);
}

BatchRenameJournal::Settled BatchRenameJournal::settle(const QString& folder)
{
    Settled outcome;
    if (const UniqueFd dirFd(openFolder(folder)); dirFd)
        settleFolder(dirFd.get(), folder, outcome);
    return outcome;
}

int BatchRenameJournal::settleNoted()
{
    const QString notes = notesFolder();
    int settled = 0;
    QStringList absent;
    const QStringList ids = QDir(notes).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& id : ids) {
        const Note note = readNote(id);
        if (note.folder.isEmpty()) {
            removeNote(id);
            continue;
        }
        const UniqueFd dirFd(openFolderWithoutHanging(note.folder));
        if (!dirFd) {
            // A folder on a volume that may hang is settled when a batch or the rename
            // sheet comes there; the note waits for that.
            if (errno == EAGAIN)
                continue;
            // The folder may come back (a stick plugged in again, a folder renamed back):
            // its journal is settled then.
            if (errno == ENOENT || errno == ENOTDIR)
                absent.append(id);
            continue;
        }
        Settled outcome;
        settleFolder(dirFd.get(), note.folder, outcome);
        settled += outcome.journals;
        struct stat info {};
        const QByteArray journal = Paths::encode(kJournalPrefix + id);
        if (::fstatat(dirFd.get(), journal.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            || ::fstatat(dirFd.get(), QByteArray(journal + Paths::encode(kUnfinished)).constData(), &info, AT_SYMLINK_NOFOLLOW)
                == 0)
            continue; // a running batch, or one that may still hide an item
        // Gone with its journal. Another folder now at the noted path (the batch's own
        // renamed, a new one made in its place) is no sign of that: the note waits for
        // its folder as for one that is not there.
        if (::fstat(dirFd.get(), &info) == 0 && note.identity && !note.names(info))
            absent.append(id);
        else
            removeNote(id);
    }
    forgetLongAbsent(absent);
    return settled;
}
