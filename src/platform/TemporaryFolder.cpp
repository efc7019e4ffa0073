#include "platform/TemporaryFolder.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QDir>

#include <stdlib.h>

#include <cerrno>

TemporaryFolder::TemporaryFolder(const QString& parent, const QString& prefix)
{
    QByteArray pattern =
        Paths::encode(Paths::appending(parent.isEmpty() ? QDir::tempPath() : parent, prefix + QStringLiteral("XXXXXX")));
    if (::mkdtemp(pattern.data()))
        m_path = Paths::decode(pattern);
    else
        m_error = errno;
}

TemporaryFolder::~TemporaryFolder()
{
    if (!m_path.isEmpty())
        (void)FileTree::remove(m_path, FileTree::Removal::makeWritable);
}

Expected<QString> TemporaryFolder::path() const
{
    return m_path.isEmpty() ? Expected<QString>(Error::system(m_error)) : m_path;
}
