#include "mail/MailBoxFiles.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QtConcurrent/QtConcurrentMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace MailBoxFiles {

namespace {

// A header block larger than this is no mail header; the mail is read as far as this.
constexpr qint64 kHeaderLimit = 1 << 20;

// Opens a regular file for reading, relative to the folder open at dir (or the
// working folder), never through a link and never waiting on a pipe or device put in
// a mail's place; the program's reads leave access times alone where the owner may
// ask for it.
UniqueFd openFile(const char* path, int dir = AT_FDCWD)
{
    return UniqueFd(FileRead::openRegularAt(dir, path, FileRead::Links::refuse));
}

UniqueFd openFile(const QString& path)
{
    return openFile(Paths::encode(path).constData());
}

// The header block of the file open at fd: read into a buffer on the stack, which
// holds most headers whole (not the body: a read copies every byte it takes);
// longer ones are read on in growing pieces.
Expected<QByteArray> readHeader(int fd)
{
    char first[8 * 1024];
    // A short read of a regular file is its end.
    ssize_t got;
    do
        got = ::read(fd, first, sizeof first);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Error::system(errno);
    const QByteArrayView start(first, got);
    if (const qsizetype end = MailMessage::headerEnd(start); end >= 0 || got < ssize_t(sizeof first))
        return start.first(end >= 0 ? end : got).toByteArray();
    QByteArray data = start.toByteArray();
    for (qint64 wanted = 4 * qint64(sizeof first); ; wanted *= 4) {
        const qsizetype had = data.size();
        data.resize(wanted);
        const Expected<qint64> more = FileRead::fill(fd, data.data() + had, wanted - had);
        if (!more)
            return more.error();
        data.resize(had + *more);
        const qsizetype end = MailMessage::headerEnd(data);
        if (end >= 0)
            return data.left(end);
        if (*more < wanted - had || wanted >= kHeaderLimit)
            return data;
    }
}

bool isDeleted(const QByteArray& header)
{
    const std::optional<MailMessage::StatusField> status = MailMessage::statusField(header);
    return status && (status->value & 0x0008);
}

// The delivery time of an mbox "From " line ("From - Tue Mar 05 09:41:07 2024",
// "From someone@example.org Tue Mar  5 09:41:07 2024"), local time.
std::optional<qint64> separatorTime(QByteArrayView line)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QList<QByteArray> words = line.toByteArray().simplified().split(' ');
    for (qsizetype i = 2; i + 3 < words.size(); ++i) {
        const auto month = std::find_if(std::begin(months), std::end(months),
                                        [&](const char* name) { return words.at(i) == name; });
        if (month == std::end(months))
            continue;
        struct tm when {};
        bool dayOk = false, yearOk = false;
        when.tm_mday = words.at(i + 1).toInt(&dayOk);
        // Years outside the calendar mail programs write are no date (and would
        // overflow the year count of struct tm).
        const qint64 year = words.at(i + 3).toLongLong(&yearOk);
        if (!yearOk || year < 1 || year > 9999)
            continue;
        when.tm_year = int(year - 1900);
        when.tm_mon = int(month - std::begin(months));
        when.tm_isdst = -1;
        const QList<QByteArray> clock = words.at(i + 2).split(':');
        if (!dayOk || !yearOk || clock.size() != 3)
            continue;
        when.tm_hour = clock.at(0).toInt();
        when.tm_min = clock.at(1).toInt();
        when.tm_sec = clock.at(2).toInt();
        const time_t seconds = ::mktime(&when);
        if (seconds != time_t(-1))
            return qint64(seconds);
    }
    return std::nullopt;
}

// A mail that is still to be read, with what its name or separator told.
struct Pending {
    Mail mail;
    bool maildir = true;      // the header is still to be read from the mail's file:
    int folder = -1;          // the Maildir's cur/ or new/, open
    QByteArray name;          // the file's name in it
    const QString* folderPath = nullptr; // the path of cur/ or new/
    QByteArray header;        // mbox: the header block, cut from the file
    bool hasReceived = false; // the name or separator gave the time received
    bool usable = true;
    qint64 modified = 0;
};

void finish(Pending& pending)
{
    Mail& mail = pending.mail;
    QByteArray header = std::move(pending.header);
    if (pending.maildir) {
        mail.path = *pending.folderPath + u'/' + Paths::decode(pending.name);
        const UniqueFd fd = openFile(pending.name.constData(), pending.folder);
        if (!fd) {
            pending.usable = false;
            return;
        }
        // Only a file without a time in its name costs a look at its facts (the
        // open took regular files only).
        if (!pending.hasReceived) {
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
                pending.usable = false;
                return;
            }
            pending.modified = st.st_mtim.tv_sec;
        }
        Expected<QByteArray> read = readHeader(fd.get());
        if (!read) {
            pending.usable = false;
            return;
        }
        header = std::move(*read);
    }
    mail.summary = MailMessage::summary(header);
    // The mail's own dates first: a Maildir written today by a first sync, or a
    // restored backup, names every file with today.
    if (mail.summary.received)
        mail.received = *mail.summary.received;
    else if (mail.summary.date)
        mail.received = *mail.summary.date;
    else if (!pending.hasReceived)
        mail.received = pending.modified;
}

QList<Mail> finishAll(std::vector<Pending>& pending, qint64 after)
{
    QtConcurrent::blockingMap(pending, finish);
    // Sorted as positions, then moved once into place: a mail is a dozen fields.
    std::vector<quint32> order;
    order.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].usable && pending[i].mail.received > after)
            order.push_back(quint32(i));
    }
    std::stable_sort(order.begin(), order.end(), [&pending](quint32 left, quint32 right) {
        const Mail& a = pending[left].mail;
        const Mail& b = pending[right].mail;
        if (a.received != b.received)
            return a.received < b.received;
        if (a.path != b.path)
            return a.path < b.path;
        return a.start < b.start;
    });
    QList<Mail> mails;
    mails.reserve(qsizetype(order.size()));
    for (const quint32 i : order)
        mails.append(std::move(pending[i].mail));
    return mails;
}

Expected<Listing> readMaildir(const QString& folder, qint64 after)
{
    std::vector<Pending> pending;
    UniqueFd folders[2];
    QString paths[2];
    int index = 0;
    for (const char* sub : {"cur", "new"}) {
        const QString path = folder + u'/' + QLatin1StringView(sub);
        paths[index] = path;
        UniqueFd& folderFd = folders[index++];
        folderFd = UniqueFd(::open(Paths::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folderFd) {
            if (errno == ENOENT)
                continue;
            return Error::system(errno);
        }
        DIR* dir = ::fdopendir(::dup(folderFd.get()));
        if (!dir)
            return Error::system(errno);
        // Room for about as many mails as the folder's size suggests (an entry takes
        // at least its name and a few bytes more), so the list is not moved as it grows.
        struct stat folderFacts {};
        if (::fstat(folderFd.get(), &folderFacts) == 0)
            pending.reserve(pending.size() + size_t(std::clamp<qint64>(folderFacts.st_size / 24, 0, 1 << 20)));
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            // Looked at as bytes: the flags and the time are ASCII.
            const QByteArrayView nativeName(entry->d_name);
            const qsizetype info = nativeName.lastIndexOf(QByteArrayView(":2,"));
            if (info >= 0 && nativeName.sliced(info + 3).contains('T'))
                continue;
            const std::optional<qint64> delivered = deliveryTime(nativeName);
            if (delivered && *delivered <= after)
                continue;
            Pending& item = pending.emplace_back();
            item.folder = folderFd.get();
            item.folderPath = &paths[index - 1];
            item.name = nativeName.toByteArray();
            if (delivered) {
                item.mail.received = *delivered;
                item.hasReceived = true;
            }
        }
        ::closedir(dir);
    }
    Listing listing;
    listing.mails = finishAll(pending, after);
    return listing;
}

class MappedFile final {
public:
    MappedFile(const void* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<void*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const char* data() const { return static_cast<const char*>(m_data); }

private:
    const void* m_data;
    size_t m_size;
};

// Where the next "From " line begins at or after from: at the start of the file or of
// a line after an empty one, or wherever the line reads as a separator with a date.
qint64 nextSeparator(const char* data, qint64 size, qint64 from)
{
    if (from == 0 && size >= 5 && std::memcmp(data, "From ", 5) == 0)
        return 0;
    qint64 at = std::max<qint64>(from, 1);
    while (at < size) {
        const void* found = ::memmem(data + at - 1, size_t(size - at + 1), "\nFrom ", 6);
        if (!found)
            return size;
        const qint64 line = static_cast<const char*>(found) - data + 1;
        const bool afterEmpty = (line >= 2 && data[line - 2] == '\n')
            || (line >= 3 && data[line - 2] == '\r' && data[line - 3] == '\n');
        if (afterEmpty)
            return line;
        const char* lineEnd = static_cast<const char*>(std::memchr(data + line, '\n', size_t(size - line)));
        const qint64 length = (lineEnd ? lineEnd - data : size) - line;
        if (separatorTime(QByteArrayView(data + line, length)))
            return line;
        at = line + 1;
    }
    return size;
}

Expected<Listing> readMbox(const QString& file, qint64 after)
{
    const UniqueFd fd = openFile(file);
    if (!fd)
        return Error::system(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return Error::system(errno);
    if (!S_ISREG(st.st_mode))
        return Error::system(EISDIR);
    Listing listing;
    listing.size = st.st_size;
    listing.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (st.st_size == 0)
        return listing;
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED)
        return Error::system(errno);
    const MappedFile map(mapped, size_t(st.st_size));
    const char* data = map.data();
    const qint64 size = st.st_size;
    std::vector<Pending> pending;
    qint64 at = nextSeparator(data, size, 0);
    while (at < size) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at)));
        const qint64 start = lineEnd ? lineEnd - data + 1 : size;
        const qint64 end = nextSeparator(data, size, start);
        Pending item;
        item.maildir = false;
        item.modified = st.st_mtim.tv_sec;
        item.mail.path = file;
        item.mail.separator = at;
        item.mail.start = start;
        item.mail.end = end;
        item.header = headerOf(QByteArrayView(data + start, end - start));
        if (const std::optional<qint64> delivered = separatorTime(QByteArrayView(data + at, start - at))) {
            item.mail.received = *delivered;
            item.hasReceived = true;
        }
        const bool early = item.hasReceived && item.mail.received <= after;
        if (!early && !isDeleted(item.header))
            pending.push_back(std::move(item));
        at = end;
    }
    listing.mails = finishAll(pending, after);
    return listing;
}

} // namespace

bool holdsCopy(const QString& mboxFile, const QString& id, const QByteArray& contentDigest)
{
    const QByteArray needle = id.toUtf8();
    if (needle.isEmpty())
        return false;
    const UniqueFd fd = openFile(mboxFile);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED)
        return false;
    const MappedFile map(mapped, size_t(st.st_size));
    const char* data = map.data();
    const qint64 size = st.st_size;
    // The id's first mention, then the mails from there on: most archives never
    // mention it, and cost one search.
    const auto mention = [&](qint64 from) -> qint64 {
        const void* found = ::memmem(data + from, size_t(size - from), needle.constData(), size_t(needle.size()));
        return found ? static_cast<const char*>(found) - data : size;
    };
    qint64 next = mention(0);
    qint64 at = nextSeparator(data, size, 0);
    while (next < size && at < size) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at)));
        const qint64 start = lineEnd ? lineEnd - data + 1 : size;
        const qint64 end = nextSeparator(data, size, start);
        if (next < end) {
            const QByteArrayView message(data + start, end - start);
            const QByteArray header = headerOf(message);
            if (!isDeleted(header) && MailMessage::summary(header, false).id == id
                && MailMessage::contentDigest(message) == contentDigest)
                return true;
            next = mention(end);
        }
        at = end;
    }
    return false;
}

std::optional<QString> findAgain(const QString& path)
{
    struct stat st {};
    if (::lstat(Paths::encode(path).constData(), &st) == 0)
        return S_ISREG(st.st_mode) ? std::optional<QString>(path) : std::nullopt;
    const QString name = Paths::fileName(path);
    const qsizetype info = name.lastIndexOf(QStringLiteral(":2,"));
    const QString unique = info < 0 ? name : name.left(info);
    const QString maildir = Paths::parent(Paths::parent(path));
    for (const char* sub : {"cur", "new"}) {
        const QString folder = maildir + u'/' + QLatin1StringView(sub);
        DIR* dir = ::opendir(Paths::encode(folder).constData());
        if (!dir)
            continue;
        std::optional<QString> found;
        while (const dirent* entry = ::readdir(dir)) {
            const QString candidate = Paths::decode(QByteArrayView(entry->d_name));
            const qsizetype candidateInfo = candidate.lastIndexOf(QStringLiteral(":2,"));
            if ((candidateInfo < 0 ? candidate : candidate.left(candidateInfo)) != unique)
                continue;
            if (flags(candidate).contains(u'T'))
                break;
            const QString again = folder + u'/' + candidate;
            if (::lstat(Paths::encode(again).constData(), &st) == 0 && S_ISREG(st.st_mode))
                found = again;
            break;
        }
        ::closedir(dir);
        if (found)
            return found;
    }
    return std::nullopt;
}

QByteArray headerOf(QByteArrayView message)
{
    const QByteArrayView head = message.first(std::min<qsizetype>(message.size(), kHeaderLimit));
    const qsizetype headerSize = MailMessage::headerEnd(head);
    return head.first(headerSize < 0 ? head.size() : headerSize).toByteArray();
}

std::optional<qint64> deliveryTime(QStringView maildirName)
{
    qsizetype digits = 0;
    while (digits < maildirName.size() && maildirName.at(digits).isDigit() && maildirName.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0 || digits > 12 || digits >= maildirName.size() || maildirName.at(digits) != u'.')
        return std::nullopt;
    return maildirName.first(digits).toLongLong();
}

std::optional<qint64> deliveryTime(QByteArrayView maildirName)
{
    qsizetype digits = 0;
    qint64 value = 0;
    while (digits < maildirName.size() && maildirName.at(digits) >= '0' && maildirName.at(digits) <= '9') {
        value = value * 10 + (maildirName.at(digits) - '0');
        if (++digits > 12)
            return std::nullopt;
    }
    if (digits == 0 || digits >= maildirName.size() || maildirName.at(digits) != '.')
        return std::nullopt;
    return value;
}

QString localText(qint64 seconds)
{
    const time_t when = time_t(seconds);
    struct tm local {};
    if (!::localtime_r(&when, &local))
        return QString();
    char text[80];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(local.tm_year) + 1900,
                  local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return QString::fromLatin1(text);
}

QString flags(QStringView maildirName)
{
    const qsizetype info = maildirName.lastIndexOf(u":2,");
    return info < 0 ? QString() : maildirName.sliced(info + 3).toString();
}

Expected<Listing> read(const MailStores::Box& box, qint64 after)
{
    return box.format == MailStores::Format::mbox ? readMbox(box.path, after) : readMaildir(box.path, after);
}

Expected<QByteArray> message(const Mail& mail)
{
    const UniqueFd fd = openFile(mail.path);
    if (!fd)
        return Error::system(errno);
    if (mail.end <= 0) {
        // Read in one piece of the size the file has: a read to the end and no
        // piece after it, unless the file grew since.
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return Error::system(errno);
        QByteArray data(qsizetype(std::clamp<qint64>(st.st_size, 0, qint64(1) << 30)) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            ssize_t got;
            do
                got = ::read(fd.get(), data.data() + filled, size_t(data.size() - filled));
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return Error::system(errno);
            filled += got;
            // The end: nothing more, or all the file had when it was looked at.
            if (got == 0 || (filled >= st.st_size && filled < data.size()))
                break;
            if (filled == data.size())
                data.resize(data.size() * 2);
        }
        data.truncate(filled);
        return data;
    }
    if (::lseek(fd.get(), mail.start, SEEK_SET) < 0)
        return Error::system(errno);
    QByteArray data(mail.end - mail.start, Qt::Uninitialized);
    const Expected<qint64> got = FileRead::fill(fd.get(), data.data(), data.size());
    if (!got)
        return got.error();
    data.resize(*got);
    return data;
}

} // namespace MailBoxFiles
