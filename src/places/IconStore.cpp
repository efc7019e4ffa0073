#include "places/IconStore.h"

#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/DesktopEntry.h"
#include "platform/FileTypes.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QString kTintKey = QStringLiteral("folderTint");
const QString kSystemTint = QStringLiteral("system");
// Enough for several large folders; beyond it the cache starts afresh.
constexpr qsizetype kCacheLimit = 50000;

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

// Icon themes draw their smallest sizes (and the doubled and tripled forms of those)
// as plain outlines. This engine always renders a full-colour picture: at 64 pixels or
// more, where the themes keep their coloured sizes, scaled down when smaller is asked.
class LargeSourceIconEngine final : public QIconEngine {
public:
    explicit LargeSourceIconEngine(QIcon base)
        : m_base(std::move(base))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(rect, image);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Between 64 and 96 the nearest entry would be a tripled outline; 96 is coloured.
        const int edge = std::max(size.width(), size.height());
        const int sourceEdge = edge <= kSmallSource ? kSmallSource : std::max(edge, kLargeSource);
        const QPixmap source = m_base.pixmap(QSize(sourceEdge, sourceEdge), mode, state);
        if (source.isNull() || source.size() == size)
            return source;
        return source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new LargeSourceIconEngine(m_base); }

private:
    static constexpr int kSmallSource = 64;
    static constexpr int kLargeSource = 96;
    QIcon m_base;
};

QIcon themed(const QStringList& names, bool folder)
{
    for (const QString& name : names) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        return QIcon(new LargeSourceIconEngine(QIcon::fromTheme(name)));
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
    if (const auto found = m_cache.constFind(url); found != m_cache.cend())
        return *found;
    if (m_cache.size() >= kCacheLimit)
        m_cache.clear();
    // Stand-in: folder tints and custom folder icons are drawn by the folder styling
    // once it exists; until then every folder shows its theme picture.
    std::optional<QIcon> program = isFolder ? std::nullopt : programIcon(url);
    const QIcon result = isFolder ? folderIcon(url) : program ? *program : fileIcon(url);
    m_cache.insert(url, result);
    return result;
}

QIcon IconStore::folderIcon(const QString& url) const
{
    // Volumes of other machines are not asked anything: the generic folder.
    if (!Volumes::isLocal(url))
        return themed({QStringLiteral("folder")}, true);
    const QString path = Paths::standardized(url);
    const QString home = KnownFolders::home();
    const std::pair<QString, const char16_t*> special[] = {
        {home, u"user-home"},
        {KnownFolders::trash(), u"user-trash"},
        {KnownFolders::desktop(), u"user-desktop"},
        {KnownFolders::documents(), u"folder-documents"},
        {KnownFolders::downloads(), u"folder-download"},
        {KnownFolders::pictures(), u"folder-pictures"},
        {KnownFolders::music(), u"folder-music"},
        {KnownFolders::movies(), u"folder-videos"},
        {KnownFolders::iCloud(), u"folder-cloud"},
    };
    // The home folder comes first: an unset standard folder falls back to it and must
    // not turn it into a desktop.
    for (const auto& [folder, name] : special) {
        if (path == Paths::standardized(folder))
            return themed({QString::fromUtf16(name), QStringLiteral("folder")}, true);
    }
    return themed({QStringLiteral("folder")}, true);
}

std::optional<QIcon> IconStore::programIcon(const QString& url) const
{
    // A program's entry in the applications folder shows the program's own icon.
    if (!url.endsWith(u".desktop"))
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
    Q_EMIT tintChanged();
    invalidate();
}

void IconStore::invalidate(const std::optional<QString>& url)
{
    if (url)
        m_cache.remove(*url);
    else
        m_cache.clear();
    bumpVersion();
}

void IconStore::bumpVersion()
{
    ++m_version;
    Q_EMIT versionChanged();
}
