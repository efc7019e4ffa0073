#include "update/UpdateStaging.h"

#include "core/Edition.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "update/SignedList.h"
#include "update/UpdateArchive.h"
#include "update/UpdateLibrary.h"
#include "update/UpdateLimits.h"
#include "update/Updater.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace UpdateStaging {

namespace {

QString unpackFailed()
{
    return QStringLiteral("Das Update-Archiv ließ sich nicht entpacken.");
}

// What the user is told of an archive that could not be unpacked.
QString unpackFailure(const Error& error)
{
    switch (error.code) {
    case EFBIG:
        return QStringLiteral("Das Update-Archiv ist ungewöhnlich groß – das Entpacken wurde abgebrochen.");
    case ENOSPC:
        return QStringLiteral("Für das Update ist neben dem Programmordner nicht genug Platz – das Entpacken wurde "
                              "abgebrochen, bevor der Datenträger voll war.");
    default:
        return unpackFailed();
    }
}

} // namespace

QString stagedPath(const QString& installed)
{
    return Paths::appending(Paths::parent(installed), QStringLiteral(".") + Edition::appName() + QStringLiteral("-neu"));
}

Expected<QString> prepare(const QString& zip, const QString& installed, const QByteArray& publicKey)
{
    // Unpacking and checking need the update module; without it nothing is begun.
    if (!UpdateLibrary::get())
        return Error::message(UpdateLibrary::unavailable());
    const QString parent = Paths::parent(installed);
    if (::access(Paths::encode(parent).constData(), W_OK) != 0 || ::access(Paths::encode(installed).constData(), W_OK) != 0)
        return Error::message(QStringLiteral("Keine Schreibrechte für ") + parent
                              + QStringLiteral(". Bitte die neue Version von Hand in diesen Ordner entpacken."));
    QByteArray pattern = Paths::encode(Paths::appending(parent, QStringLiteral(".Orvalis-Update-XXXXXX")));
    const QString staging = ::mkdtemp(pattern.data()) ? Paths::decode(pattern) : QString();
    // From here on every failure takes the staging folder with it.
    const auto failed = [&staging](const QString& message, const QString& why = {}) -> Error {
        if (!why.isEmpty())
            qWarning("Update nicht installiert: %s", qUtf8Printable(why));
        if (!staging.isEmpty())
            (void)FileTree::remove(staging, FileTree::Removal::makeWritable);
        return Error::message(message);
    };
    if (staging.isEmpty())
        return failed(unpackFailed(), SystemError::text(errno));
    if (const Expected<void> unpacked = UpdateArchive::unpack(zip, staging, UpdateLimits::current()); !unpacked)
        return failed(unpackFailure(unpacked.error()), unpacked.errorText());

    // The new folder itself, not a link that would point elsewhere once moved.
    const QString fresh = Paths::appending(staging, Edition::appName());
    struct stat status {};
    const bool isFolder = ::lstat(Paths::encode(fresh).constData(), &status) == 0 && S_ISDIR(status.st_mode);
    if (!isFolder || Updater::identifier(fresh) != Updater::identifier(installed)
        || Updater::currentBuild(fresh) <= Updater::currentBuild(installed))
        return failed(QStringLiteral("Das Archiv enthält keine neuere ") + Edition::appName()
                      + QStringLiteral("-Version."));
    // The signed list stands in for the code signature: nothing of the new folder is
    // started unless every file in it is the one the release key signed.
    if (const Expected<void> verified = SignedList::verify(fresh, publicKey); !verified)
        return failed(QStringLiteral("Die Signatur des Updates passt nicht – aus Sicherheitsgründen nicht installiert."),
                      verified.errorText());

    const QString staged = stagedPath(installed);
    if (FileTree::exists(staged))
        (void)FileTree::remove(staged, FileTree::Removal::makeWritable);
    if (const Expected<void> moved = FileTree::renameNoReplace(fresh, staged); !moved)
        return failed(moved.errorText());
    (void)FileTree::remove(staging, FileTree::Removal::makeWritable);
    return staged;
}

} // namespace UpdateStaging
