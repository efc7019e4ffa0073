#include "mail/MailArchiver.h"

#include "mail/MailArchiveJournal.h"
#include "mail/MailMessage.h"
#include "mail/MailText.h"
#include "platform/CountText.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace MailArchiver {

namespace {

// The SHA-256 that a record keeps of the block it appends, through Qt's own hashing:
// the helper that moves mails loads no cryptography library for it.
QByteArray blockDigest(const QByteArray& block)
{
    return QCryptographicHash::hash(block, QCryptographicHash::Sha256);
}

Error refused(const QString& text)
{
    return Error::message(text);
}

// A fresh unique part for a Maildir name, as delivery agents make it.
QString freshUniquePart()
{
    static std::atomic<int> counter{0};
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    QString hostName = QString::fromLocal8Bit(host);
    hostName.replace(u'/', QStringLiteral("\\057")).replace(u':', QStringLiteral("\\072"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QStringLiteral("%1.M%2P%3Q%4.%5")
        .arg(now / 1000)
        .arg((now % 1000) * 1000)
        .arg(::getpid())
        .arg(++counter)
        .arg(hostName);
}

// Thunderbird keeps a summary of each folder beside it ("Inbox.msf") and trusts it
// over the folder: after a folder changed under it, the summary goes (while
// Thunderbird is closed), so Thunderbird reads the folder anew at its next start.
// Only a regular file of this user is removed, never through a link.
void removeSummary(const MailStores::Account& account, const QString& folder)
{
    if (account.layout != MailStores::Layout::thunderbird)
        return;
    const QByteArray path = Paths::encode(folder + QStringLiteral(".msf"));
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(path.constData());
}

Expected<QString> moveMaildir(const MailStores::Account& account, const MailStores::Box& box,
                           const MailBoxFiles::Mail& mail, const QString& archiveName)
{
    const Expected<MailStores::Box> target = MailStores::archive(account, archiveName);
    if (!target)
        return target.error();
    if (target->path == box.path)
        return mail.path;
    const QString fileName = Paths::fileName(mail.path);
    // A mail not yet seen by any mail program stays new: it goes into the archive's
    // new/, as it came.
    const bool unseen = Paths::fileName(Paths::parent(mail.path)) == u"new";
    const QString folder = target->path + (unseen ? QStringLiteral("/new/") : QStringLiteral("/cur/"));
    // A Maildir folder of Thunderbird's has no new/ until a mail goes there: made
    // now, and never a link or file in its place.
    if (unseen) {
        const QByteArray newFolder = Paths::encode(target->path + QStringLiteral("/new"));
        if (::mkdir(newFolder.constData(), 0700) != 0 && errno != EEXIST)
            return Error::system(errno);
        struct stat st {};
        if (::lstat(newFolder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Error::system(ENOTDIR);
    }
    QString name = unseen ? newName(fileName) : curName(fileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString to = folder + name;
        const Expected<void> moved = FileTree::renameNoReplace(mail.path, to);
        if (moved) {
            removeSummary(account, box.path);
            removeSummary(account, target->path);
            return to;
        }
        if (moved.errorCode() != EEXIST)
            return moved.error();
        // Another mail took the name: a new unique part, as the Maildir rules ask.
        const qsizetype info = fileName.lastIndexOf(QStringLiteral(":2,"));
        name = freshUniquePart()
            + (unseen ? (info < 0 ? QString() : fileName.mid(info)) : QStringLiteral(":2,") + MailBoxFiles::flags(fileName));
    }
    return Error::system(EEXIST);
}

// Thunderbird holds a POSIX lock on ".parentlock" and keeps a link "lock" naming its
// process while a profile is open. Free: the lock is taken and held by the result.
Expected<UniqueFd> lockProfile(const QString& profile)
{
    const std::optional<QString> owner = FileTree::linkTarget(profile + QStringLiteral("/lock"));
    if (owner) {
        const QString text = Paths::fileName(*owner);
        const qsizetype plus = text.lastIndexOf(u'+');
        bool ok = false;
        const int pid = plus >= 0 ? text.mid(plus + 1).toInt(&ok) : 0;
        if (ok && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
            return refused(profileInUseText());
    }
    UniqueFd fd(::open(Paths::encode(profile + QStringLiteral("/.parentlock")).constData(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return Error::system(errno);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_SETLK, &lock) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return refused(profileInUseText());
        return Error::system(errno);
    }
    return fd;
}

// An mbox file opened to be read and changed: a regular file only, never through a
// link, and the open never waits on a pipe or device put in its place. Its facts at
// the open in `facts`.
UniqueFd openMbox(const QString& path, int flags, struct stat& facts)
{
    UniqueFd fd(::open(Paths::encode(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return fd;
    int refusal = 0;
    if (::fstat(fd.get(), &facts) != 0)
        refusal = errno;
    else if (!S_ISREG(facts.st_mode))
        refusal = S_ISDIR(facts.st_mode) ? EISDIR : FileRead::kNotRegular;
    else if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = errno;
    if (refusal != 0) {
        fd.reset();
        errno = refusal;
    }
    return fd;
}

bool unchanged(int fd, const MailBoxFiles::Listing& listing)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size == listing.size
        && qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == listing.modifiedNs;
}

// The mbox file a record names, opened while it is still that file (the same device
// and inode); invalid when it is gone or another file stands at its path now. Its
// length in `size` when asked.
UniqueFd openRecorded(const QString& path, quint64 device, quint64 inode, int flags, qint64* size = nullptr)
{
    struct stat facts {};
    UniqueFd fd = openMbox(path, flags, facts);
    if (fd && (quint64(facts.st_dev) != device || quint64(facts.st_ino) != inode))
        fd.reset();
    if (size)
        *size = facts.st_size;
    return fd;
}

Expected<QByteArray> readAt(int fd, qint64 at, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (::lseek(fd, at, SEEK_SET) < 0)
        return Error::system(errno);
    const Expected<qint64> got = FileRead::fill(fd, bytes.data(), bytes.size());
    if (!got)
        return got.error();
    bytes.resize(*got);
    return bytes;
}

// The mail a record names, as it stands in its source now: its bytes with the
// status digits as they were before the move, and whether the move's mark is on it
// already. Nothing unless the bytes at the recorded place are that very mail (the
// recorded length, and the digest of the block made from them) with the digits of
// before or after the move: a folder compacted or rewritten since has another mail
// there, or none.
struct RecordedMail {
    QByteArray bytes;
    bool marked = false;
};

std::optional<RecordedMail> recordedMail(const MailArchiveJournal::Entry& entry, int source, qint64 sourceSize)
{
    if (entry.to > sourceSize)
        return std::nullopt;
    Expected<QByteArray> bytes = readAt(source, entry.from, entry.to - entry.from);
    if (!bytes || bytes->size() != entry.to - entry.from)
        return std::nullopt;
    const qsizetype at = qsizetype(entry.statusAt - entry.from);
    const QByteArray digits = bytes->mid(at, 4);
    RecordedMail mail;
    mail.marked = digits == entry.newStatus;
    if (!mail.marked && digits != entry.oldStatus)
        return std::nullopt;
    bytes->replace(at, 4, entry.oldStatus);
    if (blockDigest(entry.block(*bytes)) != entry.blockDigest)
        return std::nullopt;
    mail.bytes = std::move(*bytes);
    return mail;
}

// The appended block is written in pieces of this size; the observer hears of each
// piece but the last.
constexpr qint64 kPiece = qint64(1) << 20;

// What settling a record came to.
enum class Settling {
    settled,     // the mail is whole in exactly one folder, the record may go
    halfMayStay, // nothing changed: part of the mail may stand at the archive's end
    mayBeTwice,  // nothing changed: the mail is whole in the archive and may still be
                 // live in its folder
};

struct Settled {
    Settling settling = Settling::settled;
    // With halfMayStay: what is known of the place, for the note (German, a clause).
    QString place;
};

// The subject of a mail as it stands in an mbox, its "From " line first.
QString subjectOf(const QByteArray& mboxMail)
{
    const qsizetype lineEnd = mboxMail.indexOf('\n');
    const QByteArrayView message = QByteArrayView(mboxMail).sliced(lineEnd < 0 ? mboxMail.size() : lineEnd + 1);
    return MailMessage::summary(MailBoxFiles::headerOf(message), false).subject;
}

// The archive as it is, but without its bytes from `from` to `to`: written beside it
// in full, flushed, and renamed over it, so a stop at any moment leaves the archive
// either as it was or as it is meant to be.
Expected<void> cutOut(const QString& archivePath, int archive, qint64 size, qint64 from, qint64 to)
{
    struct stat facts {};
    if (::fstat(archive, &facts) != 0)
        return Error::system(errno);
    const QString folder = Paths::parent(archivePath);
    const UniqueFd dir(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return Error::system(errno);
    const QByteArray name = Paths::encode(Paths::fileName(archivePath));
    const QByteArray fresh = '.' + name + ".orvalis-neu";
    struct stat st {};
    if (::fstatat(dir.get(), fresh.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid())
        ::unlinkat(dir.get(), fresh.constData(), 0);
    UniqueFd out(::openat(dir.get(), fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          facts.st_mode & 07777));
    if (!out)
        return Error::system(errno);
    Expected<void> written;
    for (const auto& [begin, end] : {std::pair<qint64, qint64>{0, from}, std::pair<qint64, qint64>{to, size}}) {
        for (qint64 at = begin; written && at < end; at += kPiece) {
            const Expected<QByteArray> piece = readAt(archive, at, std::min(kPiece, end - at));
            if (!piece)
                written = piece.error();
            else if (piece->size() != std::min(kPiece, end - at))
                written = Error::system(EIO);
            else
                written = FileWrite::all(out.get(), *piece);
        }
    }
    if (written && ::fchmod(out.get(), facts.st_mode & 07777) != 0)
        written = Error::system(errno);
    if (written && ::fsync(out.get()) != 0)
        written = Error::system(errno);
    if (written && out.close() != 0)
        written = Error::system(errno);
    if (written && ::renameat(dir.get(), fresh.constData(), dir.get(), name.constData()) != 0)
        written = Error::system(errno);
    if (!written) {
        ::unlinkat(dir.get(), fresh.constData(), 0);
        return written;
    }
    ::fsync(dir.get());
    return {};
}

// Part of the block stands after the archive's old end, and something else may
// follow it: another program (Thunderbird) appended its next mail right after the
// half copy, with no line break before its "From " line. The half copy is the
// longest start of the block that stands there; where it is followed directly by a
// "From " line that is not the block's own, exactly the half copy is cut out and what
// follows stays whole. The block's leading line feeds stay, so that "From " line
// starts after an empty line as the format asks.
Settled settlePart(const MailStores::Account& account, const MailArchiveJournal::Entry& entry, int archive,
                   qint64 size, const std::optional<RecordedMail>& mail, const QString& sourceName)
{
    const QString archiveName = Paths::display(Paths::fileName(entry.archive));
    const QString oldEndText = CountText::number(entry.archiveSize);
    if (!mail || mail->marked)
        return {Settling::halfMayStay,
                QStringLiteral("in „%1“ kann ab Byte %2 (wo es vor der Verschiebung endete) der Anfang einer Mail aus "
                               "„%3“ stehen; wie weit er reicht, ließ sich nicht prüfen, weil sich „%3“ seither "
                               "geändert hat")
                    .arg(archiveName, oldEndText, Paths::display(sourceName))};
    const QByteArray block = entry.block(mail->bytes);
    // Enough to compare the whole block and to see a "From " line right after it.
    const Expected<QByteArray> tail =
        readAt(archive, entry.archiveSize, std::min(size - entry.archiveSize, entry.blockSize + 5));
    if (!tail)
        return {Settling::halfMayStay, QString()};
    qsizetype same = 0;
    while (same < tail->size() && same < block.size() && tail->at(same) == block.at(same))
        ++same;
    // Everything appended is a start of the block: cut back to the old length.
    if (size - entry.archiveSize == same) {
        if (::ftruncate(archive, entry.archiveSize) != 0)
            return {Settling::halfMayStay, QString()};
        ::fsync(archive);
        removeSummary(account, entry.archive);
        return {};
    }
    // The "From " line that follows the half copy starts at or before the first byte
    // that differs from the block, and that line is not the block's own: it differs
    // before its end.
    qsizetype from = -1;
    for (qsizetype at = std::min<qsizetype>(same, tail->size() - 5); at >= 0; --at) {
        if (QByteArrayView(*tail).sliced(at, 5) == "From ") {
            from = at;
            break;
        }
        if (tail->at(at) == '\n')
            break;
    }
    const bool ownLine = from >= 0 && QByteArrayView(*tail).sliced(from, same - from).contains('\n');
    // The archive still ends before the old end as it did when the record was made
    // (the line feeds the block starts with depend on it), so the cut is made in the
    // file the record describes, not in one rewritten in place since.
    char before[2] = {};
    const qint64 beforeSize = std::min<qint64>(entry.archiveSize, 2);
    const bool oldEnd = beforeSize == 0
        || (::pread(archive, before + 2 - beforeSize, size_t(beforeSize), entry.archiveSize - beforeSize) == beforeSize
            && (before[1] != '\n' ? 2 : before[0] != '\n' ? 1 : 0) == entry.lead);
    if (from < 0 || ownLine || !oldEnd) {
        return {Settling::halfMayStay,
                QStringLiteral("in „%1“ stehen ab Byte %2 (wo es vor der Verschiebung endete) höchstens %3 Bytes vom "
                               "Anfang der Mail „%4“ aus „%5“; was danach folgt, gehört nicht dazu")
                    .arg(archiveName, oldEndText, CountText::number(same), MailText::field(subjectOf(mail->bytes)),
                         Paths::display(sourceName))};
    }
    const qint64 keep = std::min<qint64>(entry.lead, from);
    if (keep < from) {
        if (!cutOut(entry.archive, archive, size, entry.archiveSize + keep, entry.archiveSize + from))
            return {Settling::halfMayStay, QString()};
    }
    removeSummary(account, entry.archive);
    return {};
}

// Settles a record whose files are the account's. Only what the move itself wrote is
// cut, and only the mail the move took is marked deleted; when the files changed in
// any other way since, nothing is touched.
Settled settleEntry(const MailStores::Account& account, const MailArchiveJournal::Entry& entry,
                    const QString& sourceName)
{
    qint64 size = 0;
    const UniqueFd archive = openRecorded(entry.archive, entry.archiveDevice, entry.archiveInode, O_RDWR, &size);
    if (!archive || size < entry.archiveSize)
        return {Settling::halfMayStay,
                QStringLiteral("„%1“ wurde seither ersetzt oder gekürzt; was darin steht, bleibt, wie es ist")
                    .arg(Paths::display(Paths::fileName(entry.archive)))};
    // Nothing was appended.
    if (size == entry.archiveSize)
        return {};
    qint64 sourceSize = 0;
    const UniqueFd source = openRecorded(entry.source, entry.sourceDevice, entry.sourceInode, O_RDWR, &sourceSize);
    const std::optional<RecordedMail> mail = source ? recordedMail(entry, source.get(), sourceSize) : std::nullopt;
    // The whole block stands after the old end: only the mark is left to do.
    if (size - entry.archiveSize >= entry.blockSize) {
        const Expected<QByteArray> appended = readAt(archive.get(), entry.archiveSize, entry.blockSize);
        if (appended && blockDigest(*appended) == entry.blockDigest) {
            if (!mail)
                return {Settling::mayBeTwice, QString()};
            if (!mail->marked) {
                if (::pwrite(source.get(), entry.newStatus.constData(), 4, entry.statusAt) != 4)
                    return {Settling::mayBeTwice, QString()};
                ::fsync(source.get());
            }
            removeSummary(account, entry.source);
            removeSummary(account, entry.archive);
            return {};
        }
    }
    // Part of the block, perhaps followed by what another program wrote.
    return settlePart(account, entry, archive.get(), size, mail, sourceName);
}

std::mutex notesMutex;
QStringList& pendingNotes()
{
    static QStringList notes;
    return notes;
}

void addNote(const QString& note)
{
    const std::lock_guard lock(notesMutex);
    pendingNotes().append(MailText::field(note));
}

// Settles the account's record (the profile's lock held). A record that cannot serve
// is set aside (named in a note) when the caller reports notes, else left for a run
// that does; no mailbox is changed for it.
void settleLocked(const MailStores::Account& account, Unsettled unsettled)
{
    const MailArchiveJournal::Reading reading = MailArchiveJournal::read(account.path);
    if (reading.state == MailArchiveJournal::Reading::State::none)
        return;
    const MailArchiveJournal::Entry& entry = reading.entry;
    // A record names an archive at the account's top and one of the account's mbox
    // folders as the source, by the paths the walk of the store found: a path that
    // leaves the account ("../"), or a file that is none of its folders, is never
    // opened.
    const auto source = std::find_if(account.boxes.cbegin(), account.boxes.cend(), [&entry](const MailStores::Box& box) {
        return box.format == MailStores::Format::mbox && box.path == entry.source;
    });
    const QString archiveName = Paths::fileName(entry.archive);
    const bool fits = reading.state == MailArchiveJournal::Reading::State::usable && source != account.boxes.cend()
        && Paths::parent(entry.archive) == account.path && MailStores::isArchiveName(archiveName)
        && entry.archive != entry.source;
    const Settled settled = fits ? settleEntry(account, entry, source->name) : Settled{Settling::halfMayStay, QString()};
    const Settling settling = settled.settling;
    if (settling == Settling::settled) {
        MailArchiveJournal::remove(account.path);
        return;
    }
    if (unsettled == Unsettled::leave)
        return;
    const bool setAside = MailArchiveJournal::setAside(account.path);
    const QString record = setAside ? QStringLiteral(" (Protokoll beiseitegelegt als „%1“)").arg(MailArchiveJournal::asideName())
                                    : QString();
    if (!fits) {
        addNote(QStringLiteral("Eine abgebrochene Mail-Verschiebung in „%1“ ließ sich nicht abschließen: ihr Protokoll "
                               "ist unbrauchbar%2 – im Archiv-Ordner kann eine halbe Kopie einer Mail liegen.")
                    .arg(Paths::display(account.name), record));
    } else if (settling == Settling::halfMayStay && !settled.place.isEmpty()) {
        addNote(QStringLiteral("Eine abgebrochene Mail-Verschiebung nach „%1“ ließ sich nicht sicher abschließen, weil "
                               "sich die Ordner seither geändert haben%2 – %3.")
                    .arg(Paths::display(archiveName), record, settled.place));
    } else if (settling == Settling::halfMayStay) {
        addNote(QStringLiteral("Eine abgebrochene Mail-Verschiebung nach „%1“ ließ sich nicht sicher abschließen, weil "
                               "sich die Ordner seither geändert haben%2 – in „%1“ kann eine halbe Kopie einer Mail "
                               "liegen.")
                    .arg(Paths::display(archiveName), record));
    } else {
        addNote(QStringLiteral("Eine abgebrochene Mail-Verschiebung nach „%1“ ließ sich nicht sicher abschließen, weil "
                               "sich „%2“ seither geändert hat%3 – die Mail kann jetzt in „%1“ und in „%2“ stehen.")
                    .arg(Paths::display(archiveName), Paths::display(source->name), record));
    }
}

MailArchiver::Observer& observer()
{
    static MailArchiver::Observer watching;
    return watching;
}

void notify(MailArchiver::Step step)
{
    if (observer())
        observer()(step);
}

Expected<QString> moveMbox(const MailStores::Account& account, const MailStores::Box& box,
                        const MailBoxFiles::Mail& mail, const MailBoxFiles::Listing& listing,
                        const QString& archiveName)
{
    const Expected<UniqueFd> profileLock = lockProfile(account.profile);
    if (!profileLock)
        return profileLock.error();
    // A move stopped before is settled first, so nothing is appended after half a mail.
    settleLocked(account, Unsettled::setAside);
    const Expected<MailStores::Box> target = MailStores::archive(account, archiveName);
    if (!target)
        return target.error();
    if (target->path == box.path)
        return box.path;

    struct stat sourceFacts {};
    const UniqueFd source = openMbox(box.path, O_RDWR, sourceFacts);
    if (!source)
        return Error::system(errno);
    MailArchiveJournal::Entry entry;
    const QString changed = QStringLiteral("Der Ordner „%1“ hat sich eben geändert – die Mail bleibt, wo sie ist.")
                                .arg(box.name);
    // The listing was read before the lock was taken, and settling may have changed
    // the source: the mail is moved only from the file as it was read.
    if (!unchanged(source.get(), listing))
        return refused(changed);
    const Expected<QByteArray> bytes = readAt(source.get(), mail.separator, mail.end - mail.separator);
    if (!bytes)
        return bytes.error();
    if (bytes->size() != mail.end - mail.separator)
        return refused(changed);
    const std::optional<MailMessage::StatusField> status =
        MailMessage::statusField(MailBoxFiles::headerOf(QByteArrayView(*bytes).sliced(mail.start - mail.separator)));
    if (!status)
        return refused(QStringLiteral("Die Mail hat keine Statuszeile von Thunderbird – sie bleibt, wo sie ist."));
    entry.statusAt = mail.start + status->offset;
    entry.newStatus = QByteArray::number(status->value | 0x0008, 16).rightJustified(4, '0');

    // The very mail (its Message-ID and content, status headers aside) stands in the
    // archive already, from an earlier move whose mark Thunderbird took back: it is
    // not appended a second time, only marked deleted where it is.
    const QByteArray content =
        MailMessage::contentDigest(QByteArrayView(*bytes).sliced(mail.start - mail.separator));
    if (MailBoxFiles::holdsCopy(target->path, mail.summary.id, content)) {
        if (!unchanged(source.get(), listing))
            return refused(changed);
        if (::pwrite(source.get(), entry.newStatus.constData(), 4, entry.statusAt) != 4)
            return Error::system(errno ? errno : EIO);
        ::fsync(source.get());
        removeSummary(account, box.path);
        return target->path;
    }

    struct stat archiveFacts {};
    const UniqueFd archive = openMbox(target->path, O_RDWR | O_APPEND, archiveFacts);
    if (!archive)
        return Error::system(errno);
    const qint64 oldSize = archiveFacts.st_size;
    // The new mail starts after an empty line, and ends with one for the next.
    if (oldSize > 0) {
        char tail[2] = {};
        const qint64 tailSize = std::min<qint64>(oldSize, 2);
        if (::pread(archive.get(), tail + 2 - tailSize, size_t(tailSize), oldSize - tailSize) != tailSize)
            return Error::system(errno ? errno : EIO);
        entry.lead = tail[1] != '\n' ? 2 : tail[0] != '\n' ? 1 : 0;
    }
    entry.trail = bytes->endsWith("\n\n") ? 0 : bytes->endsWith('\n') ? 1 : 2;
    const QByteArray block = entry.block(*bytes);
    const QByteArray digest = blockDigest(block);
    entry.archive = target->path;
    entry.archiveDevice = quint64(archiveFacts.st_dev);
    entry.archiveInode = quint64(archiveFacts.st_ino);
    entry.archiveSize = oldSize;
    entry.blockSize = block.size();
    entry.blockDigest = digest;
    entry.source = box.path;
    entry.sourceDevice = quint64(sourceFacts.st_dev);
    entry.sourceInode = quint64(sourceFacts.st_ino);
    entry.from = mail.separator;
    entry.to = mail.end;
    // The digits as they stand (Thunderbird may write them in either case).
    entry.oldStatus = bytes->mid(mail.start - mail.separator + status->offset, 4);
    // Before the first byte goes in, the record of what is about to happen is on the
    // disk: a stop anywhere from here on is settled by the next run.
    if (Expected<void> recorded = MailArchiveJournal::write(account.path, entry); !recorded)
        return recorded.error();
    notify(MailArchiver::Step::recorded);

    // The record goes only with what it describes: an archive that could not be cut
    // back keeps it, and the next run cuts it.
    const auto undo = [&] {
        if (::ftruncate(archive.get(), oldSize) == 0 && ::fsync(archive.get()) == 0)
            MailArchiveJournal::remove(account.path);
        removeSummary(account, target->path);
    };
    for (qint64 at = 0; at < block.size(); at += kPiece) {
        const qint64 size = std::min(kPiece, block.size() - at);
        if (Expected<void> written = FileWrite::all(archive.get(), block.constData() + at, size); !written) {
            undo();
            return written.error();
        }
        if (at + size < block.size())
            notify(MailArchiver::Step::appending);
    }
    if (::fsync(archive.get()) != 0) {
        const int error = errno;
        undo();
        return Error::system(error);
    }
    notify(MailArchiver::Step::appended);
    if (!unchanged(source.get(), listing)) {
        undo();
        return refused(changed);
    }
    if (::pwrite(source.get(), entry.newStatus.constData(), 4, entry.statusAt) != 4) {
        const int error = errno ? errno : EIO;
        undo();
        return Error::system(error);
    }
    ::fsync(source.get());
    notify(MailArchiver::Step::marked);
    removeSummary(account, box.path);
    removeSummary(account, target->path);
    MailArchiveJournal::remove(account.path);
    return target->path;
}

} // namespace

QString profileInUseText()
{
    return QStringLiteral("Thunderbird läuft – die Mail bleibt, wo sie ist.");
}

namespace {

// A Maildir name's unique part without mbsync's ",U=n" (the number belongs to the
// folder the mail leaves), and its info (":2," and the flags) when it has one.
std::pair<QString, QString> nameParts(const QString& fileName)
{
    const qsizetype info = fileName.lastIndexOf(QStringLiteral(":2,"));
    QString unique = info < 0 ? fileName : fileName.left(info);
    static const QRegularExpression uid(QStringLiteral(",U=[0-9]+"));
    unique.remove(uid);
    return {unique, info < 0 ? QString() : fileName.mid(info)};
}

} // namespace

QString curName(const QString& fileName)
{
    return nameParts(fileName).first + QStringLiteral(":2,") + MailBoxFiles::flags(fileName);
}

QString newName(const QString& fileName)
{
    const auto [unique, info] = nameParts(fileName);
    return unique + info;
}

void settle(const MailStores::Account& account, Unsettled unsettled)
{
    if (account.layout != MailStores::Layout::thunderbird || account.imapCache
        || !FileTree::exists(MailArchiveJournal::path(account.path)))
        return;
    // While Thunderbird has the profile open, its files are its own: the record waits.
    if (const Expected<UniqueFd> profileLock = lockProfile(account.profile))
        settleLocked(account, unsettled);
}

QStringList takeNotes()
{
    const std::lock_guard lock(notesMutex);
    return std::exchange(pendingNotes(), QStringList());
}

void setObserver(Observer watching)
{
    observer() = std::move(watching);
}

Expected<QString> move(const MailStores::Account& account, const MailStores::Box& box, const MailBoxFiles::Mail& mail,
                    const MailBoxFiles::Listing& listing, const QString& archiveName)
{
    if (account.imapCache)
        return refused(QStringLiteral("Die Mail liegt im IMAP-Zwischenspeicher von Thunderbird; verschieben kann sie "
                                      "nur Thunderbird selbst – die Mail bleibt, wo sie ist."));
    if (account.layout == MailStores::Layout::thunderbird) {
        if (box.format == MailStores::Format::mbox)
            return moveMbox(account, box, mail, listing, archiveName);
        // A Maildir folder of Thunderbird: the profile must be free as well.
        const Expected<UniqueFd> profileLock = lockProfile(account.profile);
        if (!profileLock)
            return profileLock.error();
        return moveMaildir(account, box, mail, archiveName);
    }
    return moveMaildir(account, box, mail, archiveName);
}

} // namespace MailArchiver
