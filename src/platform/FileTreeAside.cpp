// Files taken aside to be compared, and the records that find them again (FileTree.h).
#include "platform/FileTree.h"

#include "platform/FileRead.h"
#include "platform/FileTreeParts.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace FileTree {

namespace {

// What a file taken aside is called: its base name, this, 8 hex digits, ")" and its
// extension.
const QString kAsideTag = QStringLiteral(" (verschieben ");

// The records live in a folder of the user's own in the program's data folder, one
// file each, named at random. A record is written under a hidden name and renamed
// into place only once it is whole and locked, so that nobody reads half of one.
const QString kRecordFolder = QStringLiteral("Beiseitegelegt");

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvalis");
}

// What a record holds.
struct Recorded {
    QByteArray path; // of the file under its private name
    QByteArray own;  // its own name
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
};

// Fields end in a NUL, which no name or path holds.
QByteArray text(const Recorded& recorded)
{
    QByteArray out;
    for (const QByteArray& field :
         {recorded.path, recorded.own, QByteArray::number(recorded.device), QByteArray::number(recorded.inode),
          QByteArray::number(recorded.size), QByteArray::number(recorded.modified)})
        out += field + '\0';
    return out;
}

std::optional<Recorded> parse(const QByteArray& text)
{
    const QList<QByteArray> fields = text.split('\0');
    if (fields.size() != 7 || !fields.last().isEmpty() || !fields.at(0).startsWith('/') || fields.at(1).isEmpty()
        || fields.at(1).contains('/'))
        return std::nullopt;
    Recorded recorded{fields.at(0), fields.at(1)};
    bool ok[4] = {};
    recorded.device = fields.at(2).toULongLong(&ok[0]);
    recorded.inode = fields.at(3).toULongLong(&ok[1]);
    recorded.size = fields.at(4).toLongLong(&ok[2]);
    recorded.modified = fields.at(5).toLongLong(&ok[3]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return std::nullopt;
    return recorded;
}

// How a recorded file was found.
enum class Found {
    back,  // it has its own name again: the record goes
    gone,  // it is no longer there, or no longer what was recorded: the record goes
    stays, // it cannot be put back now (its own name is taken, its folder not there)
};

Found putBackRecorded(const Recorded& recorded)
{
    const QString path = Paths::decode(recorded.path);
    const UniqueFd folder(::open(Paths::encode(Paths::parent(path)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Its folder renamed, or its volume not mounted: perhaps later.
    if (!folder)
        return Found::stays;
    const QByteArray aside = Paths::encode(Paths::fileName(path));
    struct statx info {};
    if (::statx(folder.get(), aside.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME, &info)
        != 0)
        return errno == ENOENT ? Found::gone : Found::stays;
    // Changed under its private name since, it is the user's as it is now. The inode
    // tells only on the same mount: FUSE and exFAT number files anew at each mount.
    const quint64 device = makedev(info.stx_dev_major, info.stx_dev_minor);
    if (!S_ISREG(info.stx_mode) || qint64(info.stx_size) != recorded.size
        || nanoseconds(info.stx_mtime) != recorded.modified
        || (device == recorded.device && info.stx_ino != recorded.inode))
        return Found::gone;
    const int error = Parts::renameErrno(folder.get(), aside.constData(), folder.get(), recorded.own.constData());
    if (error == 0)
        return Found::back;
    return error == ENOENT ? Found::gone : Found::stays;
}

} // namespace

namespace Parts {

AsideRecord::AsideRecord(UniqueFd fd, QByteArray path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

QString AsideRecord::folder()
{
    const Expected<QString> made = PrivateFolder::ensure(dataFolder(), kRecordFolder);
    return made ? *made : QString();
}

int AsideRecord::write(const QString& records, int dirFd, const QByteArray& own, const QByteArray& aside, int fd,
                       std::optional<AsideRecord>& record)
{
    record.reset();
    const QString folder = openedPath(dirFd);
    struct statx facts {};
    if (folder.isEmpty() || records.isEmpty())
        return EACCES;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_SIZE | STATX_MTIME, &facts) != 0)
        return errno;
    Recorded recorded{Paths::encode(Paths::appending(folder, Paths::decode(aside))), own};
    recorded.device = makedev(facts.stx_dev_major, facts.stx_dev_minor);
    recorded.inode = facts.stx_ino;
    recorded.size = qint64(facts.stx_size);
    recorded.modified = nanoseconds(facts.stx_mtime);
    const QByteArray content = text(recorded);

    const QByteArray name = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    const QByteArray base = Paths::encode(records) + '/';
    const QByteArray hidden = base + '.' + name;
    UniqueFd file(::open(hidden.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return errno;
    int error = 0;
    if (lockRetrying(file.get(), LOCK_EX | LOCK_NB) != 0)
        error = errno;
    else if (::write(file.get(), content.constData(), size_t(content.size())) != content.size())
        error = errno ? errno : EIO;
    else if (::rename(hidden.constData(), QByteArray(base + name).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(hidden.constData());
        return error;
    }
    record.emplace(AsideRecord(std::move(file), base + name));
    return 0;
}

void AsideRecord::drop()
{
    if (!m_fd)
        return;
    // Still locked while it goes: nobody acts on it meanwhile.
    ::unlink(m_path.constData());
    m_fd.reset();
}

} // namespace Parts

QString asideName(const QString& name)
{
    const QString tag = kAsideTag + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + u')';
    const QString fitted = Paths::fitName(name, Paths::kNameMax - int(Paths::encode(tag).size()));
    const QString extension = Paths::extension(fitted);
    const QString stem = Paths::baseName(fitted) + tag;
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

int putBackTakenAside(const QStringList& items)
{
    // Nothing to read where no record was ever written: the folder is not made for it.
    const UniqueFd records(
        ::open(Paths::encode(Paths::appending(dataFolder(), kRecordFolder)).constData(),
               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!records)
        return 0;
    QByteArrayList names = Parts::namesErrno(records.get(), nullptr);
    names.removeIf([](const QByteArray& name) { return name.startsWith('.'); });
    if (names.isEmpty())
        return 0;
    // Where the items lie, as the kernel names them, as the records do.
    QSet<QString> folders;
    QSet<QString> themselves;
    QHash<QString, QString> resolvedParents; // items mostly share a folder
    for (const QString& item : items) {
        const QString parent = Paths::parent(item);
        auto known = resolvedParents.constFind(parent);
        if (known == resolvedParents.cend())
            known = resolvedParents.insert(parent, resolved(parent));
        const QString& folder = *known;
        if (folder.isEmpty())
            continue;
        folders.insert(folder);
        themselves.insert(Paths::appending(folder, Paths::fileName(item)));
    }
    int count = 0;
    for (const QByteArray& name : std::as_const(names)) {
        const UniqueFd record(
            ::openat(records.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Held: a removal is comparing that file now.
        if (!record || lockRetrying(record.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat info {};
        // Dropped by its removal while this one waited for it.
        if (::fstat(record.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink == 0)
            continue;
        const std::optional<Recorded> recorded = parse(FileRead::all(record, 64 * 1024).valueOr({}));
        if (!recorded)
            continue;
        const QString path = Paths::decode(recorded->path);
        const bool concerned = folders.contains(Paths::parent(path))
            || std::any_of(themselves.cbegin(), themselves.cend(),
                           [&path](const QString& item) { return Paths::isInside(path, item); });
        // An item the user moves under its private name goes as it is.
        if (!concerned || themselves.contains(path))
            continue;
        const Found found = putBackRecorded(*recorded);
        if (found == Found::back)
            ++count;
        if (found != Found::stays)
            ::unlinkat(records.get(), name.constData(), 0);
    }
    return count;
}

} // namespace FileTree
