// Prints the duplicate files of the given folders as the cleanup agent finds them: one
// pair a line, the duplicate, a tab, and the copy that stays.
//
//     orvalis-duplicates FOLDER…
#include "agent/DuplicateFinder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList folders;
    for (int i = 1; i < argc; ++i)
        folders.append(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
    if (folders.isEmpty()) {
        std::fprintf(stderr, "Aufruf: orvalis-duplicates ORDNER…\n");
        return 2;
    }
    const QList<DuplicatePair> pairs = DuplicateFinder::findDocuments(folders);
    QByteArray out;
    for (const DuplicatePair& pair : pairs) {
        out += pair.duplicate.toLocal8Bit();
        out += '\t';
        out += pair.kept.toLocal8Bit();
        out += '\n';
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
