#include "platform/TemporaryFolder.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/WorkLocks.h"

#include <QDir>
#include <QRandomGenerator>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

// Names tried before giving up on a folder full of work folders.
constexpr int kAttempts = 100;

// Six random characters of the kind mkdtemp takes.
QString randomSuffix()
{
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters - 1))]);
    return suffix;
}

} // namespace

TemporaryFolder::TemporaryFolder(const QString& parent, const QString& prefix)
{
    QByteArray pattern =
        Paths::encode(Paths::appending(parent.isEmpty() ? QDir::tempPath() : parent, prefix + QStringLiteral("XXXXXX")));
    if (::mkdtemp(pattern.data()))
        m_path = Paths::decode(pattern);
    else
        m_error = Error::system(errno);
}

TemporaryFolder::TemporaryFolder(const QString& parent, const QString& prefix, WorkLocks::Patience& patience)
{
    const UniqueFd parentFd(::open(Paths::encode(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd) {
        m_error = Error::system(errno);
        return;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Made, locked and entered under the folder's shared lock, so that no cleanup
        // meets it in between.
        const Expected<WorkLocks::Creation> creation = WorkLocks::Creation::take(parentFd.get(), patience);
        if (!creation) {
            m_error = creation.error();
            return;
        }
        const QString name = prefix + randomSuffix();
        const QByteArray encoded = Paths::encode(name);
        if (::mkdirat(parentFd.get(), encoded.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = Error::system(errno);
            return;
        }
        m_path = Paths::appending(parent, name);
        const UniqueFd made(
            ::openat(parentFd.get(), encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made) {
            WorkLocks::hold(m_path, made.get(), parentFd.get(), WorkLocks::Record::yes);
            m_held = true;
        }
        return;
    }
    m_error = Error::system(EEXIST);
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_path.isEmpty())
        return;
    const Expected<void> removed = FileTree::remove(m_path, FileTree::Removal::makeWritable);
    // What could not be removed stays locked and entered until the process ends; a
    // later cleanup takes it then.
    if (m_held && (removed || removed.errorCode() == ENOENT))
        WorkLocks::release(m_path);
}

Expected<QString> TemporaryFolder::path() const
{
    return m_path.isEmpty() ? Expected<QString>(m_error) : m_path;
}
