#include "places/IconStore.h"

#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "places/FolderColors.h"
#include "places/FolderIconRenderer.h"
#include "platform/CustomFolderIcon.h"
#include "platform/Defaults.h"
#include "platform/DesktopEntry.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QString kTintKey = QStringLiteral("folderTint");
const QString kSystemTint = QStringLiteral("system");
// Enough for several large folders; beyond it the cache starts afresh.
constexpr qsizetype kCacheLimit = 50000;
// The side views are told a drawn folder has; it draws itself at any size.
constexpr int kRenderedSize = 64;

// Drawn when the theme has no picture at all (no icon theme installed).
QIcon drawnFallback(bool folder)
{
    QPixmap image(64, 64);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x6b, 0x7d), 2));
    // A folder with its tab, or a page with a folded corner.
    const QPolygonF folderShape{{6, 16}, {26, 16}, {30, 21}, {58, 21}, {58, 54}, {6, 54}};
    const QPolygonF pageShape{{14, 6}, {40, 6}, {52, 18}, {52, 58}, {14, 58}};
    QPainterPath shape;
    shape.addPolygon(folder ? folderShape : pageShape);
    shape.closeSubpath();
    painter.setBrush(folder ? QBrush(QColor(0x6c, 0xb4, 0xee)) : QBrush(Qt::white));
    painter.drawPath(shape);
    return QIcon(image);
}

QIcon themed(const QStringList& names, bool folder)
{
    for (const QString& name : names) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        return SymbolIcons::fullColour(QIcon::fromTheme(name));
    }
    static const QIcon folderFallback = drawnFallback(true);
    static const QIcon fileFallback = drawnFallback(false);
    return folder ? folderFallback : fileFallback;
}

} // namespace

IconStore& IconStore::shared()
{
    static IconStore* store = new IconStore(Defaults::shared());
    return *store;
}

IconStore::IconStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_tint(defaults.string(kTintKey).value_or(kSystemTint))
{
    SymbolIcons::selectTheme();
}

QIcon IconStore::icon(const QString& url, bool isFolder)
{
    // An entry listed as a folder before its volume answered (a link onto a share) may
    // turn out a file: each kind has its own icon.
    const std::pair<QString, bool> key{url, isFolder};
    if (const auto found = m_cache.constFind(key); found != m_cache.cend())
        return *found;
    if (m_cache.size() >= kCacheLimit)
        m_cache.clear();
    // Files are known by their names alone, wherever they lie; a program's entry in the
    // applications folder shows the program's icon.
    std::optional<QIcon> program = isFolder ? std::nullopt : programIcon(url);
    const QIcon result = isFolder ? folderIcon(url) : program ? *program : fileIcon(url);
    m_cache.insert(key, result);
    return result;
}

QIcon IconStore::folderIcon(const QString& url)
{
    // Volumes that may not answer (other machines', FUSE and removable ones, however
    // reached) are not asked anything: no custom icon is looked for.
    const bool local = !Volumes::mayHang(url);
    if (const std::optional<QColor> color = FolderColors::color(m_tint)) {
        if (local) {
            if (std::optional<QIcon> custom = customIcon(url))
                return *custom;
        }
        const Special* standard = special(url);
        const QString symbol = standard ? standard->symbol : QString();
        const QString key = m_tint + u'|' + symbol;
        if (const auto found = m_rendered.constFind(key); found != m_rendered.cend())
            return *found;
        const QIcon drawn = FolderIconRenderer::icon(
            *color, symbol.isEmpty() ? std::nullopt : std::optional(symbol), std::nullopt, kRenderedSize);
        m_rendered.insert(key, drawn);
        return drawn;
    }
    if (!local)
        return themed({QStringLiteral("folder")}, true);
    if (std::optional<QIcon> custom = customIcon(url))
        return *custom;
    const Special* standard = special(url);
    return themed({standard ? standard->themeName : QString(), QStringLiteral("folder")}, true);
}

std::optional<QIcon> IconStore::customIcon(const QString& url)
{
    const QString path = Paths::standardized(url);
    if (const auto found = m_custom.constFind(path); found != m_custom.cend())
        return *found;
    if (m_custom.size() >= kCacheLimit)
        m_custom.clear();
    std::optional<QIcon> icon;
    if (const std::optional<CustomFolderIcon::Named> named = CustomFolderIcon::read(path)) {
        if (!named->image.isNull())
            icon = QIcon(QPixmap::fromImage(named->image));
        else if (QIcon::hasThemeIcon(named->themeName))
            icon = SymbolIcons::fullColour(QIcon::fromTheme(named->themeName));
    }
    m_custom.insert(path, icon);
    return icon;
}

const IconStore::Special* IconStore::special(const QString& url)
{
    if (!m_special) {
        // The home folder comes first: a standard folder the desktop does not name is
        // the home folder itself, and home keeps its own look.
        const std::tuple<QString, const char16_t*, const char16_t*> folders[] = {
            {KnownFolders::home(), u"house.fill", u"user-home"},
            {KnownFolders::trash(), u"", u"user-trash"},
            {KnownFolders::desktop(), u"menubar.dock.rectangle", u"user-desktop"},
            {KnownFolders::documents(), u"doc.fill", u"folder-documents"},
            {KnownFolders::downloads(), u"arrow.down.circle.fill", u"folder-download"},
            {KnownFolders::pictures(), u"photo.fill", u"folder-pictures"},
            {KnownFolders::music(), u"music.note", u"folder-music"},
            {KnownFolders::movies(), u"film.fill", u"folder-videos"},
            {KnownFolders::applications(), u"app.fill", u""},
            {KnownFolders::iCloud(), u"icloud.fill", u"folder-cloud"},
        };
        QHash<QString, Special> table;
        for (const auto& [folder, symbol, themeName] : folders) {
            const QString path = Paths::standardized(folder);
            if (!table.contains(path))
                table.insert(path, Special{QString::fromUtf16(symbol), QString::fromUtf16(themeName)});
        }
        m_special = std::move(table);
    }
    const auto found = m_special->constFind(Paths::standardized(url));
    return found == m_special->cend() ? nullptr : &*found;
}

std::optional<QIcon> IconStore::programIcon(const QString& url) const
{
    // A program's entry in the applications folder shows the program's own icon.
    if (!url.endsWith(u".desktop") || Volumes::mayHang(url))
        return std::nullopt;
    const std::optional<DesktopEntry> program = DesktopEntry::program(url);
    if (!program || program->icon.isEmpty())
        return std::nullopt;
    if (program->icon.startsWith(u'/'))
        return QFileInfo(program->icon).isFile() ? std::optional<QIcon>(QIcon(program->icon)) : std::nullopt;
    return themed({program->icon, QStringLiteral("application-x-executable")}, false);
}

QIcon IconStore::fileIcon(const QString& url) const
{
    const QString mimeName = FileTypes::mimeName(Paths::fileName(url));
    if (const auto found = m_byType.constFind(mimeName); found != m_byType.cend())
        return *found;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeName);
    const QIcon result = themed({type.iconName(), type.genericIconName(), QStringLiteral("application-octet-stream"),
                                 QStringLiteral("text-x-generic")},
                                false);
    m_byType.insert(mimeName, result);
    return result;
}

void IconStore::setTint(const QString& tint)
{
    m_tint = tint;
    m_defaults.setValue(kTintKey, tint);
    m_cache.clear();
    // Assigning the tint is also the way to see custom icons changed by others.
    m_custom.clear();
    Q_EMIT tintChanged();
    bumpVersion();
}

Expected<void> IconStore::setIcon(const std::optional<QImage>& image, const QString& url)
{
    const QString path = Paths::standardized(url);
    Expected<void> result = image ? CustomFolderIcon::write(path, *image) : CustomFolderIcon::remove(path);
    // The icon lives in files inside the folder: the folder's size and date moved, and
    // panes listing it show that.
    if (result)
        FolderSizes::shared().contentsChanged({path});
    m_cache.remove({url, true});
    m_custom.remove(path);
    bumpVersion();
    return result;
}

bool IconStore::hasCustomIcon(const QString& url)
{
    return CustomFolderIcon::isSet(Paths::standardized(url));
}

void IconStore::bumpVersion()
{
    ++m_version;
    Q_EMIT versionChanged();
}
