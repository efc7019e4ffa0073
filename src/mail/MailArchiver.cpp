#include "mail/MailArchiver.h"

#include "mail/MailMessage.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QDateTime>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace MailArchiver {

namespace {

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

Expected<QString> moveMaildir(const MailStores::Account& account, const MailStores::Box& box,
                           const MailBoxFiles::Mail& mail, const QString& archiveName)
{
    const Expected<MailStores::Box> target = MailStores::archive(account, archiveName);
    if (!target)
        return target.error();
    if (target->path == box.path)
        return mail.path;
    const QString fileName = Paths::fileName(mail.path);
    QString name = curName(fileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString to = target->path + QStringLiteral("/cur/") + name;
        const Expected<void> moved = FileTree::renameNoReplace(mail.path, to);
        if (moved)
            return to;
        if (moved.errorCode() != EEXIST)
            return moved.error();
        // Another mail took the name: a new unique part, as the Maildir rules ask.
        const QString flags = MailBoxFiles::flags(fileName);
        name = freshUniquePart() + QStringLiteral(":2,") + flags;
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
// link, and the open never waits on a pipe or device put in its place.
UniqueFd openMbox(const QString& path, int flags)
{
    UniqueFd fd(::open(Paths::encode(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return fd;
    struct stat st {};
    int refusal = 0;
    if (::fstat(fd.get(), &st) != 0)
        refusal = errno;
    else if (!S_ISREG(st.st_mode))
        refusal = S_ISDIR(st.st_mode) ? EISDIR : FileRead::kNotRegular;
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

Expected<QString> moveMbox(const MailStores::Account& account, const MailStores::Box& box,
                        const MailBoxFiles::Mail& mail, const MailBoxFiles::Listing& listing,
                        const QString& archiveName)
{
    const Expected<UniqueFd> profileLock = lockProfile(account.profile);
    if (!profileLock)
        return profileLock.error();
    const Expected<MailStores::Box> target = MailStores::archive(account, archiveName);
    if (!target)
        return target.error();
    if (target->path == box.path)
        return box.path;

    const UniqueFd source = openMbox(box.path, O_RDWR);
    if (!source)
        return Error::system(errno);
    const QString changed = QStringLiteral("Der Ordner „%1“ hat sich eben geändert – die Mail bleibt, wo sie ist.")
                                .arg(box.name);
    if (!unchanged(source.get(), listing))
        return refused(changed);
    QByteArray bytes(mail.end - mail.separator, Qt::Uninitialized);
    if (::lseek(source.get(), mail.separator, SEEK_SET) < 0)
        return Error::system(errno);
    const Expected<qint64> got = FileRead::fill(source.get(), bytes.data(), bytes.size());
    if (!got)
        return got.error();
    if (*got != bytes.size())
        return refused(changed);
    const std::optional<MailMessage::StatusField> status =
        MailMessage::statusField(MailBoxFiles::headerOf(QByteArrayView(bytes).sliced(mail.start - mail.separator)));
    if (!status)
        return refused(QStringLiteral("Die Mail hat keine Statuszeile von Thunderbird – sie bleibt, wo sie ist."));

    const UniqueFd archive = openMbox(target->path, O_RDWR | O_APPEND);
    if (!archive)
        return Error::system(errno);
    struct stat st {};
    if (::fstat(archive.get(), &st) != 0)
        return Error::system(errno);
    const qint64 oldSize = st.st_size;
    // The new mail starts after an empty line, and ends with one for the next.
    QByteArray block;
    if (oldSize > 0) {
        char tail[2] = {};
        const qint64 tailSize = std::min<qint64>(oldSize, 2);
        if (::pread(archive.get(), tail + 2 - tailSize, size_t(tailSize), oldSize - tailSize) != tailSize)
            return Error::system(errno ? errno : EIO);
        if (tail[1] != '\n')
            block += "\n\n";
        else if (tail[0] != '\n')
            block += '\n';
    }
    block += bytes;
    if (!block.endsWith('\n'))
        block += '\n';
    if (!block.endsWith("\n\n"))
        block += '\n';
    const auto undo = [&] {
        const int ignored = ::ftruncate(archive.get(), oldSize);
        Q_UNUSED(ignored);
        ::fsync(archive.get());
    };
    if (Expected<void> written = FileWrite::all(archive.get(), block); !written) {
        undo();
        return written.error();
    }
    if (::fsync(archive.get()) != 0) {
        const int error = errno;
        undo();
        return Error::system(error);
    }
    if (!unchanged(source.get(), listing)) {
        undo();
        return refused(changed);
    }
    const QByteArray flagged = QByteArray::number(status->value | 0x0008, 16).rightJustified(4, '0');
    const qint64 at = mail.start + status->offset;
    if (::pwrite(source.get(), flagged.constData(), 4, at) != 4) {
        const int error = errno ? errno : EIO;
        undo();
        return Error::system(error);
    }
    ::fsync(source.get());
    return target->path;
}

} // namespace

QString profileInUseText()
{
    return QStringLiteral("Thunderbird läuft – die Mail bleibt, wo sie ist.");
}

QString curName(const QString& fileName)
{
    const qsizetype info = fileName.lastIndexOf(QStringLiteral(":2,"));
    QString unique = info < 0 ? fileName : fileName.left(info);
    static const QRegularExpression uid(QStringLiteral(",U=[0-9]+"));
    unique.remove(uid);
    return unique + QStringLiteral(":2,") + MailBoxFiles::flags(fileName);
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
