// The storage view's pass over a folder of 200 subfolders holding 200,000 files (the
// listing, then every subfolder's size, one folder at a time as the size cache walks
// them) against `du -s -b DIR/*`, and the properties sheet's count of the same folder
// against `find DIR -printf '%s %y\n'`. Goal: at most the tool's time.
#include "BenchSupport.h"

#include "core/FileItem.h"
#include "core/FolderSizes.h"
#include "features/ItemCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cstdio>

namespace {

void generate(const QString& root, int folders, int files)
{
    static const char content[4096] = {};
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/Ordner %1").arg(f);
        QDir().mkpath(folder);
        for (int n = 0; n < files / folders; ++n) {
            Bench::writeFile(QString(folder + QStringLiteral("/Datei %1").arg(n)).toUtf8(),
                             QByteArrayView(content, (n * 37 + f) % 4096));
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const int folders = 200;
    const QString root = Bench::scratchFolder(QStringLiteral("file-actions-%1").arg(files));
    if (!QDir(root + QStringLiteral("/Ordner 0")).exists())
        generate(root, folders, files);

    // The storage view: list the folder, then size each subfolder in turn.
    qint64 total = 0;
    const auto storagePass = [&] {
        total = 0;
        for (const FileItem& item : FileItem::list(root).valueOr({}))
            total += item.isFolder ? FolderSizes::compute(item.url()) : item.size;
    };
    QStringList duArguments{QStringLiteral("-s"), QStringLiteral("-b")};
    for (int f = 0; f < folders; ++f)
        duArguments.append(root + QStringLiteral("/Ordner %1").arg(f));
    storagePass();
    Bench::runTool(QStringLiteral("du"), duArguments);
    const double ours = Bench::bestOf(5, storagePass);
    const double du = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("du"), duArguments); });
    qint64 bytes = 0;
    for (int f = 0; f < folders; ++f) {
        for (int n = 0; n < files / folders; ++n)
            bytes += (n * 37 + f) % 4096;
    }
    Bench::checkFound(QStringLiteral("bytes below the folder"), total, bytes);
    Bench::report(QStringLiteral("storage view pass, %1 subfolders").arg(folders), ours, QStringLiteral("du -s -b DIR/*"), du);

    // The properties sheet: bytes, files and folders of the whole tree.
    ItemCount count;
    const auto countPass = [&] { count = ItemCount::of({root}); };
    const QStringList findArguments{root, QStringLiteral("-printf"), QStringLiteral("%s %y\\n")};
    countPass();
    Bench::runTool(QStringLiteral("find"), findArguments);
    const double oursCount = Bench::bestOf(5, countPass);
    const double find = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("find"), findArguments); });
    std::printf("folders: %lld\n", static_cast<long long>(count.folders));
    Bench::checkFound(QStringLiteral("files counted"), count.files, qint64(files / folders) * folders);
    Bench::checkFound(QStringLiteral("bytes counted"), count.bytes, bytes);
    Bench::report(QStringLiteral("properties count"), oursCount, QStringLiteral("find -printf"), find);
    std::printf("goal: both ratios at most 1.00\n");
    return Bench::exitStatus();
}
