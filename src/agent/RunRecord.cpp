#include "agent/RunRecord.h"

#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kPrefix[] = "lauf-";
constexpr char kSuffix[] = ".jsonl";
// Beside a record that cannot be read: no start reads it again.
constexpr char kAsideSuffix[] = ".beiseite";

std::function<void(const QJsonObject&)>& observer()
{
    static std::function<void(const QJsonObject&)> installed;
    return installed;
}

QString kindText(RunRecord::Kind kind)
{
    return kind == RunRecord::Kind::undo ? QStringLiteral("undo") : QStringLiteral("execution");
}

QByteArray lineOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Whether the open record is still the one at its path (links not followed), not
// removed or replaced meanwhile.
bool recordStillAt(int fd, const QByteArray& path)
{
    struct stat opened {};
    struct stat there {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &there) == 0 && opened.st_dev == there.st_dev
        && opened.st_ino == there.st_ino;
}

} // namespace

QString RunRecord::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvalis/Agent-Verlauf");
}

void RunRecord::setObserver(std::function<void(const QJsonObject& line)> installed)
{
    observer() = std::move(installed);
}

Expected<std::shared_ptr<RunRecord>> RunRecord::begin(Kind kind, const QUuid& run, const QDateTime& date,
                                                     const QString& settingsFile)
{
    const QString place = folder();
    const Expected<QString> made = PrivateFolder::ensure(Paths::parent(place), Paths::fileName(place));
    if (!made)
        return made.error();
    std::shared_ptr<RunRecord> record(new RunRecord);
    // Locked as long as the run lives: no start takes the record for a leftover. A
    // start that looked at it before the lock saw an empty record, which it may remove:
    // then it is made again under another name.
    for (int attempt = 0; attempt < 3 && !record->m_fd; ++attempt) {
        record->m_path = *made + u'/' + QString::fromLatin1(kPrefix)
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QString::fromLatin1(kSuffix);
        const QByteArray encoded = Paths::encode(record->m_path);
        UniqueFd fd(::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            return Error::system(errno);
        if (lockRetrying(fd.get(), LOCK_EX) != 0) {
            const int failure = errno;
            ::unlink(encoded.constData());
            return Error::system(failure);
        }
        if (recordStillAt(fd.get(), encoded))
            record->m_fd = std::move(fd);
    }
    if (!record->m_fd)
        return Error::system(EAGAIN);
    const Expected<void> header = record->write({
        {QStringLiteral("record"), kindText(kind)},
        {QStringLiteral("run"), JsonFields::uuidText(run)},
        {QStringLiteral("date"), JsonFields::referenceSeconds(date)},
        {QStringLiteral("settings"), settingsFile},
    });
    if (!header) {
        ::unlink(Paths::encode(record->m_path).constData());
        return header.error();
    }
    return record;
}

RunRecord::~RunRecord() = default;

Expected<void> RunRecord::write(const QJsonObject& line)
{
    if (const std::function<void(const QJsonObject&)>& observe = observer())
        observe(line);
    const QByteArray bytes = lineOf(line);
    const std::lock_guard lock(m_mutex);
    if (m_finished || !m_fd)
        return Error::system(EBADF);
    if (const Expected<void> written = FileWrite::all(m_fd.get(), bytes); !written) {
        // Half a line would spoil the next one too.
        (void)::ftruncate(m_fd.get(), m_size);
        return written;
    }
    m_size += bytes.size();
    return {};
}

QString RunRecord::failureText(const QString& reason)
{
    return u"Der Verlauf kann nicht geschrieben werden: " + reason;
}

Expected<void> RunRecord::noteBefore(const QJsonObject& line)
{
    if (const Expected<void> written = write(line); !written)
        return Error::message(failureText(written.errorText()));
    return {};
}

void RunRecord::finish()
{
    const std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    // Gone before the lock is let go: no start meanwhile takes it for a leftover.
    ::unlink(Paths::encode(m_path).constData());
    m_fd.reset();
}

void RunRecord::Leftover::remove() const
{
    ::unlink(Paths::encode(path).constData());
    if (lock)
        lock->reset();
}

std::optional<QString> RunRecord::Leftover::setAside() const
{
    // Still locked: no start meanwhile takes it, and no run writes to it.
    const QString aside = path + QString::fromLatin1(kAsideSuffix);
    const bool moved = FileTree::renameNoReplace(path, aside).ok();
    if (lock)
        lock->reset();
    return moved ? std::optional(aside) : std::nullopt;
}

QString RunRecord::setAsideText(const QStringList& paths)
{
    QStringList named;
    for (const QString& path : paths)
        named.append(u"„" + Paths::display(path) + u"“");
    if (named.size() == 1)
        return u"Unlesbarer Verlauf eines abgebrochenen Laufs beiseitegelegt als " + named.first() + u'.';
    return u"Unlesbare Verläufe abgebrochener Läufe beiseitegelegt als " + named.join(QStringLiteral(", ")) + u'.';
}

QList<RunRecord::Leftover> RunRecord::leftovers(const QString& settingsFile)
{
    QList<Leftover> found;
    const QString place = folder();
    const QStringList names = QDir(place).entryList({QString::fromLatin1(kPrefix) + u'*' + QString::fromLatin1(kSuffix)},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = place + u'/' + name;
        const QByteArray encoded = Paths::encode(path);
        auto fd = std::make_shared<UniqueFd>(FileRead::openRegular(encoded, FileRead::Links::refuse));
        if (!*fd)
            continue;
        // Locked: its run is still going. Gone or replaced once locked: it has ended.
        if (lockRetrying(fd->get(), LOCK_EX | LOCK_NB) != 0 || !recordStillAt(fd->get(), encoded))
            continue;
        const Expected<QByteArray> text = FileRead::all(*fd);
        if (!text)
            continue;
        QList<QByteArray> lines = text->split('\n');
        // The last piece is what follows the last line end: a line cut short, or nothing.
        lines.removeLast();
        // A record whose first line was never written whole holds nothing.
        if (lines.isEmpty()) {
            ::unlink(encoded.constData());
            continue;
        }
        const QJsonObject header = QJsonDocument::fromJson(lines.takeFirst()).object();
        const std::optional<QUuid> run = JsonFields::uuid(header.value(QStringLiteral("run")));
        const std::optional<double> date = JsonFields::number(header.value(QStringLiteral("date")));
        const QString kind = header.value(QStringLiteral("record")).toString();
        const QString settings = header.value(QStringLiteral("settings")).toString();
        Leftover leftover;
        leftover.path = path;
        leftover.lock = std::move(fd);
        if (settings != settingsFile) {
            // Another settings file's record is its agent's to settle; one that names
            // ours another way, or a file no longer there, nobody reads.
            if (settings.startsWith(u'/') && FileTree::exists(settings)
                && !FileTree::sameItem(settings, settingsFile, FileTree::LastLink::follow))
                continue;
            leftover.unreadable = true;
        }
        if (!run || !date || (kind != kindText(Kind::execution) && kind != kindText(Kind::undo)))
            leftover.unreadable = true;
        if (leftover.unreadable) {
            found.append(std::move(leftover));
            continue;
        }
        leftover.kind = kind == kindText(Kind::undo) ? Kind::undo : Kind::execution;
        leftover.run = *run;
        leftover.date = JsonFields::fromReferenceSeconds(*date);
        for (const QByteArray& line : std::as_const(lines)) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject())
                leftover.lines.append(document.object());
        }
        found.append(std::move(leftover));
    }
    return found;
}
