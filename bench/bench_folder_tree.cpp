// Opens a node of 10,000 subfolders in a fresh FolderTree (every other one holding
// 100 files and one subfolder, so half the probes find a subfolder and half find
// none) and times it against `find DIR -mindepth 1 -maxdepth 2 -type d` on the same
// tree: from the request until the subfolders have arrived (a folder this big is read
// on a worker, the request itself answers nothing yet). Goal: at most find's time.
#include "BenchSupport.h"

#include "places/FolderTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>

#include <cstdio>

namespace {

void generate(const QString& root, int folders)
{
    const QString marker = root + QStringLiteral("/.fertig");
    if (QFile::exists(marker))
        return;
    QDir().mkpath(root);
    for (int i = 0; i < folders; ++i) {
        const QString folder = root + QStringLiteral("/Ordner %1").arg(i);
        QDir().mkpath(folder);
        if (i % 2 != 0)
            continue;
        QDir().mkpath(folder + QStringLiteral("/Unterordner"));
        for (int n = 0; n < 100; ++n) {
            Bench::writeFile(QFile::encodeName(folder + QStringLiteral("/Datei %1.txt").arg(n)));
        }
    }
    QFile file(marker);
    if (!file.open(QIODevice::WriteOnly))
        std::perror("marker");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int folders = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const QString root = Bench::scratchFolder(QStringLiteral("folder-tree-%1").arg(folders));
    generate(root, folders);

    qsizetype listed = 0;
    const auto open = [&] {
        FolderTree tree;
        QList<TreeChild> children = tree.children(root);
        if (children.isEmpty() && tree.isLoading(root)) {
            QEventLoop loop;
            QObject::connect(&tree, &FolderTree::childrenLoaded, &loop, [&](const QString& url) {
                if (url == root)
                    loop.quit();
            });
            loop.exec();
            children = tree.children(root);
        }
        listed = children.size();
    };
    const QStringList findArguments{root, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-maxdepth"),
                                    QStringLiteral("2"), QStringLiteral("-type"), QStringLiteral("d")};
    // Warm the caches for both sides, then take the best of a few runs each.
    open();
    Bench::runTool(QStringLiteral("find"), findArguments);
    const double ours = Bench::bestOf(5, open);
    const double find = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("find"), findArguments); });
    Bench::checkFound(QStringLiteral("subfolders listed"), listed, folders);
    Bench::report(QStringLiteral("opening a node of %1 subfolders").arg(folders), ours,
                  QStringLiteral("find -maxdepth 2 -type d"), find);
    std::printf("goal: ratio at most 1.00\n");
    return Bench::exitStatus();
}
