#include "core/Maildir.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <QByteArray>

#include <sys/stat.h>

namespace Maildir {

namespace {

// True when a folder is at the path, a link not followed.
bool isFolderAt(const QByteArray& path)
{
    return FileTree::typeAt(path) == S_IFDIR;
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
