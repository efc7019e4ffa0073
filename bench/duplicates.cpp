// Prints the duplicate files of the given folders as the cleanup agent finds them: one
// pair a line, the duplicate, a tab, and the copy that stays, each path as the bytes it
// has on disk.
//
//     orvalis-duplicates FOLDER…
//
// A folder that is missing, no folder, or one the agent does not search (a system
// location such as /usr) is named with the German reason on standard error, and the
// exit status is 1; the other folders are still searched. A folder that stopped at the
// candidate limit is named on standard error too.
#include "agent/AgentFiles.h"
#include "agent/DuplicateFinder.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstdio>

namespace {

void printError(const QString& line)
{
    std::fprintf(stderr, "%s\n", Paths::encode(line).constData());
}

// Why the finder would pass over the folder; empty when it searches it.
QString refusal(const QString& folder)
{
    if (!FileTree::exists(folder))
        return SystemError::itemLine(folder, ENOENT);
    if (!FileTree::isFolder(folder))
        return SystemError::itemLine(folder, ENOTDIR);
    if (!AgentFiles::isAllowed(folder))
        return folder + QStringLiteral(": Dieser Ordner ist geschützt und wird nicht angefasst.");
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: orvalis-duplicates ORDNER…\n");
        return 2;
    }
    const QString cwd = Paths::currentFolder();
    QStringList folders;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const QString folder = Paths::absolute(Paths::decode(argv[i]), cwd);
        if (const QString reason = refusal(folder); !reason.isEmpty()) {
            printError(reason);
            status = 1;
            continue;
        }
        folders.append(folder);
    }
    const DuplicateFinder::Findings findings = DuplicateFinder::searchDocuments(folders, KeptFolders::now());
    for (const QString& folder : findings.cutFolders)
        printError(DuplicateFinder::cutMessage(folder));
    QByteArray out;
    for (const DuplicatePair& pair : findings.pairs) {
        out += Paths::encode(pair.duplicate);
        out += '\t';
        out += Paths::encode(pair.kept);
        out += '\n';
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return status;
}
