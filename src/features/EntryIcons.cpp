/*
 * Picks the picture for an entry: an installed source answers each request alone, even with a null
 * icon, and the icon theme is asked only while no source is set.
 */
#include "features/EntryIcons.h"

#include "platform/Paths.h"

#include <QMimeDatabase>

namespace {

EntryIcons::Source& source()
{
    static EntryIcons::Source installed;
    return installed;
}

} // namespace

namespace EntryIcons {

void setSource(Source icons)
{
    source() = std::move(icons);
}

QIcon icon(const QString& url, bool isFolder)
{
    if (source())
        return source()(url, isFolder);
    if (isFolder)
        return QIcon::fromTheme(QStringLiteral("folder"));
    // Goes by the name's extension alone, so the file itself is not opened.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(Paths::fileName(url), QMimeDatabase::MatchExtension);
    QIcon themed = QIcon::fromTheme(type.iconName());
    return themed.isNull() ? QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme(QStringLiteral("text-x-generic")))
                           : themed;
}

} // namespace EntryIcons
