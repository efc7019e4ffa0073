/*
 * Keeps a crash record for one mail move per account folder: a small text file, written before the
 * archive grows and read back by a later run. MailArchiver fills an Entry and hands it to write,
 * which puts the text under a temporary name and renames it into place once it is flushed. After a
 * stop, read checks the file and parses it back into an Entry, and the caller then either drops
 * the record or sets it aside. No state is kept in memory between calls; the folder's directory
 * entries are the state, so callers must not run these steps against each other.
 */
#include "mail/MailArchiveJournal.h"

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace MailArchiveJournal {

namespace {

constexpr char kName[] = ".orvalis-archiv-journal";
constexpr char kHalfName[] = ".orvalis-archiv-journal.neu";
constexpr char kAsideName[] = ".orvalis-archiv-journal.beiseite";
// Compared as a whole line in parse, so changing this text makes records already on disk unusable.
constexpr QByteArrayView kFirstLine = "orvalis-archiv 1";
// A record is a few hundred bytes; anything much larger is none of ours.
constexpr qint64 kLimit = 64 * 1024;

// The later steps name files relative to this descriptor, so they stay in the folder that was
// opened even if its path is renamed meanwhile. The result is invalid when the last path component
// is a link or no folder.
UniqueFd openFolder(const QString& folder)
{
    return UniqueFd(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes name in the folder when it is a regular file of this user (never a link
// or anything someone else put there).
void removeOwn(int dir, const char* name)
{
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ::unlinkat(dir, name, 0);
}

// Paths and the digest are written as hex, so a space or line break in a file name cannot be taken
// for a separator. parse reads the words by position: a change of order here needs the same change
// there.
QByteArray text(const Entry& entry)
{
    using N = QByteArray;
    QByteArray out = kFirstLine.toByteArray() + '\n';
    out += "archiv " + Paths::encode(entry.archive).toHex() + ' ' + N::number(entry.archiveDevice) + ' '
        + N::number(entry.archiveInode) + ' ' + N::number(entry.archiveSize) + '\n';
    out += "block " + N::number(entry.blockSize) + ' ' + entry.blockDigest.toHex() + ' ' + N::number(entry.lead) + ' '
        + N::number(entry.trail) + '\n';
    out += "quelle " + Paths::encode(entry.source).toHex() + ' ' + N::number(entry.sourceDevice) + ' '
        + N::number(entry.sourceInode) + ' ' + N::number(entry.from) + ' ' + N::number(entry.to) + '\n';
    out += "status " + N::number(entry.statusAt) + ' ' + entry.oldStatus + ' ' + entry.newStatus + '\n';
    return out;
}

bool isStatus(const QByteArray& digits)
{
    return digits.size() == 4
           && std::all_of(digits.cbegin(), digits.cend(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::optional<Entry> parse(const QByteArray& data)
{
    const QList<QByteArray> lines = data.split('\n');
    // Five lines that each end in a line feed split into six parts, the last one empty. A record
    // cut before its final line feed fails here.
    if (lines.size() != 6 || lines.at(0) != kFirstLine || !lines.at(5).isEmpty())
        return std::nullopt;
    // An empty list means a wrong key or word count. Two spaces in a row yield an empty extra
    // word, so they are refused too.
    const auto fields = [&lines](int index, const char* key, qsizetype count) {
        QList<QByteArray> words = lines.at(index).split(' ');
        if (words.size() != count + 1 || words.first() != key)
            return QList<QByteArray>();
        words.removeFirst();
        return words;
    };
    // Shared by the number readers below: one bad word clears it for good, and the zeros they
    // return meanwhile are discarded by the check after all fields are read.
    bool ok = true;
    const auto whole = [&ok](const QByteArray& word) {
        bool read = false;
        const qint64 value = word.toLongLong(&read);
        ok = ok && read && value >= 0;
        return read && value >= 0 ? value : 0;
    };
    // Device and inode numbers use the full unsigned 64 bits, so they cannot go through the signed
    // reader.
    const auto unsignedWhole = [&ok](const QByteArray& word) {
        bool read = false;
        const quint64 value = word.toULongLong(&read);
        ok = ok && read;
        return value;
    };
    // The limit of 2 also keeps the narrowing to int exact and the padding built by Entry::block
    // small.
    const auto lineFeeds = [&ok, &whole](const QByteArray& word) {
        const qint64 value = whole(word);
        ok = ok && value <= 2;
        return value <= 2 ? int(value) : 0;
    };
    const QList<QByteArray> archive = fields(1, "archiv", 4);
    const QList<QByteArray> block = fields(2, "block", 4);
    const QList<QByteArray> source = fields(3, "quelle", 5);
    const QList<QByteArray> status = fields(4, "status", 3);
    if (archive.isEmpty() || block.isEmpty() || source.isEmpty() || status.isEmpty())
        return std::nullopt;
    Entry entry;
    entry.archive = Paths::decode(QByteArray::fromHex(archive.at(0)));
    entry.archiveDevice = unsignedWhole(archive.at(1));
    entry.archiveInode = unsignedWhole(archive.at(2));
    entry.archiveSize = whole(archive.at(3));
    entry.blockSize = whole(block.at(0));
    entry.blockDigest = QByteArray::fromHex(block.at(1));
    entry.lead = lineFeeds(block.at(2));
    entry.trail = lineFeeds(block.at(3));
    entry.source = Paths::decode(QByteArray::fromHex(source.at(0)));
    entry.sourceDevice = unsignedWhole(source.at(1));
    entry.sourceInode = unsignedWhole(source.at(2));
    entry.from = whole(source.at(3));
    entry.to = whole(source.at(4));
    entry.statusAt = whole(status.at(0));
    entry.oldStatus = status.at(1);
    entry.newStatus = status.at(2);
    // With both ends non-negative and in order, the subtractions below cannot overflow.
    if (!ok || entry.from > entry.to)
        return std::nullopt;
    // The block is the mail and at most four line feeds; a sum that overflows is
    // no size any file has.
    qint64 blockSize = 0;
    // For example, from 200 to 700 with lead 1 and trail 1 requires a recorded block size of 502.
    if (__builtin_add_overflow(entry.to - entry.from, qint64(entry.lead + entry.trail), &blockSize)
        || blockSize != entry.blockSize)
        return std::nullopt;
    // The status digits stand inside the mail.
    if (entry.statusAt < entry.from || entry.to - entry.statusAt < 4)
        return std::nullopt;
    // fromHex skips characters that are not hex, so a damaged digest shows up here by its length.
    if (entry.blockDigest.size() != 32 || !isStatus(entry.oldStatus) || !isStatus(entry.newStatus)
        || entry.archive.isEmpty() || entry.source.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace

QByteArray Entry::block(const QByteArray& mail) const
{
    return QByteArray(lead, '\n') + mail + QByteArray(trail, '\n');
}

QString path(const QString& accountFolder)
{
    return accountFolder + u'/' + QLatin1StringView(kName);
}

// Until the rename, a failure leaves an earlier record under the final name untouched. The caller
// may append only after success.
Expected<void> write(const QString& accountFolder, const Entry& entry)
{
    const UniqueFd dir = openFolder(accountFolder);
    if (!dir)
        return Error::system(errno);
    // A leftover from a stopped write would make the exclusive create below fail.
    removeOwn(dir.get(), kHalfName);
    UniqueFd file(::openat(dir.get(), kHalfName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return Error::system(errno);
    Expected<void> written = FileWrite::all(file.get(), text(entry));
    // Flushed before the rename, otherwise a power cut could leave the final name on a file
    // without its content.
    if (written && ::fsync(file.get()) != 0)
        written = Error::system(errno);
    if (written && file.close() != 0)
        written = Error::system(errno);
    if (written && ::renameat(dir.get(), kHalfName, dir.get(), kName) != 0)
        written = Error::system(errno);
    if (!written) {
        ::unlinkat(dir.get(), kHalfName, 0);
        return written;
    }
    // The record's name must be on the disk before the archive grows.
    if (::fsync(dir.get()) != 0) {
        // Saved first, because unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(dir.get(), kName, 0);
        return Error::system(error);
    }
    return {};
}

Reading read(const QString& accountFolder)
{
    Reading reading;
    const UniqueFd dir = openFolder(accountFolder);
    if (!dir)
        return reading;
    // A file still under this name never reached its rename, so write had not returned success and
    // no append had begun.
    removeOwn(dir.get(), kHalfName);
    struct stat st {};
    if (::fstatat(dir.get(), kName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Nothing there; anything else that cannot be looked at cannot be settled from.
        if (errno != ENOENT)
            reading.state = Reading::State::unusable;
        return reading;
    }
    // Set ahead of the checks, so each early return below reports unusable.
    reading.state = Reading::State::unusable;
    // Only this user's own regular file is read; a link, folder or pipe is not opened.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return reading;
    // The owner is checked again on the open descriptor, since the name may have come to stand for
    // another file after the lookup.
    const UniqueFd file(FileRead::openRegularAt(dir.get(), kName, FileRead::Links::refuse));
    if (!file || ::fstat(file.get(), &st) != 0 || st.st_uid != ::geteuid())
        return reading;
    // One byte more than a record may hold shows a file that is no record of ours.
    const Expected<QByteArray> data = FileRead::all(file, kLimit + 1);
    std::optional<Entry> entry = data && data->size() <= kLimit ? parse(*data) : std::nullopt;
    if (entry) {
        reading.state = Reading::State::usable;
        reading.entry = std::move(*entry);
    }
    return reading;
}

// Failure is not reported. If a finished move's record remains, the next settling finds the block
// whole and the mail marked, and removes it then.
void remove(const QString& accountFolder)
{
    const UniqueFd dir = openFolder(accountFolder);
    if (dir)
        removeOwn(dir.get(), kName);
}

// Also false when nothing stands at the record's name.
bool setAside(const QString& accountFolder)
{
    const UniqueFd dir = openFolder(accountFolder);
    if (!dir)
        return false;
    // Whatever stands there moves as it is (a link as the link); an earlier record
    // set aside gives way to it.
    if (::renameat(dir.get(), kName, dir.get(), kAsideName) != 0)
        return false;
    ::fsync(dir.get());
    return true;
}

QString asideName()
{
    return QLatin1StringView(kAsideName);
}

} // namespace MailArchiveJournal
