// Sums the sizes below a generated tree of 200,000 files with FolderSizes::compute and
// times it against `du -sb` on the same tree.
#include "BenchSupport.h"

#include "features/FolderSizes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// 20 top folders × 10 subfolders × 10 leaf folders, 100 files in every leaf folder:
// 200,000 files in 2,221 folders, with sizes from 0 to 4,095 bytes.
void generate(const QString& root, int files)
{
    const QString done = root + QStringLiteral("/.fertig");
    if (QFile::exists(done))
        return;
    std::printf("generating %d files in %s …\n", files, qPrintable(root));
    std::fflush(stdout);
    const int perLeaf = 100;
    const int leaves = files / perLeaf;
    static char content[4096] = {};
    for (int leaf = 0; leaf < leaves; ++leaf) {
        const QString folder = QStringLiteral("%1/Bereich %2/Gruppe %3/Teil %4")
                                   .arg(root)
                                   .arg(leaf / 100)
                                   .arg(leaf / 10 % 10)
                                   .arg(leaf % 10);
        QDir().mkpath(folder);
        for (int i = 0; i < perLeaf; ++i) {
            const QByteArray path = QFile::encodeName(QStringLiteral("%1/Datei %2.dat").arg(folder).arg(i));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            if (::write(fd, content, (leaf * perLeaf + i) * 37 % 4096) < 0)
                std::perror("write");
            ::close(fd);
        }
    }
    QFile(done).open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const QString root = Bench::scratchFolder(QStringLiteral("folder-sizes-%1").arg(files));
    generate(root, files);

    // Warm the caches for both sides, then take the best of a few runs each.
    qint64 bytes = FolderSizes::compute(root);
    Bench::runTool(QStringLiteral("du"), {QStringLiteral("-sb"), root});
    const double ours = Bench::bestOf(5, [&] { bytes = FolderSizes::compute(root); });
    const double du = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("du"), {QStringLiteral("-sb"), root}); });
    std::printf("bytes in files: %lld\n", static_cast<long long>(bytes));
    Bench::report(QStringLiteral("folder size of %1 files").arg(files), ours, QStringLiteral("du -sb"), du);
    return 0;
}
