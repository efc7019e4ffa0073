// orvalis-transfer: copies or moves files and folders into a folder with the program's own
// engine, the way a pane does it (hidden temporary copies, nothing overwritten), and
// prints what failed. The transfer benchmark drives the engine through it.
//
//   orvalis-transfer [--move] [--progress] [--no-flush] [--] SOURCE… FOLDER
//
// Options stand before the first source; "--" ends them, so that every argument after
// it is a name, also one that begins with "-". An unknown option is refused.
//
// --no-flush moves without bringing the copies to stable storage before the sources
// go: only for measuring what that flush costs, never for real data.
//
// Arguments are names exactly as given: no blank is trimmed and "~" is no home folder.
// An item of the same name in FOLDER is never replaced: it is reported as a failure.
// A source already in FOLDER is duplicated under a collision-free name (copy) or left
// alone (move); a folder into itself (or "/"), an empty argument and a source whose
// last part is "." or ".." are refused. Every refusal is printed and the exit status
// is 1 (2 for an empty target). Ctrl+C (or SIGTERM) cancels, and the program says
// "Wird abgebrochen …" as it passes the cancel on: the copy under way is removed, and
// no later item starts; what follows a complete copy is carried out still (a move's
// sources go once the copies are flushed), but a source still to be compared with its
// copy, or being compared, stays under its own name and its copy goes, and the move
// says so where the item was being compared or is now part at each place. Only when
// the cancel left anything undone does the program say "Abgebrochen." and end with 130.
#include "core/CopyTree.h"
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "platform/Durability.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueName.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

int signalPipe[2] = {-1, -1};

void handleSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void printLine(const QString& line)
{
    // Names go out as the bytes they are on disk.
    std::fprintf(stderr, "%s\n", Paths::encode(line).constData());
}

// How an item is named in a message: its name, or the whole path for "/".
QString label(const QString& path)
{
    const QString name = Paths::fileName(path);
    return name.isEmpty() ? path : name;
}

const QString emptyArgumentMessage = QStringLiteral("Leeres Argument: Es bezeichnet kein Objekt.");

// True when the last part of the path, trailing slashes aside, is "." or "..".
bool endsInDots(const QString& argument)
{
    QString path = argument;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.section(u'/', -1);
    return last == u"." || last == u"..";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Straight from argv through the names codec: QCoreApplication::arguments() would
    // turn bytes that are not UTF-8 into look-alike characters.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(Paths::decode(argv[i]));
    const QString usage = QStringLiteral("Aufruf: orvalis-transfer [--move] [--progress] [--no-flush] [--] QUELLE… ZIELORDNER");
    bool move = false;
    bool progress = false;
    qsizetype first = 0;
    for (; first < arguments.size(); ++first) {
        const QString& option = arguments.at(first);
        if (option == u"--") {
            ++first;
            break;
        }
        if (option == u"--move") {
            move = true;
        } else if (option == u"--progress") {
            progress = true;
        } else if (option == u"--no-flush") {
            Durability::setFlushing(false);
        } else if (option.startsWith(u'-') && option != u"-") {
            printLine(QStringLiteral("Unbekannte Option: ") + option);
            printLine(usage);
            return 2;
        } else {
            break; // the first source
        }
    }
    arguments = arguments.mid(first);
    if (arguments.size() < 2) {
        printLine(usage);
        return 2;
    }
    const QString cwd = Paths::currentFolder();
    if (arguments.last().isEmpty()) {
        printLine(emptyArgumentMessage);
        return 2;
    }
    const QString target = Paths::absolute(arguments.takeLast(), cwd);
    if (!FileTree::isFolder(target)) {
        printLine(target + QStringLiteral(": Das Objekt ist kein Ordner."));
        return 2;
    }

    QStringList failures;
    QList<TransferStep> steps;
    for (const QString& argument : std::as_const(arguments)) {
        // An unset variable in a script, or a path ending in "." or "..", would name the
        // working folder or one above it: refused, as cp and mv do.
        if (argument.isEmpty()) {
            failures.append(emptyArgumentMessage);
            continue;
        }
        if (endsInDots(argument)) {
            failures.append(argument + QStringLiteral(": Ein Pfad, der auf „.“ oder „..“ endet, wird nicht kopiert oder verschoben."));
            continue;
        }
        const QString source = Paths::absolute(argument, cwd);
        const QString name = Paths::fileName(source);
        if (!FileTree::exists(source)) {
            failures.append(SystemError::itemLine(label(source), ENOENT));
            continue;
        }
        // A folder never goes into itself; "/" holds every target.
        if (Paths::isInside(target, source, true)) {
            failures.append(label(source) + QStringLiteral(": ") + CopyTree::intoItselfMessage);
            continue;
        }
        if (Paths::parent(source) == target) {
            if (move)
                continue;
            // Names handed out to earlier arguments count as taken: the same item given
            // twice gets two copies.
            const Expected<QString> free = UniqueName::uniqueURL(name, target, [&steps](const QString& path) {
                return UniqueName::isTaken(path)
                    || std::any_of(steps.cbegin(), steps.cend(), [&path](const TransferStep& step) { return step.dst == path; });
            });
            if (!free.ok()) {
                failures.append(name + QStringLiteral(": ") + free.errorText());
                continue;
            }
            steps.append({source, *free, false});
            continue;
        }
        const QString destination = Paths::appending(target, name);
        if (FileTree::exists(destination)) {
            failures.append(SystemError::itemLine(name, EEXIST));
            continue;
        }
        steps.append({source, destination, false});
    }

    int status = 0;
    if (!steps.isEmpty()) {
        TransferJob job(move, Paths::fileName(target).isEmpty() ? target : Paths::fileName(target), int(steps.size()));
        // Ctrl+C and SIGTERM cancel as the panel's button does; the engine says when it
        // has stopped, and what the cancel left undone.
        std::unique_ptr<QSocketNotifier> notifier;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
            notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&job] {
                char byte = 0;
                [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
                if (!job.state()->cancelled())
                    printLine(QStringLiteral("Wird abgebrochen …"));
                job.state()->cancel();
            });
            std::signal(SIGINT, handleSignal);
            std::signal(SIGTERM, handleSignal);
        }
        if (progress) {
            QObject::connect(&job, &TransferJob::bytesChanged, &app, [&job] {
                std::fprintf(stderr, "\r%s  %s\033[K", qPrintable(job.title()), qPrintable(job.detail()));
            });
        }
        QObject::connect(&job, &TransferJob::finished, &app, [&](const QStringList& lines, bool cancelled) {
            failures += lines;
            QCoreApplication::exit(cancelled ? 130 : 0);
        });
        TransferEngine::start(&job, steps, move);
        status = app.exec();
        if (progress)
            std::fprintf(stderr, "\n");
        if (status == 130)
            printLine(QStringLiteral("Abgebrochen."));
    }
    for (const QString& line : std::as_const(failures))
        printLine(line);
    return status ? status : (failures.isEmpty() ? 0 : 1);
}
