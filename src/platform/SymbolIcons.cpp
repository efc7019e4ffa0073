#include "platform/SymbolIcons.h"

#include "platform/PaintedIconEngine.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {

const QString kEmojiFont = QStringLiteral("Noto Color Emoji");
// A text font with many monochrome signs (currency, weather, dingbats).
const QString kSignFont = QStringLiteral("DejaVu Sans");

// How the table draws one symbol.
struct Drawing {
    enum class Kind {
        theme, // a freedesktop icon of the installed theme
        glyph, // a character of the text font
        ring,  // a character in a circle
        disc,  // a character cut out of a filled circle
        shape, // the outline of a colour emoji, filled with one colour
    };
    Kind kind = Kind::theme;
    QString name;         // the theme icon name, or the character(s) drawn
    QString colourTheme;  // a theme's full-colour picture of it, where another than name
};

// Table values: a theme icon name, or a prefix saying how a character is drawn.
Drawing drawingOf(QStringView value)
{
    const std::pair<QStringView, Drawing::Kind> prefixes[] = {
        {u"glyph:", Drawing::Kind::glyph},
        {u"ring:", Drawing::Kind::ring},
        {u"disc:", Drawing::Kind::disc},
        {u"shape:", Drawing::Kind::shape},
    };
    for (const auto& [prefix, kind] : prefixes) {
        if (value.startsWith(prefix))
            return {kind, value.mid(prefix.size()).toString(), {}};
    }
    return {Drawing::Kind::theme, value.toString(), {}};
}

// One symbol: how its plain form is drawn and, where it has one, its filled form
// (nullptr: none; "=": drawn like the plain form, the theme has no filled picture);
// last the theme icon of it in full colour, where the drawing is a line icon of
// another name.
struct Row {
    const char16_t* symbol;
    const char16_t* plain;
    const char16_t* filled = nullptr;
    const char16_t* colour = nullptr;
};

// Symbol name → drawing. A name has a filled form only where its row lists one.
const QHash<QString, Drawing>& table()
{
    static const QHash<QString, Drawing> names = [] {
        const Row rows[] = {
            // Navigation and the address bar.
            {u"arrow.left", u"go-previous"},
            {u"arrow.right", u"go-next"},
            {u"arrow.up", u"go-up"},
            {u"arrow.clockwise", u"view-refresh"},
            {u"arrow.triangle.2.circlepath", u"view-refresh"},
            {u"arrow.uturn.backward", u"edit-undo"},
            {u"arrow.up.forward.app", u"document-open"},
            {u"arrow.right.doc.on.clipboard", u"edit-paste"},
            {u"chevron.right", u"arrow-right"},
            {u"chevron.left", u"arrow-left"},
            {u"chevron.right.circle.fill", u"go-next"},
            {u"chevron.left.circle.fill", u"go-previous"},
            {u"magnifyingglass", u"edit-find"},
            {u"xmark", u"window-close"},
            {u"xmark.circle.fill", u"edit-clear-locationbar-rtl"},
            // Views and window parts.
            {u"square.grid.2x2", u"view-grid"},
            {u"list.bullet", u"view-list-details"},
            {u"list.bullet.rectangle", u"view-list-text"},
            {u"sidebar.right", u"view-right-new"},
            {u"rectangle.split.2x1", u"view-split-left-right"},
            {u"slider.horizontal.3", u"configure"},
            {u"wand.and.sparkles", u"tools-wizard"},
            // Folders, documents and places.
            {u"folder", u"folder", u"="},
            {u"folder.badge.plus", u"folder-new"},
            {u"folder.badge.questionmark", u"folder-important"},
            {u"folder.badge.gearshape", u"folder-build"},
            {u"doc", u"text-x-generic", u"="},
            {u"doc.text", u"text-x-generic", u"="},
            {u"doc.richtext", u"x-office-document", u"="},
            {u"doc.zipper", u"application-zip"},
            {u"doc.on.doc", u"edit-copy"},
            {u"doc.questionmark", u"dialog-question"},
            {u"doc.text.magnifyingglass", u"document-preview"},
            {u"tray.full", u"mail-folder-inbox", u"="},
            {u"archivebox", u"archive-insert", u"=", u"package-x-generic"},
            {u"shippingbox", u"shape:📦", u"="},
            {u"externaldrive", u"drive-removable-media", u"="},
            {u"externaldrive.connected.to.line.below", u"folder-network"},
            {u"internaldrive", u"drive-harddisk", u"="},
            {u"icloud", u"glyph:☁", u"=", u"folder-cloud"},
            {u"server.rack", u"network-server"},
            {u"network", u"network-workgroup"},
            {u"paperclip", u"mail-attachment"},
            {u"link", u"link"},
            {u"square.grid.3x3", u"view-list-icons", u"="},
            {u"menubar.dock.rectangle", u"computer", nullptr, u"user-desktop"},
            {u"arrow.down.circle", u"download", u"="},
            {u"person.crop.square", u"user-identity", u"="},
            {u"person.crop.circle.fill", u"user-identity"},
            {u"photo.on.rectangle", u"photo"},
            {u"photo.on.rectangle.angled", u"photo"},
            {u"photo.stack", u"photo"},
            {u"house", u"user-home", u"="},
            {u"app", u"glyph:▢", u"glyph:■", u"applications-other"},
            {u"trash", u"user-trash", u"="},
            {u"iphone", u"smartphone"},
            {u"camera.viewfinder", u"camera-photo"},
            {u"paperplane", u"document-send"},
            // "Senden an": the entry that sends a file to a Bluetooth device nearby.
            {u"airplayaudio", u"preferences-system-bluetooth", nullptr, u"network-bluetooth"},
            {u"envelope.open", u"mail-read"},
            {u"envelope.badge", u"mail-unread"},
            {u"pin", u"pin"},
            {u"clock.arrow.circlepath", u"view-history"},
            {u"chart.bar.xaxis", u"office-chart-bar"},
            {u"wallet.pass", u"wallet-open"},
            {u"lock.shield", u"security-high"},
            {u"shield.lefthalf.filled", u"security-high"},
            {u"person.badge.shield.checkmark", u"security-high"},
            // Money and business.
            {u"eurosign.circle", u"ring:€", u"disc:€"},
            {u"dollarsign.circle", u"ring:$", u"disc:$"},
            {u"sterlingsign.circle", u"ring:£", u"disc:£"},
            {u"francsign.circle", u"ring:₣", u"disc:₣"},
            {u"bitcoinsign.circle", u"ring:₿", u"disc:₿"},
            {u"creditcard", u"view-financial-account-credit-card", u"="},
            {u"banknote", u"view-financial-account-cash", u"="},
            {u"cart", u"shape:🛒", u"="},
            {u"bag", u"shape:🛍️", u"="},
            {u"basket", u"shape:🧺", u"="},
            {u"chart.bar", u"office-chart-bar", u"="},
            {u"chart.line.uptrend.xyaxis", u"office-chart-line"},
            {u"chart.pie", u"office-chart-pie", u"="},
            {u"percent", u"glyph:%"},
            {u"building.columns", u"view-bank", u"="},
            {u"building.2", u"shape:🏢", u"="},
            {u"briefcase", u"shape:💼", u"="},
            {u"signature", u"document-sign"},
            {u"receipt", u"shape:🧾", u"="},
            // Media and creative work.
            {u"photo", u"photo", u"=", u"image-x-generic"},
            {u"camera", u"camera-photo", u"="},
            {u"video", u"camera-video", u"="},
            {u"film", u"kdenlive-show-video", u"=", u"video-x-generic"},
            {u"music.note", u"music-note-16th", nullptr, u"audio-x-generic"},
            {u"mic", u"audio-input-microphone", u"="},
            {u"headphones", u"audio-headphones"},
            {u"tv", u"shape:📺", u"="},
            {u"play", u"media-playback-start", u"="},
            {u"play.circle", u"media-playback-start", u"="},
            {u"play.rectangle", u"media-playback-start", u"="},
            {u"paintpalette", u"shape:🎨", u"="},
            {u"paintbrush", u"draw-brush", u"="},
            {u"pencil", u"document-edit"},
            {u"scissors", u"edit-cut"},
            {u"wand.and.stars", u"tools-wizard"},
            {u"sparkles", u"shape:✨"},
            {u"hand.raised", u"shape:✋"},
            {u"theatermasks", u"shape:🎭", u"="},
            // Work and learning.
            {u"person", u"im-user", u"="},
            {u"person.2", u"group", u"=", u"system-users"},
            {u"person.3", u"user-others", u"="},
            {u"phone", u"glyph:☏", u"glyph:☎"},
            {u"envelope", u"mail-message", u"="},
            {u"calendar", u"view-calendar"},
            {u"clock", u"clock", u"="},
            {u"checklist", u"view-task"},
            {u"list.bullet.clipboard", u"shape:📋", u"="},
            {u"hammer", u"glyph:⚒", u"="},
            {u"wrench.and.screwdriver", u"shape:🛠️", u"="},
            {u"gearshape", u"configure", u"="},
            {u"printer", u"printer", u"="},
            {u"graduationcap", u"shape:🎓", u"="},
            {u"book", u"shape:📖", u"="},
            {u"books.vertical", u"shape:📚", u"="},
            {u"lightbulb", u"shape:💡", u"="},
            {u"brain.head.profile", u"shape:🧠"},
            {u"cpu", u"preferences-devices-cpu", nullptr, u"cpu"},
            {u"terminal", u"dialog-scripts", u"=", u"utilities-terminal"},
            // Life and leisure.
            {u"heart", u"glyph:♡", u"glyph:♥"},
            {u"star", u"rating-unrated", u"rating"},
            {u"gift", u"shape:🎁", u"="},
            {u"airplane", u"glyph:✈"},
            {u"car", u"shape:🚗", u"="},
            {u"bicycle", u"shape:🚲"},
            {u"figure.walk", u"shape:🚶"},
            {u"pawprint", u"shape:🐾", u"="},
            {u"leaf", u"shape:🍃", u"="},
            {u"sun.max", u"glyph:☼", u"glyph:☀"},
            {u"moon", u"glyph:☾", u"="},
            {u"flame", u"shape:🔥", u"="},
            {u"drop", u"raindrop", u"="},
            {u"fork.knife", u"shape:🍴"},
            {u"cup.and.saucer", u"glyph:☕", u"="},
            {u"cross.case", u"shape:🩺", u"="},
            {u"gamecontroller", u"input-gaming", u"="},
            {u"soccerball", u"shape:⚽"},
            {u"globe.europe.africa", u"globe"},
            {u"map", u"map-flat", u"="},
            {u"mappin", u"mark-location"},
            {u"beach.umbrella", u"glyph:☂", u"="},
            // Signs.
            {u"flag", u"glyph:⚐", u"glyph:⚑"},
            {u"bookmark", u"bookmarks", u"="},
            {u"tag", u"tag", u"="},
            {u"bolt", u"glyph:⚡", u"="},
            {u"lock", u"lock", u"="},
            {u"key", u"shape:🔑", u"="},
            {u"shield", u"security-high", u"="},
            {u"exclamationmark.triangle", u"dialog-warning", u"="},
            {u"questionmark.circle", u"question", u"="},
            {u"checkmark.seal", u"ring:✓", u"disc:✓", u"emblem-checked"},
            {u"crown", u"shape:👑", u"="},
            {u"trophy", u"shape:🏆", u"="},
            {u"number", u"glyph:#"},
            {u"at", u"glyph:@"},
            {u"hand.thumbsup", u"shape:👍", u"="},
            {u"face.smiling", u"glyph:☺", u"glyph:☻", u"face-smile"},
            // Status marks.
            {u"checkmark", u"checkmark"},
            {u"checkmark.circle", u"dialog-ok", u"="},
            {u"info.circle", u"dialog-information"},
            {u"minus.circle", u"list-remove"},
            {u"plus", u"list-add"},
            {u"nosign", u"dialog-cancel"},
        };
        QHash<QString, Drawing> map;
        for (const Row& row : rows) {
            const QString symbol = QString::fromUtf16(row.symbol);
            const QString colour = row.colour ? QString::fromUtf16(row.colour) : QString();
            Drawing plain = drawingOf(QStringView(row.plain));
            plain.colourTheme = colour;
            map.insert(symbol, plain);
            if (row.filled) {
                const QStringView filledValue(row.filled);
                Drawing filled = filledValue == u"=" ? plain : drawingOf(filledValue);
                filled.colourTheme = colour;
                map.insert(symbol + QStringLiteral(".fill"), filled);
            }
        }
        return map;
    }();
    return names;
}

const Drawing* drawingFor(const QString& symbol)
{
    if (symbol.startsWith(SymbolIcons::kEmojiPrefix))
        return nullptr;
    const QHash<QString, Drawing>& names = table();
    if (const auto found = names.constFind(symbol); found != names.cend())
        return &*found;
    // "pin.fill" is drawn like "pin", "doc.text.fill" like "doc.text".
    if (symbol.endsWith(u".fill")) {
        if (const auto plain = names.constFind(symbol.chopped(5)); plain != names.cend())
            return &*plain;
    }
    return nullptr;
}

// Draws a text (an emoji) filling the icon's square.
class EmojiIconEngine final : public PaintedIconEngine {
public:
    explicit EmojiIconEngine(QString text)
        : m_text(std::move(text))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QFont font(kEmojiFont);
        font.setPixelSize(std::max(1, rect.height() * 4 / 5));
        painter->save();
        painter->setFont(font);
        painter->drawText(rect, Qt::AlignCenter, m_text);
        painter->restore();
    }

    QIconEngine* clone() const override { return new EmojiIconEngine(m_text); }

private:
    QString m_text;
};

// A character of the text font, alone, in a ring or cut out of a disc.
class GlyphIconEngine final : public PaintedIconEngine {
public:
    GlyphIconEngine(QString text, Drawing::Kind kind, QColor color)
        : m_text(std::move(text))
        , m_kind(kind)
        , m_color(std::move(color))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const qreal edge = std::min(rect.width(), rect.height());
        const QRectF square(rect.center().x() + 0.5 - edge / 2, rect.center().y() + 0.5 - edge / 2, edge, edge);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QFont font;
        font.setFamilies({kSignFont, font.family()});
        font.setPixelSize(std::max(1, qRound(edge * (m_kind == Drawing::Kind::glyph ? 0.85 : 0.55))));
        font.setBold(m_kind != Drawing::Kind::glyph);
        painter->setFont(font);
        const qreal stroke = std::max(1.0, edge * 0.08);
        const QRectF circle = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        if (m_kind == Drawing::Kind::ring) {
            painter->setPen(QPen(m_color, stroke));
            painter->drawEllipse(circle);
        } else if (m_kind == Drawing::Kind::disc) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_color);
            painter->drawEllipse(circle);
            // The sign is punched out: the background shows through it.
            painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
        }
        painter->setPen(m_color);
        painter->drawText(square, Qt::AlignCenter, m_text);
        painter->restore();
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(m_text, m_kind, m_color); }

private:
    QString m_text;
    Drawing::Kind m_kind;
    QColor m_color;
};

// Another icon painted in one colour, its shape kept by its transparency. A coloured
// picture (an emoji) can keep its inner drawing: its light parts then let more of the
// background through than its dark ones.
class TintedIconEngine final : public QIconEngine {
public:
    enum class Shading { none, fromLightness };

    TintedIconEngine(QIcon base, QColor color, Shading shading = Shading::none)
        : m_base(std::move(base))
        , m_color(std::move(color))
        , m_shading(shading)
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
        const QPixmap source = m_base.pixmap(size, mode, state);
        if (source.isNull())
            return source;
        if (m_shading == Shading::none) {
            QPixmap image = source;
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), m_color);
            return image;
        }
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                const qreal lightness = qGray(pixel) / 255.0;
                const qreal cover = std::clamp(kFullBelow + 1.0 - lightness, kLightest, 1.0);
                const qreal alpha = qAlpha(pixel) / 255.0 * cover * m_color.alphaF();
                line[x] = qRgba(m_color.red(), m_color.green(), m_color.blue(), qRound(alpha * 255));
            }
        }
        return QPixmap::fromImage(image);
    }

    QIconEngine* clone() const override { return new TintedIconEngine(m_base, m_color, m_shading); }

private:
    // Parts up to this lightness keep their full cover, so colours read as solid; white
    // keeps a little over a third.
    static constexpr qreal kFullBelow = 0.4;
    static constexpr qreal kLightest = 0.35;
    QIcon m_base;
    QColor m_color;
    Shading m_shading;
};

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
        // A list draws the same picture in every row of its kind, each time it is
        // painted: the smaller form is made once per size, and again for another theme.
        const QString theme = QIcon::themeName();
        if (theme != m_scaledTheme) {
            m_scaled.clear();
            m_scaledTheme = theme;
        }
        for (const Scaled& known : m_scaled) {
            if (known.size == size && known.mode == mode && known.state == state)
                return known.pixmap;
        }
        const QPixmap source = m_base.pixmap(QSize(sourceEdge, sourceEdge), mode, state);
        if (source.isNull() || source.size() == size)
            return source;
        const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (m_scaled.size() >= kScaledKept)
            m_scaled.clear();
        m_scaled.push_back({size, mode, state, scaled});
        return scaled;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new LargeSourceIconEngine(m_base); }

private:
    static constexpr int kSmallSource = 64;
    static constexpr int kLargeSource = 96;
    // Sizes below the large source are scaled: a handful are in use at a time.
    static constexpr size_t kScaledKept = 8;
    struct Scaled {
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
        QPixmap pixmap;
    };
    QIcon m_base;
    std::vector<Scaled> m_scaled;
    QString m_scaledTheme;
};

void ensureTheme()
{
    static const bool selected = [] {
        SymbolIcons::selectTheme();
        return true;
    }();
    Q_UNUSED(selected);
}

bool haveEmojiFont()
{
    static const bool present = QFontDatabase::families().contains(kEmojiFont);
    return present;
}

// The colour of plain symbols: that of the text around them.
QColor textColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

enum class Rendering { plain, fullColour, tinted };

// A filled form is painted as a solid shape in its colour; a plain one keeps the inner
// drawing of a coloured picture.
QIcon iconOf(const Drawing& drawing, Rendering rendering, const QColor& tint, bool filled)
{
    const auto shading = filled ? TintedIconEngine::Shading::none : TintedIconEngine::Shading::fromLightness;
    const QColor color = rendering == Rendering::tinted ? tint : textColor();
    switch (drawing.kind) {
    case Drawing::Kind::theme: {
        if (rendering == Rendering::fullColour) {
            const QIcon themed = QIcon::fromTheme(drawing.colourTheme.isEmpty() ? drawing.name : drawing.colourTheme);
            return themed.isNull() ? themed : SymbolIcons::fullColour(themed);
        }
        // A symbol is a drawing of lines: the theme's one-colour form where it has one,
        // not its coloured picture, whose outline alone would be a blot once tinted.
        const QString symbolic = drawing.name + QStringLiteral("-symbolic");
        const QIcon themed = QIcon::fromTheme(QIcon::hasThemeIcon(symbolic) ? symbolic : drawing.name);
        if (themed.isNull() || rendering == Rendering::plain)
            return themed;
        return QIcon(new TintedIconEngine(themed, tint, shading));
    }
    case Drawing::Kind::glyph:
    case Drawing::Kind::ring:
    case Drawing::Kind::disc:
        if (rendering == Rendering::fullColour && !drawing.colourTheme.isEmpty()
            && QIcon::hasThemeIcon(drawing.colourTheme))
            return SymbolIcons::fullColour(QIcon::fromTheme(drawing.colourTheme));
        return QIcon(new GlyphIconEngine(drawing.name, drawing.kind, color));
    case Drawing::Kind::shape: {
        QIcon emoji(new EmojiIconEngine(drawing.name));
        if (rendering == Rendering::fullColour)
            return emoji;
        return QIcon(new TintedIconEngine(emoji, color, shading));
    }
    }
    return {};
}

QIcon iconOf(const QString& value, Rendering rendering, const QColor& tint)
{
    ensureTheme();
    if (const std::optional<QString> text = SymbolIcons::emoji(value))
        return QIcon(new EmojiIconEngine(*text));
    const Drawing* drawing = drawingFor(value);
    return drawing ? iconOf(*drawing, rendering, tint, value.endsWith(u".fill")) : QIcon();
}

} // namespace

namespace SymbolIcons {

QString themeName(const QString& symbol)
{
    const Drawing* drawing = drawingFor(symbol);
    return drawing && drawing->kind == Drawing::Kind::theme ? drawing->name : QString();
}

bool listed(const QString& symbol)
{
    return table().contains(symbol);
}

const QStringList& deliberatelyUnmapped()
{
    // A brand's logo: no theme draws it, and a stand-in would pass for it.
    static const QStringList names{QStringLiteral("instagram")};
    return names;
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
    const Drawing* drawing = drawingFor(value);
    if (!drawing)
        return false;
    switch (drawing->kind) {
    case Drawing::Kind::theme: return QIcon::hasThemeIcon(drawing->name);
    case Drawing::Kind::shape: return haveEmojiFont();
    case Drawing::Kind::glyph:
    case Drawing::Kind::ring:
    case Drawing::Kind::disc: return true;
    }
    return false;
}

QIcon icon(const QString& value, const QColor& tint)
{
    return iconOf(value, tint.isValid() ? Rendering::tinted : Rendering::plain, tint);
}

QIcon fullColourIcon(const QString& value)
{
    return iconOf(value, Rendering::fullColour, {});
}

QIcon fullColour(const QIcon& themed)
{
    return QIcon(new LargeSourceIconEngine(themed));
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
