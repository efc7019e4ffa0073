// Searches a generated tree of 200,000 files for a name with the pane's recursive name
// search (FolderSearch::find) and times it against `find -iname` and fd (fdfind) on the
// same tree. Goal: at most fd's time.
#include "BenchSupport.h"

#include "core/FolderSearch.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const QString root = Bench::scratchFolder(QStringLiteral("search-%1").arg(files));
    Bench::generateTree(root, files, [](const QByteArray& path, int) { Bench::writeFile(path); });

    // "Datei 42" once in every folder of 100 files: 2,000 hits, below the pane's cap,
    // so every side walks the whole tree.
    const QString query = QStringLiteral("datei 42");
    const std::atomic_bool cancelled{false};
    qsizetype hits = 0;
    const auto ours = [&] { hits = FolderSearch::find(root, query, false, cancelled).value_or(QList<FileItem>()).size(); };
    const QStringList findArguments{root, QStringLiteral("-iname"), u'*' + query + u'*'};
    ours();
    Bench::runTool(QStringLiteral("find"), findArguments);
    const double oursMs = Bench::bestOf(5, ours);
    const double findMs = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("find"), findArguments); });
    // One hit in every folder of 100 files that reaches "Datei 42".
    Bench::checkFound(QStringLiteral("hits"), hits, files / 100 + (files % 100 > 42 ? 1 : 0));
    Bench::report(QStringLiteral("name search in %1 files").arg(files), oursMs, QStringLiteral("find -iname"), findMs);

    const QString fd = QStandardPaths::findExecutable(QStringLiteral("fdfind")).isEmpty()
        ? QStandardPaths::findExecutable(QStringLiteral("fd"))
        : QStandardPaths::findExecutable(QStringLiteral("fdfind"));
    if (fd.isEmpty()) {
        std::printf("fd: not installed, no comparison\n");
        return Bench::exitStatus();
    }
    const QStringList fdArguments{QStringLiteral("--no-ignore"), QStringLiteral("--ignore-case"),
                                  QStringLiteral("--fixed-strings"), query, root};
    Bench::runTool(fd, fdArguments);
    const double fdMs = Bench::bestOf(5, [&] { Bench::runTool(fd, fdArguments); });
    Bench::report(QStringLiteral("name search in %1 files").arg(files), oursMs, QStringLiteral("fd"), fdMs);
    std::printf("goal: ratio against fd at most 1.00\n");
    return Bench::exitStatus();
}
