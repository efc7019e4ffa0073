#include "core/Maildir.h"

#include "platform/Paths.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>

namespace Maildir {

namespace {

// True when a folder is at the path, a link not followed.
bool isFolderAt(const QByteArray& path)
{
    struct statx info {};
    return ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &info) == 0
        && (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
}

} // namespace

bool holdsParts(const QString& folder)
{
    const QByteArray base = Paths::encode(folder) + '/';
    return isFolderAt(base + "cur") && (isFolderAt(base + "new") || isFolderAt(base + "tmp"));
}

bool isPartName(const QString& name)
{
    return name == u"cur" || name == u"new" || name == u"tmp";
}

} // namespace Maildir
