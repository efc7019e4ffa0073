#include "features/BatchRenameJournal.h"

#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/WorkLocks.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

const QString kJournalPrefix = QStringLiteral(".umbenennen-journal-");
// A journal being written carries this after its name until it is complete.
const QString kUnfinished = QStringLiteral(".neu");
// The hidden names of items on their way (BatchRename's own prefix).
const QString kHiddenPrefix = QStringLiteral(".umbenennen-");
// Far more than the journal of any batch.
constexpr qint64 kMaxJournalBytes = 64 << 20;
// How many numbered names an item tries when its old and its new name are taken.
constexpr int kMaxNumbered = 100;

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

QByteArray journalText(const QList<BatchRenameJournal::Item>& items)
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
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("items"), list}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QList<BatchRenameJournal::Item>> parsedJournal(const QByteArray& text)
{
    const QJsonObject journal = QJsonDocument::fromJson(text).object();
    if (journal.value(QStringLiteral("format")).toInt() != 1 || !journal.value(QStringLiteral("items")).isArray())
        return std::nullopt;
    QList<BatchRenameJournal::Item> items;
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
        // Only the program's own hidden names are ways through.
        if (!item.hiddenName.isEmpty() && !item.hiddenName.startsWith(kHiddenPrefix))
            return std::nullopt;
        items.append(item);
    }
    return items;
}

// Writes a whole small file durably: its bytes, then the folder entry.
Expected<void> writeDurably(int dirFd, const QByteArray& name, const QByteArray& bytes, UniqueFd* keep = nullptr)
{
    UniqueFd file(::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return Error::system(errno);
    // Locked before anything else may see it: a settling batch leaves a locked journal
    // alone. A new file is locked by nobody else, so this never waits.
    if (keep)
        (void)::flock(file.get(), LOCK_EX | LOCK_NB);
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

Expected<void> moveInFolder(int dirFd, const QString& from, const QString& to)
{
    return FileTree::renameNoReplace(dirFd, Paths::encode(from).constData(), dirFd, Paths::encode(to).constData());
}

// Where the item is now: under one of its journal's names (its hidden name, its new
// name, its old name) and still the very item the journal recorded; empty when it is
// under none of them (removed or renamed since). A batch and its rollback, and a
// settle, only ever move an item between these names.
QString placeOf(int dirFd, const BatchRenameJournal::Item& item)
{
    for (const QString& name : {item.hiddenName, item.newName, item.oldName}) {
        if (sameItem(dirFd, name, item))
            return name;
    }
    return {};
}

// Finishes or takes back the batch of one journal; true when no item of it is left
// under a hidden name. Every item that moves is added to moved (its place before and
// after).
bool settleItems(int dirFd, const QList<BatchRenameJournal::Item>& items, QHash<QString, QString>& moved)
{
    QStringList places;
    bool finished = true;
    for (const BatchRenameJournal::Item& item : items) {
        places.append(placeOf(dirFd, item));
        if (!places.constLast().isEmpty() && places.constLast() != item.newName)
            finished = false;
    }
    // Every item has its new name: the batch had done its work.
    if (finished)
        return true;
    const QStringList before = places;
    // Otherwise every item gets its old name back, in two steps as a batch moves, so
    // that names the batch traded among its items are free before they are taken. The
    // items that trade names pass through their own hidden names again; the others
    // took no name of the batch and go straight back.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const BatchRenameJournal::Item& item = items.at(i);
        if (places.at(i) != item.newName || item.hiddenName.isEmpty())
            continue;
        if (moveInFolder(dirFd, places.at(i), item.hiddenName))
            places[i] = item.hiddenName; // else it keeps its new name
    }
    bool settled = true;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const BatchRenameJournal::Item& item = items.at(i);
        const bool hidden = !places.at(i).isEmpty() && places.at(i) == item.hiddenName;
        const bool straight = places.at(i) == item.newName && item.hiddenName.isEmpty();
        if (!hidden && !straight)
            continue;
        QStringList candidates{item.oldName};
        if (hidden) {
            // It must not stay hidden: its new name, else a numbered old one.
            candidates.append(item.newName);
            for (int n = 2; n <= kMaxNumbered; ++n)
                candidates.append(Paths::numbered(item.oldName, n));
        }
        bool placed = false;
        for (const QString& candidate : std::as_const(candidates)) {
            const Expected<void> done = moveInFolder(dirFd, places.at(i), candidate);
            if (done) {
                places[i] = candidate;
                placed = true;
                break;
            }
            // Only a name that is taken is worth another try.
            if (done.errorCode() != EEXIST && done.errorCode() != ENOTEMPTY)
                break;
        }
        settled = settled && (placed || !hidden);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (places.at(i) == before.at(i))
            continue;
        // An item that an earlier journal of the folder moved here goes on from where
        // it was before that.
        const QString from = moved.key(before.at(i), before.at(i));
        moved.insert(from, places.at(i));
    }
    return settled;
}

void removeNote(const QString& id)
{
    (void)::unlink(Paths::encode(Paths::appending(BatchRenameJournal::notesFolder(), id)).constData());
}

// The note that names the folder of a batch, for the next start. Written before the
// journal, so that even a journal the batch did not finish writing is found.
Expected<void> writeNote(const QString& id, const QString& folder)
{
    const QString notes = BatchRenameJournal::notesFolder();
    if (Expected<void> made = FileTree::makePath(notes); !made)
        return made;
    const UniqueFd notesFd(openFolder(notes));
    if (!notesFd)
        return Error::system(errno);
    if (Expected<void> written = writeDurably(notesFd.get(), Paths::encode(id), Paths::encode(folder)); !written)
        return written;
    flushFolder(notesFd.get());
    return {};
}

// The folder that this user's note of the journal id names; empty without one.
QString notedFolder(const QString& id)
{
    const UniqueFd fd(FileRead::openRegular(Paths::encode(Paths::appending(BatchRenameJournal::notesFolder(), id)),
                                            FileRead::Links::refuse));
    return fd ? Paths::decode(FileRead::all(fd, 64 * 1024).valueOr({})) : QString();
}

// A journal this user may settle: a file of the user's own, readable by the user
// alone, as write() makes it, and named by one of the user's notes as lying in this
// very folder. Anything else in the folder (another user may write there, in /tmp
// say) is none of this program's business.
bool isOwnJournal(int dirFd, int journalFd, const QString& id)
{
    // A regular file: FileRead::openRegularAt() opened it.
    struct stat journal {};
    if (::fstat(journalFd, &journal) != 0 || journal.st_uid != ::geteuid() || (journal.st_mode & 07777) != 0600)
        return false;
    const QString noted = notedFolder(id);
    struct stat here {};
    struct stat there {};
    return !noted.isEmpty() && ::fstat(dirFd, &here) == 0
        && ::stat(Paths::encode(noted).constData(), &there) == 0 && here.st_dev == there.st_dev
        && here.st_ino == there.st_ino;
}

// Takes the folder open at dirFd (a descriptor of its own) exclusively: false while a
// batch is making its journal there (WorkLocks::Creation holds it shared meanwhile).
bool lockExclusively(int dirFd)
{
    return ::flock(dirFd, LOCK_EX | LOCK_NB) == 0;
}

// Settles the abandoned journals of this user's in the folder open at dirFd, which the
// caller holds exclusively (lockExclusively()).
void settleLocked(int dirFd, BatchRenameJournal::Settled& outcome)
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
        if (!journal || !isOwnJournal(dirFd, journal.get(), id))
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
        const Expected<QByteArray> text = FileRead::all(journal, kMaxJournalBytes + 1);
        std::optional<QList<BatchRenameJournal::Item>> items =
            text && text->size() <= kMaxJournalBytes ? parsedJournal(*text) : std::nullopt;
        // A batch names items of this folder: never more than it holds.
        if (items && items->size() > entries.size())
            items.reset();
        if (items && !settleItems(dirFd, *items, outcome.moved))
            continue; // kept for the next try
        ::unlinkat(dirFd, native.constData(), 0);
        removeNote(id);
        ++outcome.journals;
    }
    // A folder where nothing was settled has nothing to flush: the sheet settles its
    // folder each time it opens.
    if (changed)
        flushFolder(dirFd);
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

QString BatchRenameJournal::notesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvalis/Umbenennen");
}

Expected<BatchRenameJournal> BatchRenameJournal::write(const QString& folder, const QList<Item>& items)
{
    const UniqueFd dirFd(openFolder(folder));
    if (!dirFd)
        return Error::system(errno);
    BatchRenameJournal journal;
    journal.m_folder = folder;
    journal.m_id = freshId();
    const QByteArray name = Paths::encode(kJournalPrefix + journal.m_id);
    const QByteArray unfinished = name + Paths::encode(kUnfinished);
    const auto fail = [&journal](const Error& error) {
        removeNote(journal.m_id);
        return error;
    };
    {
        // While the journal comes into being: a batch that settles abandoned journals
        // takes the folder exclusively and so never meets one half made, and the start's
        // settle keeps a note whose journal is still to come.
        const Expected<WorkLocks::Creation> creation = WorkLocks::Creation::take(dirFd.get());
        if (!creation)
            return creation.error();
        // Without its note no settle would ever take the journal for this user's.
        if (Expected<void> noted = writeNote(journal.m_id, folder); !noted)
            return noted.error();
        if (Expected<void> written = writeDurably(dirFd.get(), unfinished, journalText(items), &journal.m_lock); !written)
            return fail(written.error());
    }
    if (const std::function<void()>& observer = writingObserver())
        observer();
    // Under its own name only when complete: a settling batch reads no half journal.
    if (const Expected<void> named = FileTree::renameNoReplace(dirFd.get(), unfinished.constData(), dirFd.get(),
                                                               name.constData());
        !named) {
        ::unlinkat(dirFd.get(), unfinished.constData(), 0);
        return fail(named.error());
    }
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
    const UniqueFd dirFd(openFolder(folder));
    if (dirFd && lockExclusively(dirFd.get()))
        settleLocked(dirFd.get(), outcome);
    return outcome;
}

int BatchRenameJournal::settleNoted()
{
    const QString notes = notesFolder();
    int settled = 0;
    const QStringList ids = QDir(notes).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& id : ids) {
        const QString folder = notedFolder(id);
        if (folder.isEmpty()) {
            removeNote(id);
            continue;
        }
        const UniqueFd dirFd(openFolder(folder));
        if (!dirFd) {
            if (errno == ENOENT || errno == ENOTDIR)
                removeNote(id); // gone with its folder
            continue;
        }
        if (!lockExclusively(dirFd.get()))
            continue;
        Settled outcome;
        settleLocked(dirFd.get(), outcome);
        settled += outcome.journals;
        // Gone with its journal; a running batch keeps its own. Looked at under the same
        // lock, while no journal of the folder is coming into being (its note is written
        // first).
        const QString journal = Paths::appending(folder, kJournalPrefix + id);
        if (!FileTree::exists(journal) && !FileTree::exists(journal + kUnfinished))
            removeNote(id);
    }
    return settled;
}
