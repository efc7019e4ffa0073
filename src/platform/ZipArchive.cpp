#include "platform/ZipArchive.h"

#include "platform/ChildProcess.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/ProgramPath.h"
#include "platform/TemporaryFolder.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <cerrno>

namespace ZipArchive {

namespace {

ProgramPath& zipPath()
{
    static ProgramPath path([] { return QStringLiteral("/usr/bin/zip"); });
    return path;
}

// The exit codes of zip that a user can act on, in German; the rest by number.
QString exitText(int code)
{
    switch (code) {
    case 4:
    case 5: return QStringLiteral("Nicht genug Arbeitsspeicher.");
    case 9: return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case 11:
    case 12: return QStringLiteral("Die ausgewählten Objekte wurden nicht gefunden.");
    case 13:
    case 18: return QStringLiteral("Nicht alle ausgewählten Objekte konnten gelesen werden.");
    case 14:
    case 15: return QStringLiteral("Das Archiv konnte nicht geschrieben werden.");
    default: return QStringLiteral("zip endete mit dem Fehlercode %1.").arg(code);
    }
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(Paths::encode(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The rights a new file gets in folder (0666 less the umask, or as a default ACL
// says), learnt from a file made there: what zip gives an archive it writes beside
// itself, and its work file elsewhere (-b) does not get.
std::optional<mode_t> newFileMode(const QString& folder)
{
    const QByteArray probe = Paths::encode(Paths::appending(folder, QStringLiteral("rechte")));
    const UniqueFd file(::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file)
        return std::nullopt;
    struct stat info {};
    const bool known = ::fstat(file.get(), &info) == 0;
    ::unlink(probe.constData());
    return known ? std::optional<mode_t>(info.st_mode & 07777) : std::nullopt;
}

// Gives the regular file at path (never through a link) these rights.
void setMode(const QString& path, mode_t mode)
{
    const UniqueFd file(::open(Paths::encode(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(file.get(), mode);
}

} // namespace

QString program()
{
    return zipPath().path();
}

void setProgram(const QString& path)
{
    zipPath().set(path);
}

Expected<void> create(const QString& folder, const QString& archive, const QStringList& names,
                      const std::function<bool()>& stop)
{
    const QString zip = program();
    // zip adds to an archive that is already there; what someone put under the name
    // since it was chosen is neither extended nor removed.
    if (FileTree::exists(archive))
        return Error::system(EEXIST);

    // zip passes over a name it cannot find with a warning and still reports success;
    // an archive without that item must not pass for the whole.
    for (const QString& name : names) {
        if (!FileTree::exists(Paths::appending(folder, name)))
            return Error{ENOENT, QStringLiteral("„") + Paths::display(name) + QStringLiteral("“ wurde nicht gefunden.")};
    }

    if (stop && stop())
        return Error::system(ECANCELED);

    // zip writes the archive as a work file and renames it once whole. The work file
    // goes into a folder of this run's own beside the archive (on its volume, so the
    // rename holds), and whatever zip leaves there when it is ended goes with that
    // folder; no file of anyone else's is ever taken for one of zip's.
    const TemporaryFolder work(Paths::parent(archive), QStringLiteral(".orvalis-zip-"));
    if (!work.path())
        return work.path().error();
    const std::optional<mode_t> mode = newFileMode(*work.path());

    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-q"),
                          QStringLiteral("-b"), *work.path(),         archive};
    for (const QString& name : names)
        arguments.append(QStringLiteral("./") + name);

    // The names go to zip as their exact bytes, however they are encoded. zip runs in a
    // process group of its own, ended at once when stopped or when the program quits.
    const Expected<ChildProcess::Outcome> ran = ChildProcess::run(zip, arguments, {folder, std::nullopt, stop});
    std::optional<Error> failure;
    if (!ran) {
        failure = Error::message(
            ::access(Paths::encode(zip).constData(), F_OK) == 0
                ? QStringLiteral("Das Programm „") + Paths::display(zip) + QStringLiteral("“ ließ sich nicht starten.")
                : QStringLiteral("Das Programm „") + Paths::display(zip)
                    + QStringLiteral("“ fehlt. Installiere das Paket „zip“."));
    } else {
        switch (ran->ending) {
        case ChildProcess::Outcome::Ending::exited:
            if (ran->exitCode != 0)
                failure = Error::message(exitText(ran->exitCode));
            break;
        case ChildProcess::Outcome::Ending::signalled:
            failure = Error::message(QStringLiteral("zip wurde unerwartet beendet."));
            break;
        // Ended here: stopped, or the program quits (a logout stops it as a cancel does);
        // no time limit is set.
        case ChildProcess::Outcome::Ending::stopped:
        case ChildProcess::Outcome::Ending::quitting:
        case ChildProcess::Outcome::Ending::timeLimit: failure = Error::system(ECANCELED); break;
        }
    }
    if (!failure) {
        if (mode)
            setMode(archive, *mode);
        return {};
    }
    // zip puts the archive under its name only once it has written it: a run that
    // failed then (some items unreadable) leaves an archive without them, which must
    // not pass for the whole, and a stopped run leaves none.
    if (isRegularFile(archive))
        ::unlink(Paths::encode(archive).constData());
    return *failure;
}

} // namespace ZipArchive
