// Sums the sizes below a generated tree of 200,000 files with FolderSizes::compute and
// times it against `du -sb` and gdu (parallel, non-interactive) on the same tree.
// Goal: at most gdu's time.
#include "BenchSupport.h"

#include "core/FolderSizes.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>

#include <cstdio>

namespace {

// 200,000 files in 2,221 folders, with sizes from 0 to 4,095 bytes.
void generate(const QString& root, int files)
{
    static const char content[4096] = {};
    Bench::generateTree(root, files,
                        [](const QByteArray& path, int n) { Bench::writeFile(path, QByteArrayView(content, n * 37 % 4096)); });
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
    qint64 expected = 0;
    for (int n = 0; n < files; ++n)
        expected += n * 37 % 4096;
    Bench::checkFound(QStringLiteral("bytes in files"), bytes, expected);
    Bench::report(QStringLiteral("folder size of %1 files").arg(files), ours, QStringLiteral("du -sb"), du);

    const QString gdu = QStandardPaths::findExecutable(QStringLiteral("gdu"));
    if (gdu.isEmpty()) {
        std::printf("gdu: not installed, no comparison\n");
        return Bench::exitStatus();
    }
    const QStringList gduArguments{QStringLiteral("--non-interactive"), QStringLiteral("--no-progress"),
                                   QStringLiteral("--summarize"), root};
    Bench::runTool(gdu, gduArguments);
    const double gduMs = Bench::bestOf(5, [&] { Bench::runTool(gdu, gduArguments); });
    Bench::report(QStringLiteral("folder size of %1 files").arg(files), ours, QStringLiteral("gdu"), gduMs);
    std::printf("goal: ratio against gdu at most 1.00\n");
    return Bench::exitStatus();
}
