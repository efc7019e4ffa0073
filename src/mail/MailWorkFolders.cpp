/*
 * Makes, releases and cleans up the folders that hold mail attachments for a short time.
 * makeWorkFolder() hands out a locked folder, and release() must follow once the run is done with
 * it. removeLeftovers() moves the cleanup to a worker, where locks decide which work folders in
 * the cache may go. Both sides depend on one naming rule: what makeWorkFolder() names, isHex6()
 * must accept.
 */
#include "mail/MailWorkFolders.h"

#include "core/KnownFolders.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueFd.h"
#include "platform/WorkLocks.h"

#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace MailWorkFolders {

namespace {

const QString previewName = QStringLiteral("Orvalis-Belege-Vorschau");
const QString importName = QStringLiteral("Orvalis-Mail-Import");

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// Lower-case digits are refused, so only names in the spelling makeWorkFolder() produces are ever
// considered for removal.
bool isHex6(QByteArrayView name)
{
    if (name.size() != 6)
        return false;
    for (const char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

QString previewRoot()
{
    return Paths::appending(cacheFolder(), previewName);
}

Expected<QString> ensurePreviewRoot()
{
    return PrivateFolder::inCache(previewName);
}

Expected<QString> makeWorkFolder()
{
    const Expected<QString> parent = PrivateFolder::inCache(importName);
    if (!parent)
        return parent.error();
    // O_NOFOLLOW makes the open fail if a link has taken the folder's place.
    const UniqueFd parentFd(::open(Paths::encode(*parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parentFd)
        return Error::system(errno);
    // The run's one folder: one wait at most, whatever the attempts.
    WorkLocks::Patience patience;
    // Id128 writes the UUID without braces or hyphens, so the first six characters are all hex
    // digits.
    return WorkLocks::makeFolder(
        *parent, parentFd.get(), [] { return QUuid::createUuid().toString(QUuid::Id128).left(6).toUpper().toLatin1(); },
        patience);
}

void release(const QString& workFolder)
{
    (void)FileTree::remove(workFolder, FileTree::Removal::makeWritable);
    // The lock is given up only after the removal, so a cleanup running meanwhile still sees the
    // folder as held.
    WorkLocks::release(workFolder);
}

void removeLeftovers()
{
    // The Downloads path is looked up on the calling thread and copied into the job.
    Background::start([downloads = KnownFolders::downloads()] { removeLeftoversNow(downloads); });
}

void removeLeftoversNow(const QString& downloads)
{
    const QString imports = Paths::appending(cacheFolder(), importName);
    {
        if (FileTree::exists(imports))
            (void)WorkLocks::removeUnheld(imports, isHex6);
        (void)FileTree::remove(Paths::appending(downloads, QStringLiteral(".Orvalis-Belege-Vorschau")),
                               FileTree::Removal::makeWritable);
        const UniqueFd dir(::open(Paths::encode(downloads).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            return;
        static constexpr QByteArrayView prefix("Orvalis-Mail-Import-");
        for (const QByteArray& name : FileTree::names(dir.get()).valueOr(QByteArrayList())) {
            // A name that is the bare prefix leaves an empty rest, which isHex6() refuses.
            // "Orvalis-Mail-Import-3FA09C" passes, "Orvalis-Mail-Import-3fa09c" does not.
            if (!name.startsWith(prefix) || !isHex6(QByteArrayView(name).sliced(prefix.size())))
                continue;
            struct stat facts {};
            // With AT_SYMLINK_NOFOLLOW a link is reported as a link, so links and plain files of a
            // matching name stay.
            if (::fstatat(dir.get(), name.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode))
                (void)FileTree::removeAt(dir.get(), name.constData(), FileTree::Removal::makeWritable);
        }
    }
}

} // namespace MailWorkFolders
