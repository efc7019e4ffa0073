// Operations on many entries at once: compressing the selection into a ZIP archive
// and tidying the folder's loose files into subfolders by type or by month.
#include "core/BrowserModel.h"

#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QMap>
#include <QThreadPool>

#include <sys/stat.h>

#include <cerrno>

namespace {

// How often a move is tried again when its free name is taken in the meantime.
constexpr int kMoveAttempts = 5;

// The folder's own icon: the ".directory" file and the picture its "Icon=" names
// when that lies in the folder itself.
QSet<QString> folderIconFiles(const QString& folder)
{
    const QString directory = QStringLiteral(".directory");
    QSet<QString> names{directory};
    QFile file(Paths::appending(folder, directory));
    if (!file.open(QIODevice::ReadOnly))
        return names;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("Icon="))
            continue;
        QString icon = QString::fromUtf8(line.mid(5)).trimmed();
        if (icon.startsWith(QStringLiteral("./")))
            icon = icon.mid(2);
        if (icon.startsWith(u'/') && Paths::parent(Paths::standardized(icon)) == Paths::standardized(folder))
            icon = Paths::fileName(Paths::standardized(icon));
        if (!icon.isEmpty() && !icon.contains(u'/'))
            names.insert(icon);
    }
    return names;
}

// A Trash keeps its items and their records side by side by name; sorting them into
// subfolders would part them for good.
bool isInsideTrash(const QString& folder)
{
    const QString path = Paths::standardized(folder);
    if (Paths::isInside(path, Trash::homeTrash(), true))
        return true;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".Trash" || part.startsWith(QStringLiteral(".Trash-")))
            return true;
    }
    return false;
}

// A folder to move into: made when missing, an existing folder (or a link to one) is fine.
int makeFolder(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0777) == 0)
        return 0;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST)
        return ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : EEXIST;
    return error;
}

// The loose files of a listing that tidying moves: everything that is no folder, but
// never the folder's own icon, and nothing at all inside a Trash.
QList<FileItem> tidyFiles(const QList<FileItem>& listing, const QString& folder)
{
    QList<FileItem> files;
    if (isInsideTrash(folder))
        return files;
    const QSet<QString> iconFiles = folderIconFiles(folder);
    for (const FileItem& item : listing) {
        if (!item.isFolder && !iconFiles.contains(Paths::fileName(item.url)))
            files.append(item);
    }
    return files;
}

QString tidyFolderName(const FileItem& item, BrowserModel::TidyMode mode)
{
    switch (mode) {
    case BrowserModel::TidyMode::byType: return BrowserModel::category(item.url);
    case BrowserModel::TidyMode::byDate: return item.modified.toLocalTime().toString(QStringLiteral("yyyy-MM"));
    }
    return BrowserModel::category(item.url);
}

} // namespace

// ---- Categories ----------------------------------------------------------------------

QString BrowserModel::category(const QString& url)
{
    return FileTypes::categoryName(FileTypes::category(Paths::fileName(url)));
}

// ---- Compress ------------------------------------------------------------------------

void BrowserModel::compressSelection()
{
    const QList<FileItem> items = selectedItems();
    if (items.isEmpty())
        return;
    const QString name =
        items.size() == 1 ? Paths::fileName(items.first().url) + QStringLiteral(".zip") : QStringLiteral("Archiv.zip");
    const Expected<QString> archive = uniqueURL(name, m_current);
    if (!archive.ok()) {
        setErrorMessage(archive.errorText());
        return;
    }
    // Entries are named relative to the folder; a search hit from a subfolder keeps
    // its path below it, so the archiver finds it.
    const QString folder = m_current;
    QStringList names;
    for (const FileItem& item : items) {
        const QString path = Paths::standardized(item.url);
        names.append(Paths::isInside(path, folder) ? path.mid(folder == u"/" ? 1 : folder.size() + 1)
                                                   : Paths::fileName(path));
    }
    setBusyMessage(QStringLiteral("Komprimiere …"));

    QPointer<BrowserModel> guard(this);
    const QString archivePath = *archive;
    QThreadPool::globalInstance()->start([guard, folder, archivePath, names] {
        const Expected<void> result = ZipArchive::create(folder, archivePath, names);
        MainThread::post([guard, archivePath, result] {
            if (!guard)
                return;
            guard->setBusyMessage(std::nullopt);
            if (!result.ok()) {
                guard->setErrorMessage(QStringLiteral("„") + Paths::fileName(archivePath)
                                       + QStringLiteral("“ konnte nicht erstellt werden: ") + result.errorText());
            }
            guard->reload();
            Q_EMIT guard->compressFinished(archivePath, result.ok());
        });
    });
}

// ---- Tidy ----------------------------------------------------------------------------

void BrowserModel::tidy(TidyMode mode)
{
    const QList<FileItem> files = tidyFiles(m_listing, m_current);
    if (files.isEmpty())
        return;
    QStringList failures;
    for (const FileItem& item : files) {
        const QString target = Paths::appending(m_current, tidyFolderName(item, mode));
        int error = makeFolder(target);
        for (int attempt = 0; !error && attempt < kMoveAttempts; ++attempt) {
            const Expected<QString> dest = uniqueURL(Paths::fileName(item.url), target);
            if (!dest.ok()) {
                failures.append(item.name + QStringLiteral(": ") + dest.errorText());
                break;
            }
            error = FileTree::renameNoReplace(item.url, *dest).errorCode();
            if (error != EEXIST)
                break;
        }
        if (error)
            failures.append(SystemError::itemLine(item.name, error));
    }
    if (!failures.isEmpty())
        setErrorMessage(failures.join(u'\n'));
    reload();
}

QString BrowserModel::tidyPreview(TidyMode mode) const
{
    // QMap orders the names by code point, not by the locale.
    QMap<QString, int> counts;
    for (const FileItem& item : tidyFiles(m_listing, m_current))
        ++counts[tidyFolderName(item, mode)];
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        lines.append(it.key() + QStringLiteral(": ") + QString::number(it.value()) + QStringLiteral(" Datei(en)"));
    return lines.join(u'\n');
}
