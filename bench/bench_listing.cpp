// Reads every entry of a folder of 100,000 files (some tagged) into FileItems and
// times it against `ls -l` on the same folder.
#include "BenchSupport.h"

#include "core/FileItem.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString folder = Bench::scratchFolder(QStringLiteral("listing-%1").arg(count));
    Bench::generateFolder(folder, count);

    qsizetype listed = 0;
    // Warm the caches for both sides first, then take the best of a few runs each.
    (void)FileItem::list(folder);
    Bench::runTool(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
    const double ours = Bench::bestOf(5, [&] { listed = FileItem::list(folder).valueOr({}).size(); });
    const double ls = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("ls"), {QStringLiteral("-l"), folder}); });
    Bench::checkFound(QStringLiteral("entries read"), listed, count);
    Bench::report(QStringLiteral("listing %1 entries").arg(count), ours, QStringLiteral("ls -l"), ls);
    return Bench::exitStatus();
}
