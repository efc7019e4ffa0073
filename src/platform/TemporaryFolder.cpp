#include "platform/TemporaryFolder.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/WorkLocks.h"

#include <QDir>
#include <QRandomGenerator>

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>

namespace {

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
    const Expected<QString> made = WorkLocks::makeFolder(
        parent, parentFd.get(), [&prefix] { return Paths::encode(prefix + randomSuffix()); }, patience,
        WorkLocks::Record::yes);
    if (made)
        m_path = *made;
    else
        m_error = made.error();
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_path.isEmpty())
        return;
    const Expected<void> removed = FileTree::remove(m_path, FileTree::Removal::makeWritable);
    // What could not be removed stays locked and entered until the process ends; a
    // later cleanup takes it then. A folder of the system's temporary folder is held by
    // nobody, and there this lets go of nothing.
    if (removed || removed.errorCode() == ENOENT)
        WorkLocks::release(m_path);
}

Expected<QString> TemporaryFolder::path() const
{
    return m_path.isEmpty() ? Expected<QString>(m_error) : m_path;
}
