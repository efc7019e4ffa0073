/*
 * Puts together the offered folders and updates the stored text of recent ones, matching folders
 * by standardized path so that one folder is not listed under two spellings. remembering reads the
 * text with recent and joins it again with line breaks, the form recent expects.
 */
#include "photos/PhotoTargets.h"

#include "platform/Paths.h"

namespace PhotoTargets {

QStringList recent(const QString& raw)
{
    QStringList folders;
    for (const QString& line : raw.split(u'\n', Qt::SkipEmptyParts))
        folders.append(line);
    return folders;
}

QStringList offered(const QString& current, const QList<SendTarget>& sendTo, const QStringList& pinned,
                    const QStringList& recentFolders)
{
    QStringList result{Paths::standardized(current)};
    QStringList sendToFolders;
    for (const SendTarget& target : sendTo)
        sendToFolders.append(Paths::standardized(target.url()));
    for (const QStringList* list : {&pinned, &recentFolders})
        for (const QString& folder : *list) {
            const QString standardized = Paths::standardized(folder);
            if (!result.contains(standardized) && !sendToFolders.contains(standardized))
                result.append(standardized);
        }
    return result;
}

std::optional<QString> remembering(const QString& raw, const QString& dest, const QString& current, bool pinned)
{
    const QString folder = Paths::standardized(dest);
    if (folder == Paths::standardized(current) || pinned)
        return std::nullopt;
    // Removing before prepending moves a known folder to the front: a, b, c with c used becomes c,
    // a, b. A new folder on a full list of five pushes out the last.
    QStringList folders = recent(raw);
    folders.removeAll(folder);
    folders.prepend(folder);
    return folders.mid(0, kRecentLimit).join(u'\n');
}

} // namespace PhotoTargets
