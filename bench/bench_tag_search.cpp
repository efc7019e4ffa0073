// Finds the items carrying one tag below a generated home folder of 100,000 files with
// FileTags::find and times it against `getfattr -R -n user.xdg.tags` on the same folder.
#include "BenchSupport.h"

#include "core/FileTags.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

namespace {

// 100,000 empty files in 1,111 folders; every 50th file carries "Rot", every 7th "Projekt".
void generate(const QString& root, int files)
{
    Bench::generateTree(root, files, [](const QByteArray& path, int n) {
        Bench::writeFile(path);
        QStringList tags;
        if (n % 7 == 0)
            tags.append(QStringLiteral("Projekt"));
        if (n % 50 == 0)
            tags.append(QStringLiteral("Rot"));
        if (!tags.isEmpty())
            (void)TagAttribute::write(Paths::decode(path), tags);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString home = Bench::scratchFolder(QStringLiteral("tag-home-%1").arg(files));
    generate(home, files);

    qsizetype found = 0;
    const QStringList getfattr = {QStringLiteral("-R"), QStringLiteral("-n"), QString::fromLatin1(TagAttribute::name),
                                  home};
    FileTags::find(QStringLiteral("Rot"), home);
    // getfattr exits with 1 when some files lack the attribute, as most do here.
    Bench::runTool(QStringLiteral("getfattr"), getfattr, Bench::Exit::zeroOrOne);
    const double ours = Bench::bestOf(5, [&] { found = FileTags::find(QStringLiteral("Rot"), home).size(); });
    const double theirs =
        Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("getfattr"), getfattr, Bench::Exit::zeroOrOne); });
    Bench::checkFound(QStringLiteral("items tagged \"Rot\""), found, (files + 49) / 50);
    Bench::report(QStringLiteral("tag search in %1 files").arg(files), ours,
                  QStringLiteral("getfattr -R -n user.xdg.tags"), theirs);
    return Bench::exitStatus();
}
