/*
 * Creates folders that only the current user can enter, and deletes single files by name inside a
 * folder. Both work on an opened folder descriptor, so that the checks and the change that follows
 * apply to the same folder even if its path is replaced meanwhile. Failures come back as Error
 * values, either from errno or with a German message.
 */
#include "platform/PrivateFolder.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

Expected<QString> ensure(const QString& parent, const QString& name)
{
    if (Expected<void> made = FileTree::makePath(parent); !made)
        return made.error();
    const QString folder = Paths::appending(parent, name);
    const QByteArray encoded = Paths::encode(folder);
    // An existing folder is accepted here and has to pass the same checks below as a new one.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return Error::system(errno);
    // Checked on the opened folder itself, so nothing can be swapped in between.
    const UniqueFd fd(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return errno == ELOOP || errno == ENOTDIR
                   ? Error::message(QStringLiteral("„%1“ ist kein eigener Ordner.").arg(folder))
                   : Error::system(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Error::system(errno);
    // Ownership comes before the mode change, since a privileged process could otherwise alter
    // another user's folder.
    if (info.st_uid != ::geteuid())
        return Error::message(QStringLiteral("„%1“ gehört einem anderen Benutzer.").arg(folder));
    // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both set back to
    // 0700.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        return Error::system(errno);
    return folder;
}

Expected<QString> inCache(const QString& name)
{
    return ensure(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), name);
}

Expected<void> removeFile(const QString& folder, const QString& name)
{
    // A slash would let the name reach into another folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/'))
        return Error::message(QStringLiteral("„%1“ ist kein Dateiname.").arg(name));
    const UniqueFd dir(::open(Paths::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return Error::system(errno);
    const QByteArray encoded = Paths::encode(name);
    struct stat info {};
    // A file that is already gone counts as removed, here and at the unlink below.
    if (::fstatat(dir.get(), encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Expected<void>() : Expected<void>(Error::system(errno));
    // A symbolic link is allowed because unlinkat removes the link and leaves its target alone.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return Error::message(QStringLiteral("„%1“ ist keine Datei.").arg(name));
    if (::unlinkat(dir.get(), encoded.constData(), 0) != 0 && errno != ENOENT)
        return Error::system(errno);
    return {};
}

} // namespace PrivateFolder
