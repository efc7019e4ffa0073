// Reads every entry of a folder of 100,000 files (some tagged) into FileItems and
// times it against `ls -l` on the same folder.
#include "BenchSupport.h"

#include "core/FileItem.h"
#include "platform/TagAttribute.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

const QStringList kExtensions = {QStringLiteral("txt"), QStringLiteral("pdf"), QStringLiteral("jpg"),
                                 QStringLiteral("png"), QStringLiteral("mp3"), QStringLiteral("zip"),
                                 QStringLiteral("docx"), QStringLiteral("cpp"), QStringLiteral("tar.gz")};

void generate(const QString& folder, int count)
{
    if (QDir(folder).count() >= uint(count))
        return;
    std::printf("generating %d files in %s …\n", count, qPrintable(folder));
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/Datei %2.%3").arg(folder).arg(i).arg(kExtensions.at(i % kExtensions.size()));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (::write(fd, "x", i % 7) < 0)
                std::perror("write");
            ::close(fd);
        }
        if (i % 10 == 0)
            TagAttribute::write(path, {QStringLiteral("Rot")});
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString folder = Bench::scratchFolder(QStringLiteral("listing-%1").arg(count));
    generate(folder, count);

    qsizetype listed = 0;
    // Warm the caches for both sides first, then take the best of a few runs each.
    FileItem::list(folder);
    Bench::runTool(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
    const double ours = Bench::bestOf(5, [&] { listed = FileItem::list(folder).size(); });
    const double ls = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("ls"), {QStringLiteral("-l"), folder}); });
    std::printf("entries read: %lld\n", static_cast<long long>(listed));
    Bench::report(QStringLiteral("listing %1 entries").arg(count), ours, QStringLiteral("ls -l"), ls);
    return 0;
}
