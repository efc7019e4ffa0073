#include "features/BatchRenameJournal.h"

#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/WorkLocks.h"

#include <QDir>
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
        // A name with a slash would lead out of the folder.
        for (const QString& name : {item.oldName, item.newName, item.hiddenName}) {
            if (name.contains(u'/') || name == u"." || name == u"..")
                return std::nullopt;
        }
        if (item.oldName.isEmpty() || item.newName.isEmpty())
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

bool exists(int dirFd, const QString& name)
{
    struct stat info {};
    return ::fstatat(dirFd, Paths::encode(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isHidden(const QString& name)
{
    return name.startsWith(kHiddenPrefix) && !name.startsWith(kJournalPrefix);
}

Expected<void> moveInFolder(int dirFd, const QString& from, const QString& to)
{
    return FileTree::renameNoReplace(dirFd, Paths::encode(from).constData(), dirFd, Paths::encode(to).constData());
}

// Where the item is now: its journal's hidden name, its new name, its old name, or a
// hidden name a rollback gave it; empty when it is nowhere (removed since).
QString placeOf(int dirFd, const BatchRenameJournal::Item& item, const QStringList& hiddenNames)
{
    // Hidden names are fresh for each batch: what lies there is the item.
    if (!item.hiddenName.isEmpty() && exists(dirFd, item.hiddenName))
        return item.hiddenName;
    for (const QString& name : {item.newName, item.oldName}) {
        if (sameItem(dirFd, name, item))
            return name;
    }
    for (const QString& name : hiddenNames) {
        if (sameItem(dirFd, name, item))
            return name;
    }
    return {};
}

// Finishes or takes back the batch of one journal; true when no item of it is left
// under a hidden name.
bool settleItems(int dirFd, const QList<BatchRenameJournal::Item>& items)
{
    QStringList hiddenNames;
    for (const QByteArray& native : FileTree::names(dirFd).valueOr({})) {
        const QString name = Paths::decode(native);
        if (isHidden(name))
            hiddenNames.append(name);
    }
    QStringList places;
    bool finished = true;
    for (const BatchRenameJournal::Item& item : items) {
        places.append(placeOf(dirFd, item, hiddenNames));
        if (!places.constLast().isEmpty() && places.constLast() != item.newName)
            finished = false;
    }
    // Every item has its new name: the batch had done its work.
    if (finished)
        return true;
    // Otherwise every item gets its old name back, in two steps as a batch moves, so
    // that names the batch traded among its items are free before they are taken.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (places.at(i) != items.at(i).newName)
            continue;
        const QString hidden = kHiddenPrefix + freshId();
        if (moveInFolder(dirFd, places.at(i), hidden))
            places[i] = hidden; // else it keeps its new name
    }
    bool settled = true;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!isHidden(places.at(i)))
            continue;
        const BatchRenameJournal::Item& item = items.at(i);
        QStringList candidates{item.oldName, item.newName};
        for (int n = 2; n <= kMaxNumbered; ++n)
            candidates.append(Paths::numbered(item.oldName, n));
        bool placed = false;
        for (const QString& candidate : std::as_const(candidates)) {
            const Expected<void> moved = moveInFolder(dirFd, places.at(i), candidate);
            if (moved) {
                placed = true;
                break;
            }
            // Only a name that is taken is worth another try.
            if (moved.errorCode() != EEXIST && moved.errorCode() != ENOTEMPTY)
                break;
        }
        settled = settled && placed;
    }
    return settled;
}

void removeNote(const QString& id)
{
    (void)::unlink(Paths::encode(Paths::appending(BatchRenameJournal::notesFolder(), id)).constData());
}

// The note that names the folder of a running batch, for the next start.
void writeNote(const QString& id, const QString& folder)
{
    const QString notes = BatchRenameJournal::notesFolder();
    if (!FileTree::makePath(notes))
        return;
    const UniqueFd notesFd(openFolder(notes));
    if (!notesFd)
        return;
    if (const Expected<void> written = writeDurably(notesFd.get(), Paths::encode(id), Paths::encode(folder));
        !written) {
        // The journal beside the items still serves the next batch in that folder.
        qWarning("Notiz zur Umbenennung nicht geschrieben: %s", qUtf8Printable(written.errorText()));
        return;
    }
    flushFolder(notesFd.get());
}

} // namespace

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
    {
        // While the journal comes into being: a batch that settles abandoned journals
        // takes the folder exclusively and so never meets one half made.
        const WorkLocks::Creation creation(dirFd.get());
        if (Expected<void> written = writeDurably(dirFd.get(), unfinished, journalText(items), &journal.m_lock); !written)
            return written.error();
    }
    // Under its own name only when complete: a settling batch reads no half journal.
    if (const Expected<void> named = FileTree::renameNoReplace(dirFd.get(), unfinished.constData(), dirFd.get(),
                                                               name.constData());
        !named) {
        ::unlinkat(dirFd.get(), unfinished.constData(), 0);
        return named.error();
    }
    flushFolder(dirFd.get());
    writeNote(journal.m_id, folder);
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

int BatchRenameJournal::settle(const QString& folder)
{
    const UniqueFd dirFd(openFolder(folder));
    if (!dirFd)
        return 0;
    // A batch making its journal here right now: another time. (A lock of its own
    // open file description, as WorkLocks::Creation takes.)
    const UniqueFd guard(::openat(dirFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!guard || ::flock(guard.get(), LOCK_EX | LOCK_NB) != 0)
        return 0;
    int settled = 0;
    for (const QByteArray& native : FileTree::names(dirFd.get()).valueOr({})) {
        const QString name = Paths::decode(native);
        if (!isJournalName(name))
            continue;
        const UniqueFd journal(FileRead::openRegularAt(dirFd.get(), native.constData(), FileRead::Links::refuse));
        // Locked: its batch is still running.
        if (!journal || ::flock(journal.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Nothing moves before the journal has its own name.
        if (name.endsWith(kUnfinished)) {
            ::unlinkat(dirFd.get(), native.constData(), 0);
            continue;
        }
        const Expected<QByteArray> text = FileRead::all(journal, kMaxJournalBytes + 1);
        const std::optional<QList<Item>> items =
            text && text->size() <= kMaxJournalBytes ? parsedJournal(*text) : std::nullopt;
        if (items && !settleItems(dirFd.get(), *items))
            continue; // kept for the next try
        ::unlinkat(dirFd.get(), native.constData(), 0);
        removeNote(name.mid(kJournalPrefix.size()));
        ++settled;
    }
    flushFolder(dirFd.get());
    return settled;
}

int BatchRenameJournal::settleNoted()
{
    const QString notes = notesFolder();
    int settled = 0;
    const QStringList ids = QDir(notes).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& id : ids) {
        const QString note = Paths::appending(notes, id);
        const UniqueFd fd(FileRead::openRegular(Paths::encode(note), FileRead::Links::refuse));
        const QString folder = fd ? Paths::decode(FileRead::all(fd, 64 * 1024).valueOr({})) : QString();
        if (!folder.isEmpty())
            settled += settle(folder);
        // Gone with its journal, or with its folder; a running batch keeps its own.
        if (folder.isEmpty() || !FileTree::exists(Paths::appending(folder, kJournalPrefix + id)))
            (void)::unlink(Paths::encode(note).constData());
    }
    return settled;
}
