#include "platform/SymbolIcons.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// Symbol name → freedesktop icon name of the installed theme. Names ending in ".fill"
// need an entry only where the filled form looks different from the plain one.
const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> names = [] {
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            // Navigation and the address bar.
            {u"arrow.left", u"go-previous"},
            {u"arrow.right", u"go-next"},
            {u"arrow.up", u"go-up"},
            {u"arrow.clockwise", u"view-refresh"},
            {u"arrow.triangle.2.circlepath", u"view-refresh"},
            {u"arrow.uturn.backward", u"edit-undo"},
            {u"arrow.up.forward.app", u"document-open"},
            {u"arrow.down.circle", u"download"},
            {u"arrow.right.doc.on.clipboard", u"edit-paste"},
            {u"chevron.right", u"arrow-right"},
            {u"chevron.left", u"arrow-left"},
            {u"chevron.right.circle.fill", u"go-next"},
            {u"chevron.left.circle.fill", u"go-previous"},
            {u"magnifyingglass", u"edit-find"},
            {u"xmark", u"window-close"},
            {u"xmark.circle.fill", u"edit-clear-locationbar-rtl"},
            // Views and window parts.
            {u"square.grid.3x3", u"view-list-icons"},
            {u"square.grid.2x2", u"view-grid"},
            {u"list.bullet", u"view-list-details"},
            {u"list.bullet.rectangle", u"view-list-text"},
            {u"list.bullet.clipboard", u"view-task"},
            {u"checklist", u"view-task"},
            {u"sidebar.right", u"view-right-new"},
            {u"rectangle.split.2x1", u"view-split-left-right"},
            {u"slider.horizontal.3", u"configure"},
            {u"gearshape", u"configure"},
            {u"wand.and.sparkles", u"tools-wizard"},
            {u"wand.and.stars", u"tools-wizard"},
            {u"sparkles", u"tools-wizard"},
            // Folders, documents and places.
            {u"folder", u"folder"},
            {u"folder.badge.plus", u"folder-new"},
            {u"folder.badge.questionmark", u"folder-important"},
            {u"folder.badge.gearshape", u"folder-build"},
            {u"doc", u"text-x-generic"},
            {u"doc.text", u"text-x-generic"},
            {u"doc.richtext", u"x-office-document"},
            {u"doc.zipper", u"application-zip"},
            {u"doc.on.doc", u"edit-copy"},
            {u"doc.questionmark", u"dialog-question"},
            {u"doc.text.magnifyingglass", u"document-preview"},
            {u"archivebox", u"package-x-generic"},
            {u"shippingbox", u"package-x-generic"},
            {u"tray.full", u"mail-folder-inbox"},
            {u"house", u"user-home"},
            {u"menubar.dock.rectangle", u"user-desktop"},
            {u"person.crop.square", u"user-identity"},
            {u"person.crop.circle.fill", u"user-identity"},
            {u"person", u"im-user"},
            {u"person.2", u"system-users"},
            {u"person.3", u"user-others"},
            {u"photo", u"image-x-generic"},
            {u"photo.on.rectangle", u"photo"},
            {u"photo.on.rectangle.angled", u"photo"},
            {u"photo.stack", u"photo"},
            {u"camera", u"camera-photo"},
            {u"camera.viewfinder", u"camera-photo"},
            {u"iphone", u"smartphone"},
            {u"film", u"video-x-generic"},
            {u"video", u"video-x-generic"},
            {u"play.rectangle", u"video-x-generic"},
            {u"music.note", u"audio-x-generic"},
            {u"externaldrive", u"drive-removable-media"},
            {u"externaldrive.connected.to.line.below", u"folder-network"},
            {u"internaldrive", u"drive-harddisk"},
            {u"icloud", u"folder-cloud"},
            {u"server.rack", u"network-server"},
            {u"network", u"network-workgroup"},
            {u"trash", u"user-trash"},
            {u"printer", u"printer"},
            {u"paperplane", u"document-send"},
            {u"envelope", u"mail-message"},
            {u"envelope.open", u"mail-read"},
            {u"envelope.badge", u"mail-unread"},
            {u"pin", u"pin"},
            {u"tag", u"tag"},
            {u"star", u"rating"},
            {u"heart", u"emblem-favorite"},
            {u"bookmark", u"bookmarks"},
            {u"clock", u"clock"},
            {u"clock.arrow.circlepath", u"view-history"},
            {u"calendar", u"view-calendar"},
            {u"chart.bar", u"office-chart-bar"},
            {u"chart.bar.xaxis", u"office-chart-bar"},
            {u"chart.pie", u"office-chart-pie"},
            {u"chart.line.uptrend.xyaxis", u"office-chart-line"},
            {u"wallet.pass", u"wallet-open"},
            {u"briefcase", u"folder-tar"},
            {u"paintpalette", u"color-management"},
            {u"wrench.and.screwdriver", u"system-run"},
            {u"hammer", u"system-run"},
            {u"books.vertical", u"applications-education"},
            {u"book", u"applications-education"},
            {u"graduationcap", u"applications-education"},
            {u"brain.head.profile", u"applications-science"},
            {u"lock", u"lock"},
            {u"lock.shield", u"security-high"},
            {u"shield", u"security-high"},
            {u"shield.lefthalf.filled", u"security-high"},
            {u"person.badge.shield.checkmark", u"security-high"},
            // Status marks.
            {u"checkmark", u"checkmark"},
            {u"checkmark.circle", u"dialog-ok"},
            {u"checkmark.seal", u"emblem-checked"},
            {u"info.circle", u"dialog-information"},
            {u"questionmark.circle", u"question"},
            {u"exclamationmark.triangle", u"dialog-warning"},
            {u"minus.circle", u"list-remove"},
            {u"plus", u"list-add"},
            {u"nosign", u"dialog-cancel"},
            {u"play", u"media-playback-start"},
            {u"play.circle", u"media-playback-start"},
            // The agent window.
            {u"fork.knife", u"food"},
            {u"lock.fill", u"object-locked"},
        };
        QHash<QString, QString> map;
        for (const auto& [symbol, theme] : rows)
            map.insert(QString::fromUtf16(symbol), QString::fromUtf16(theme));
        return map;
    }();
    return names;
}

// Draws a text (an emoji) filling the icon's square.
class EmojiIconEngine final : public QIconEngine {
public:
    explicit EmojiIconEngine(QString text)
        : m_text(std::move(text))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QFont font(QStringLiteral("Noto Color Emoji"));
        font.setPixelSize(std::max(1, rect.height() * 4 / 5));
        painter->save();
        painter->setFont(font);
        painter->drawText(rect, Qt::AlignCenter, m_text);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    QIconEngine* clone() const override { return new EmojiIconEngine(m_text); }

private:
    QString m_text;
};

// A theme icon painted in one colour, its shape kept by its transparency.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon base, QColor color)
        : m_base(std::move(base))
        , m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap image = m_base.pixmap(size, mode, state);
        if (image.isNull())
            return image;
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), m_color);
        return image;
    }

    QIconEngine* clone() const override { return new TintedIconEngine(m_base, m_color); }

private:
    QIcon m_base;
    QColor m_color;
};

void ensureTheme()
{
    static const bool selected = [] {
        SymbolIcons::selectTheme();
        return true;
    }();
    Q_UNUSED(selected);
}

} // namespace

namespace SymbolIcons {

QString themeName(const QString& symbol)
{
    if (symbol.startsWith(kEmojiPrefix))
        return {};
    const QHash<QString, QString>& names = table();
    if (const auto found = names.constFind(symbol); found != names.cend())
        return *found;
    // "pin.fill" is drawn like "pin", "doc.text.fill" like "doc.text".
    if (symbol.endsWith(u".fill"))
        return names.value(symbol.chopped(5));
    return {};
}

std::optional<QString> emoji(const QString& value)
{
    if (!value.startsWith(kEmojiPrefix))
        return std::nullopt;
    return value.mid(kEmojiPrefix.size());
}

bool canDraw(const QString& value)
{
    ensureTheme();
    if (emoji(value))
        return true;
    const QString name = themeName(value);
    return !name.isEmpty() && QIcon::hasThemeIcon(name);
}

QIcon icon(const QString& value, const QColor& tint)
{
    ensureTheme();
    if (const std::optional<QString> text = emoji(value))
        return QIcon(new EmojiIconEngine(*text));
    const QString name = themeName(value);
    if (name.isEmpty())
        return {};
    QIcon themed = QIcon::fromTheme(name);
    if (themed.isNull() || !tint.isValid())
        return themed;
    return QIcon(new TintedIconEngine(themed, tint));
}

void selectTheme()
{
    // Without a desktop's platform theme (offscreen, bare X) Qt looks for themes only
    // in its resources; the XDG data folders are where they are installed.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& folder : dataFolders) {
        const QString icons = folder + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == u"hicolor")
        QIcon::setThemeName(QStringLiteral("breeze"));
}

} // namespace SymbolIcons
