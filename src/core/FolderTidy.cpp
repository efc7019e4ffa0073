#include "core/FolderTidy.h"

#include "platform/FileRead.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/UniqueName.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <sys/stat.h>

#include <cerrno>

namespace FolderTidy {

namespace {

// The folder's own icon: the ".directory" file and the picture its "Icon=" names
// when that lies in the folder itself.
QSet<QString> folderIconFiles(const QString& folder)
{
    const QString directory = QStringLiteral(".directory");
    QSet<QString> names{directory};
    const std::unique_ptr<QFile> file = FileRead::device(Paths::appending(folder, directory));
    if (!file)
        return names;
    const QList<QByteArray> lines = file->read(64 * 1024).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("Icon="))
            continue;
        QString icon = Paths::decode(line.mid(5).trimmed());
        if (icon.startsWith(QStringLiteral("./")))
            icon = icon.mid(2);
        if (icon.startsWith(u'/') && Paths::parent(Paths::standardized(icon)) == Paths::standardized(folder))
            icon = Paths::fileName(Paths::standardized(icon));
        if (!icon.isEmpty() && !icon.contains(u'/'))
            names.insert(icon);
    }
    return names;
}

bool isInsideTrash(const QString& folder)
{
    // The guard of every other write of a pane: the user's Trash folders and what they
    // hold, also when reached through a link or another mount. A folder that is merely
    // named like one (".Trash-alt" in a project) is tidied like any other.
    return Trash::placeOf(folder) != Trash::Place::outside;
}

// A folder to move into: made when missing; an existing folder (or a link to one) is fine.
Expected<void> makeFolder(const QString& path)
{
    const QByteArray encoded = Paths::encode(path);
    if (::mkdir(encoded.constData(), 0777) == 0)
        return {};
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return {};
    return Error::system(error);
}

// Moves the file into the subfolder under a free name; a name taken between the
// check and the move makes it try the next one.
Expected<void> moveInto(const FileItem& item, const QString& subfolder)
{
    if (Expected<void> made = makeFolder(subfolder); !made)
        return made;
    if (Expected<QString> moved = UniqueName::place(item.url(), Paths::fileName(item.url()), subfolder); !moved)
        return moved.error();
    return {};
}

} // namespace

QString subfolderName(const FileItem& item, Mode mode)
{
    switch (mode) {
    case Mode::byType: return category(item.url());
    case Mode::byDate: return item.modified.toLocalTime().toString(QStringLiteral("yyyy-MM"));
    }
    return category(item.url());
}

QList<FileItem> looseFiles(const QList<FileItem>& listing, const QString& folder)
{
    QList<FileItem> files;
    if (isInsideTrash(folder))
        return files;
    const QSet<QString> iconFiles = folderIconFiles(folder);
    for (const FileItem& item : listing) {
        if (!item.isFolder && !iconFiles.contains(Paths::fileName(item.url())))
            files.append(item);
    }
    return files;
}

QString category(const QString& url)
{
    return FileTypes::categoryName(FileTypes::category(Paths::fileName(url)));
}

QString preview(const QList<FileItem>& files, Mode mode)
{
    // QMap orders the names by code point, not by the locale.
    QMap<QString, int> counts;
    for (const FileItem& item : files)
        ++counts[subfolderName(item, mode)];
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        lines.append(it.key() + QStringLiteral(": ") + QString::number(it.value()) + QStringLiteral(" Datei(en)"));
    return lines.join(u'\n');
}

QStringList run(const QList<FileItem>& files, const QString& folder, Mode mode)
{
    QStringList failures;
    for (const FileItem& item : files) {
        const Expected<void> moved = moveInto(item, Paths::appending(folder, subfolderName(item, mode)));
        if (!moved)
            failures.append(item.name + QStringLiteral(": ") + moved.errorText());
    }
    return failures;
}

} // namespace FolderTidy
