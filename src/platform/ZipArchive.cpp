#include "platform/ZipArchive.h"

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/ProgramPath.h"
#include "platform/Spawn.h"

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

QString program()
{
    return zipPath().path();
}

void setProgram(const QString& path)
{
    zipPath().set(path);
}

Expected<void> create(const QString& folder, const QString& archive, const QStringList& names)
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

    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-q"), archive};
    for (const QString& name : names)
        arguments.append(QStringLiteral("./") + name);

    // The names go to zip as their exact bytes, however they are encoded.
    const Expected<Spawn::Outcome> ran = Spawn::run(zip, arguments, folder);
    QString failure;
    if (!ran) {
        failure = ::access(Paths::encode(zip).constData(), F_OK) == 0
            ? QStringLiteral("Das Programm „") + Paths::display(zip) + QStringLiteral("“ ließ sich nicht starten.")
            : QStringLiteral("Das Programm „") + Paths::display(zip) + QStringLiteral("“ fehlt. Installiere das Paket „zip“.");
    } else if (ran->crashed) {
        failure = QStringLiteral("zip wurde unerwartet beendet.");
    } else if (ran->exitCode != 0) {
        failure = exitText(ran->exitCode);
    }
    if (failure.isEmpty())
        return {};
    // A failed run may still have written an archive with only some of the items:
    // that must not pass for the whole.
    if (isRegularFile(archive))
        ::unlink(Paths::encode(archive).constData());
    return Error::message(failure);
}

} // namespace ZipArchive
