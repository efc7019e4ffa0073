#include "platform/ZipArchive.h"

#include "platform/ChildProcess.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/ProgramPath.h"
#include "platform/TemporaryFolder.h"
#include "platform/UniqueFd.h"
#include "platform/UniqueName.h"
#include "platform/WorkLocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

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

constexpr QByteArrayView kWorkPrefix = ".orvalis-zip-";

// The name of a work folder: the prefix and six letters or digits.
bool isWorkFolder(QByteArrayView name)
{
    if (name.size() != kWorkPrefix.size() + 6 || !name.startsWith(kWorkPrefix))
        return false;
    return std::all_of(name.begin() + kWorkPrefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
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

Expected<QString> create(const QString& folder, const QString& archive, const QStringList& names,
                         const std::function<bool()>& stop)
{
    const QString zip = program();
    // zip passes over a name it cannot find with a warning and still reports success;
    // an archive without that item must not pass for the whole.
    for (const QString& name : names) {
        if (!FileTree::exists(Paths::appending(folder, name)))
            return Error{ENOENT, QStringLiteral("„") + Paths::display(name) + QStringLiteral("“ wurde nicht gefunden.")};
    }

    if (stop && stop())
        return Error::system(ECANCELED);

    // What a killed run left in this folder goes first: only work folders the register
    // knows, whose writers are gone; anything of the user's of such a name stays.
    const QString place = Paths::parent(archive);
    (void)WorkLocks::removeUnheld(place, isWorkFolder, WorkLocks::Kinds::recorded);

    // zip writes the archive, through a work file of its own, into a folder of this
    // run's beside it (on its volume, so that the archive's move to its name holds).
    // Whatever zip leaves there when it is ended goes with that folder, and nothing
    // else: a file another program puts at the archive's name meanwhile stays as it is.
    WorkLocks::Patience patience(stop);
    const TemporaryFolder work(place, QString::fromLatin1(kWorkPrefix), patience);
    if (!work.path())
        return work.path().error();
    const std::optional<mode_t> mode = newFileMode(*work.path());
    const QString name = Paths::fileName(archive);
    const QString made = Paths::appending(*work.path(), name);

    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-q"),
                          QStringLiteral("-b"), *work.path(),         made};
    for (const QString& item : names)
        arguments.append(QStringLiteral("./") + item);

    // The names go to zip as their exact bytes, however they are encoded. zip runs in a
    // process group of its own, ended at once when stopped or when the program quits,
    // and by the kernel when the program is killed.
    const Expected<ChildProcess::Outcome> ran = ChildProcess::run(zip, arguments, {folder, std::nullopt, stop});
    if (!ran) {
        return Error::message(
            ::access(Paths::encode(zip).constData(), F_OK) == 0
                ? QStringLiteral("Das Programm „") + Paths::display(zip) + QStringLiteral("“ ließ sich nicht starten.")
                : QStringLiteral("Das Programm „") + Paths::display(zip)
                    + QStringLiteral("“ fehlt. Installiere das Paket „zip“."));
    }
    switch (ran->ending) {
    case ChildProcess::Outcome::Ending::exited:
        // An archive of a run that failed (some items unreadable) lacks them and must
        // not pass for the whole: it goes with the work folder.
        if (ran->exitCode != 0)
            return Error::message(exitText(ran->exitCode));
        break;
    case ChildProcess::Outcome::Ending::signalled:
        return Error::message(QStringLiteral("zip wurde unerwartet beendet."));
    // Ended here: stopped, or the program quits (a logout stops it as a cancel does);
    // no time limit is set.
    case ChildProcess::Outcome::Ending::stopped:
    case ChildProcess::Outcome::Ending::quitting:
    case ChildProcess::Outcome::Ending::timeLimit: return Error::system(ECANCELED);
    }
    if (mode)
        setMode(made, *mode);
    // Never over what is at the name now: the next free name then.
    return UniqueName::place(made, name, place);
}

} // namespace ZipArchive
