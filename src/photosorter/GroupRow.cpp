#include "photosorter/GroupRow.h"

#include "core/FolderChooser.h"
#include "photosorter/PhotoGroup.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Background.h"
#include "platform/FutureWatch.h"
#include "platform/ImageWork.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"
#include "platform/Thumbnailer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
constexpr int kGap = 6;
constexpr int kMark = 20;
constexpr int kCorner = 4;
// The edges of a group's kind symbol, of the tick in a cell's mark and of a video's
// play symbol.
constexpr int kIconEdge = 18;
constexpr int kMarkSymbolEdge = kMark - 4;
constexpr int kPlayEdge = 14;

// A pixmap made once per key: a grid paints the same few on every cell.
QPixmap madeOnce(const QString& key, const std::function<QPixmap()>& make)
{
    static QHash<QString, QPixmap> made;
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    return *made.insert(key, make());
}

// The workers that make the cells' pictures: half the cores at most, so that a screen
// of pictures asked for at once leaves the window and the display server theirs, and
// few threads are started while the first rows are drawn; two at least, so that a
// picture whose file does not answer holds none of the others. Quitting leaves them:
// they only read.
QThreadPool& picturePool()
{
    static QThreadPool& pool =
        Background::ownPool(std::clamp(QThread::idealThreadCount() / 2, 2, 4), Background::AtQuit::leave);
    return pool;
}

// A symbol per colour, size and pixel ratio: drawing a themed symbol anew for each
// cell costs more than the rest of the cell.
QPixmap symbolPixmap(const QString& symbol, const QColor& tint, int edge, qreal ratio)
{
    const QString key = symbol + QLatin1Char('|') + QString::number(tint.rgba(), 16) + QLatin1Char('|')
                        + QString::number(edge) + QLatin1Char('|') + QString::number(ratio);
    return madeOnce(key, [&] { return SymbolIcons::icon(symbol, tint).pixmap(QSize(edge, edge), ratio); });
}

// A filled shape per size, colour and pixel ratio (a cell's placeholder, a mark's
// disc). Filling a rounded shape hands its rows to the raster engine's helper threads
// and waits for them, which the judging threads keep busy during a run: a grid of
// placeholders then waits longer than it draws.
QPixmap shapePixmap(QSize size, int radius, const QColor& color, qreal ratio)
{
    const QString key = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height())
                        + QLatin1Char('|') + QString::number(radius) + QLatin1Char('|')
                        + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(ratio);
    return madeOnce(key, [&] {
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
        painter.end();
        return pixmap;
    });
}

// Rounds the corners of a premultiplied picture to the radius: each pixel of a corner
// keeps the share of it that lies inside the quarter circle, counted on a grid of 4 × 4
// points. Done here rather than by a painter's clip, whose fills Qt hands to its pool.
void roundCorners(QImage& picture, qreal radius)
{
    constexpr int kGrid = 4;
    const int reach = std::min({int(std::ceil(radius)), picture.width() / 2, picture.height() / 2});
    for (int y = 0; y < reach; ++y)
        for (int x = 0; x < reach; ++x) {
            int inside = 0;
            for (int i = 0; i < kGrid; ++i)
                for (int j = 0; j < kGrid; ++j) {
                    const qreal dx = radius - (x + (i + 0.5) / kGrid);
                    const qreal dy = radius - (y + (j + 0.5) / kGrid);
                    inside += dx <= 0 || dy <= 0 || dx * dx + dy * dy <= radius * radius ? 1 : 0;
                }
            if (inside == kGrid * kGrid)
                continue;
            const int right = picture.width() - 1 - x;
            const int bottom = picture.height() - 1 - y;
            const auto share = [inside](int value) { return value * inside / (kGrid * kGrid); };
            for (const QPoint at : {QPoint(x, y), QPoint(right, y), QPoint(x, bottom), QPoint(right, bottom)}) {
                QRgb& pixel = reinterpret_cast<QRgb*>(picture.scanLine(at.y()))[at.x()];
                pixel = qRgba(share(qRed(pixel)), share(qGreen(pixel)), share(qBlue(pixel)), share(qAlpha(pixel)));
            }
        }
}

// A picture as its cell shows it: scaled to fill the square, centred, cut to it and
// its corners rounded. Made on a worker thread, so painting a cell only copies it.
QImage cellPicture(const QImage& image, int edge, qreal ratio)
{
    if (image.isNull())
        return image;
    const int pixels = qMax(1, qRound(edge * ratio));
    const QSize cover = image.size().scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1));
    const QImage filled = ImageWork::scaled(image, cover);
    QImage cell = ImageWork::converted(
        filled.copy(QRect((filled.width() - pixels) / 2, (filled.height() - pixels) / 2, pixels, pixels)),
        QImage::Format_ARGB32_Premultiplied);
    roundCorners(cell, kCorner * ratio);
    cell.setDevicePixelRatio(ratio);
    return cell;
}
// A caption that wraps and keeps the heights it measured: a plain label lays its text
// out anew each time a layout asks for its height, and the sorter's list asks every
// row's caption on every pass, at the list's width and at the width it would like
// (the scroll area asks both whenever the list's height changes).
class WrappedCaption final : public QLabel {
public:
    explicit WrappedCaption(QWidget* parent)
        : QLabel(parent)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

    int heightForWidth(int width) const override
    {
        if (text() != m_text || font() != m_font) {
            m_heights.clear();
            m_text = text();
            m_font = font();
        }
        for (const auto& [measured, height] : std::as_const(m_heights))
            if (measured == width)
                return height;
        if (m_heights.size() == kWidthsKept)
            m_heights.removeFirst();
        m_heights.append({width, QLabel::heightForWidth(width)});
        return m_heights.last().second;
    }

private:
    static constexpr qsizetype kWidthsKept = 4;
    mutable QList<QPair<int, int>> m_heights;
    mutable QString m_text;
    mutable QFont m_font;
};
} // namespace

// --- MediaThumbGrid ---

MediaThumbGrid::MediaThumbGrid(PhotoSorter& sorter, QWidget* parent)
    : QWidget(parent)
    , m_sorter(sorter)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MediaThumbGrid::setItems(const QList<MediaItem>& items, const QSet<QString>& excluded)
{
    const bool sameItems = items == m_items;
    m_excluded = excluded;
    if (!sameItems) {
        m_items = items;
        // A row shown again for another group keeps nothing of the items it showed.
        QSet<QString> listed;
        listed.reserve(items.size());
        for (const MediaItem& item : items)
            listed.insert(item.id());
        m_pictures.removeIf([&listed](const auto& picture) { return !listed.contains(picture.key()); });
        m_asked.removeIf([&listed](const QString& id) { return !listed.contains(id); });
        updateGeometry();
    }
    update();
}

void MediaThumbGrid::keepPicturesWithin(const QRect& area)
{
    if (m_pictures.isEmpty() && m_asked.isEmpty())
        return;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (cellRect(int(i)).intersects(area))
            continue;
        const QString& id = m_items.at(i).id();
        m_pictures.remove(id);
        m_asked.remove(id);
    }
}

int MediaThumbGrid::columns(int width) const
{
    return std::max(1, (width + kGap) / (GroupRow::kCellEdge + kGap));
}

QRect MediaThumbGrid::cellRect(int position) const
{
    const int perRow = columns(width());
    return {(position % perRow) * (GroupRow::kCellEdge + kGap), (position / perRow) * (GroupRow::kCellEdge + kGap),
            GroupRow::kCellEdge, GroupRow::kCellEdge};
}

QRect MediaThumbGrid::markRect(int position) const
{
    const QRect cell = cellRect(position);
    return {cell.right() - kMark - 2, cell.top() + 3, kMark, kMark};
}

int MediaThumbGrid::heightForWidth(int width) const
{
    if (m_items.isEmpty())
        return 0;
    const int perRow = columns(width);
    const int rows = int((m_items.size() + perRow - 1) / perRow);
    return rows * GroupRow::kCellEdge + (rows - 1) * kGap;
}

QSize MediaThumbGrid::sizeHint() const
{
    const int w = 8 * (GroupRow::kCellEdge + kGap);
    return {w, heightForWidth(w)};
}

void MediaThumbGrid::request(const MediaItem& item)
{
    if (m_asked.contains(item.id()))
        return;
    m_asked.insert(item.id());
    const QString id = item.id();
    const qreal ratio = devicePixelRatioF();
    QPointer<MediaThumbGrid> self(this);
    auto arrive = [self, id](const QImage& image) {
        // The cell may show another item by now: only a listed item takes its picture.
        if (!self || image.isNull())
            return;
        const auto shown = std::find_if(self->m_items.cbegin(), self->m_items.cend(),
                                        [&](const MediaItem& each) { return each.id() == id; });
        if (shown == self->m_items.cend())
            return;
        self->m_pictures.insert(id, image);
        self->update(self->cellRect(int(shown - self->m_items.cbegin())));
        Q_EMIT self->pictureArrived(id);
    };
    if (item.url()) {
        Background::run(
            this,
            [path = *item.url(), ratio] {
                return cellPicture(Thumbnailer::make(path, GroupRow::kPictureEdge), GroupRow::kCellEdge, ratio);
            },
            arrive, picturePool());
    } else if (item.assetID()) {
        // The library hands its pictures over on this thread, a quick one first.
        m_sorter.library().requestImage(*item.assetID(), GroupRow::kPictureEdge,
                                        PhotoLibrary::DeliveryMode::quickThenFinal, this,
                                        [arrive, ratio](const QImage& image, bool) {
                                            arrive(cellPicture(image, GroupRow::kCellEdge, ratio));
                                        });
    }
}

void MediaThumbGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    const QPixmap taken = symbolPixmap(QStringLiteral("checkmark.circle.fill"), palette().color(QPalette::Highlight),
                                       kMarkSymbolEdge, ratio);
    const QPixmap left = symbolPixmap(QStringLiteral("circle"), Qt::white, kMarkSymbolEdge, ratio);
    const QPixmap play = symbolPixmap(QStringLiteral("play.fill"), Qt::white, kPlayEdge, ratio);
    const QPixmap placeholder = shapePixmap(QSize(GroupRow::kCellEdge, GroupRow::kCellEdge), kCorner,
                                            QColor(128, 128, 128, 38), ratio);
    const QPixmap markDisc = shapePixmap(QSize(kMark, kMark), kMark / 2, QColor(0, 0, 0, 64), ratio);
    // Only the lines of cells that the region touches.
    const int perRow = columns(width());
    const int line = GroupRow::kCellEdge + kGap;
    const qsizetype first = qsizetype(std::max(0, event->rect().top() / line)) * perRow;
    const qsizetype last = std::min(m_items.size(), qsizetype(event->rect().bottom() / line + 1) * perRow);
    for (qsizetype i = first; i < last; ++i) {
        const QRect cell = cellRect(int(i));
        if (!event->rect().intersects(cell))
            continue;
        const MediaItem& item = m_items.at(i);
        request(item);
        const bool excluded = m_excluded.contains(item.id());
        painter.setOpacity(excluded ? 0.35 : 1.0);
        // The picture is cut to the placeholder's shape and covers it.
        if (const auto found = m_pictures.constFind(item.id()); found != m_pictures.cend()) {
            painter.drawImage(cell, *found);
        } else {
            painter.drawPixmap(cell, placeholder);
        }
        if (item.isVideo())
            painter.drawPixmap(QRect(cell.center() - QPoint(7, 7), QSize(14, 14)), play);
        painter.setOpacity(1.0);
        const QRect mark = markRect(int(i));
        painter.drawPixmap(mark, markDisc);
        painter.drawPixmap(mark.adjusted(2, 2, -2, -2), excluded ? left : taken);
    }
}

void MediaThumbGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < m_items.size(); ++i) {
        if (markRect(i).adjusted(-3, -3, 3, 3).contains(at)) {
            Q_EMIT markClicked(m_items.at(i).id());
            return;
        }
        if (cellRect(i).contains(at)) {
            Q_EMIT cellClicked(i);
            return;
        }
    }
}

// --- GroupRow ---

GroupRow::GroupRow(PhotoSorter& sorter, const QUuid& group, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_sorter(sorter)
    , m_group(group)
    , m_hooks(std::move(hooks))
{
    setupViews();
    refresh();
}

void GroupRow::rebind(const QUuid& group, Hooks hooks)
{
    m_group = group;
    m_hooks = std::move(hooks);
    m_showAll = false;
    refresh();
}

bool GroupRow::shows(const PhotoGroup& group) const
{
    if (!m_shown || m_showAll)
        return false;
    PhotoGroup alike = group;
    alike.id = m_shown->group.id;
    return alike == m_shown->group;
}

QList<std::function<void()>> GroupRow::preparationSteps(const QWidget* list)
{
    const qreal ratio = list->devicePixelRatioF();
    const QColor accent = list->palette().color(QPalette::Highlight);
    // The painter hands big fills to Qt's shared pool.
    QList<std::function<void()>> steps{[] {
        Background::prestart(picturePool());
        Background::prestart(*QThreadPool::globalInstance());
    }};
    for (int kind = int(PhotoGroup::Kind::event); kind <= int(PhotoGroup::Kind::recipe); ++kind)
        steps.append([kind, accent, ratio] { symbolPixmap(icon(kind), accent, kIconEdge, ratio); });
    steps.append([accent, ratio] { symbolPixmap(QStringLiteral("checkmark.circle.fill"), accent, kMarkSymbolEdge, ratio); });
    steps.append([ratio] { symbolPixmap(QStringLiteral("circle"), Qt::white, kMarkSymbolEdge, ratio); });
    steps.append([ratio] { symbolPixmap(QStringLiteral("play.fill"), Qt::white, kPlayEdge, ratio); });
    const int buttonIcon = list->style()->pixelMetric(QStyle::PM_ButtonIconSize);
    steps.append([buttonIcon, ratio] {
        SymbolIcons::icon(QStringLiteral("iphone")).pixmap(QSize(buttonIcon, buttonIcon), ratio);
    });
    return steps;
}

QString GroupRow::icon(int kind)
{
    switch (PhotoGroup::Kind(kind)) {
    case PhotoGroup::Kind::event: return QStringLiteral("airplane");
    case PhotoGroup::Kind::trip: return QStringLiteral("car");
    case PhotoGroup::Kind::local: return QStringLiteral("figure.walk");
    case PhotoGroup::Kind::month: return QStringLiteral("calendar");
    case PhotoGroup::Kind::product: return QStringLiteral("cart");
    case PhotoGroup::Kind::screenshot: return QStringLiteral("camera.viewfinder");
    case PhotoGroup::Kind::document: return QStringLiteral("doc.text");
    case PhotoGroup::Kind::recipe: return QStringLiteral("fork.knife");
    }
    return QStringLiteral("calendar");
}

const PhotoGroup* GroupRow::group() const
{
    for (const PhotoGroup& each : m_sorter.groups())
        if (each.id == m_group)
            return &each;
    return nullptr;
}

template <typename Edit>
void GroupRow::edit(Edit&& change)
{
    if (!group())
        return;
    const QUuid id = m_group;
    m_sorter.editGroups([&](QList<PhotoGroup>& groups) {
        for (PhotoGroup& each : groups)
            if (each.id == id) {
                change(each);
                return;
            }
    });
}

void GroupRow::setupViews()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    m_tick = new QCheckBox(this);
    m_tick->setAccessibleName(QStringLiteral("Gruppe übernehmen"));
    connect(m_tick, &QCheckBox::clicked, this, [this](bool on) { m_hooks.setChosen(on); });
    row->addWidget(m_tick, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    row->addLayout(column, 1);

    auto* header = new QHBoxLayout;
    m_icon = new QLabel(this);
    header->addWidget(m_icon);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setFrame(false);
    // A plain field: the name reads as the row's title until it is edited.
    QPalette plain = m_name->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(plain);
    m_name->setFont(TextStyles::font(TextStyle::headline));
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](PhotoGroup& g) { g.name = text; }); });
    header->addWidget(m_name, 1);
    m_counter = TextStyles::label(QString(), TextStyle::body, this, TextTone::secondary);
    header->addWidget(m_counter);
    column->addLayout(header);

    m_detail = new WrappedCaption(this);
    TextStyles::apply(m_detail, TextStyle::caption, TextTone::secondary);
    column->addWidget(m_detail);

    m_grid = new MediaThumbGrid(m_sorter, this);
    connect(m_grid, &MediaThumbGrid::markClicked, this, &GroupRow::toggleItem);
    connect(m_grid, &MediaThumbGrid::cellClicked, this, [this](int position) {
        if (const PhotoGroup* g = group())
            m_hooks.open(g->items, position);
    });
    column->addWidget(m_grid);

    m_showAllLink = new QPushButton(this);
    m_showAllLink->setFlat(true);
    m_showAllLink->setCursor(Qt::PointingHandCursor);
    // A link's colour through the palette: a style sheet of its own would give every
    // row a style of its own to set up.
    QPalette link = m_showAllLink->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    m_showAllLink->setPalette(link);
    connect(m_showAllLink, &QPushButton::clicked, this, [this] { setShowAll(!m_showAll); });
    column->addWidget(m_showAllLink, 0, Qt::AlignLeft);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Ziel"), this));
    m_menu = new QComboBox(this);
    m_menu->setMaximumWidth(520);
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_menu, &QComboBox::activated, this, &GroupRow::handleTargetPicked);
    bottom->addWidget(m_menu);
    auto* choose = new QPushButton(QStringLiteral("Ordner wählen …"), this);
    connect(choose, &QPushButton::clicked, this, &GroupRow::chooseFolder);
    bottom->addWidget(choose);
    bottom->addStretch(1);
    m_keepUnticked = new QPushButton(QStringLiteral("Abgewählte auf dem Gerät lassen"), this);
    m_keepUnticked->setToolTip(QStringLiteral("Die abgewählten Fotos bleiben, wo sie sind, und werden nicht mehr vorgeschlagen"));
    connect(m_keepUnticked, &QPushButton::clicked, this, [this] {
        const PhotoGroup* g = group();
        if (!g)
            return;
        QList<MediaItem> left;
        for (const MediaItem& item : g->items)
            if (g->excluded.contains(item.id()))
                left.append(item);
        m_hooks.keep(left);
    });
    bottom->addWidget(m_keepUnticked);
    auto* keepAll = new QPushButton(SymbolIcons::icon(QStringLiteral("iphone")), QStringLiteral("Auf dem Gerät lassen"), this);
    keepAll->setToolTip(QStringLiteral("Diese Gruppe bleibt, wo sie ist, und wird bei der nächsten Analyse nicht mehr aufgelistet"));
    connect(keepAll, &QPushButton::clicked, this, [this] { m_hooks.keep(std::nullopt); });
    bottom->addWidget(keepAll);
    column->addLayout(bottom);
}

void GroupRow::refresh()
{
    const PhotoGroup* g = group();
    if (!g)
        return;
    // Only what changed is set again: every text, picture or menu entry set anew makes
    // the list measure the row again, and the list refreshes all its rows at once when
    // a run starts.
    m_tick->setChecked(m_hooks.isChosen());
    if (!m_shown || m_shown->group.kind != g->kind)
        m_icon->setPixmap(symbolPixmap(icon(int(g->kind)), palette().color(QPalette::Highlight), kIconEdge, devicePixelRatioF()));
    if (m_name->text() != g->name)
        m_name->setText(g->name);

    const qsizetype count = g->items.size();
    const qsizetype included = g->included().size();
    if (included < count) {
        m_counter->setText(QStringLiteral("%1 von %2 ausgewählt").arg(included).arg(count));
    } else {
        const bool allVideos = std::all_of(g->items.cbegin(), g->items.cend(), [](const MediaItem& i) { return i.isVideo(); });
        m_counter->setText(QStringLiteral("%1 %2").arg(count).arg(allVideos ? QStringLiteral("Videos") : QStringLiteral("Fotos/Videos")));
    }
    m_detail->setText(g->detail + QStringLiteral(" · Klick auf ein Bild: groß ansehen · Häkchen am Bild: mitnehmen oder nicht"));

    m_grid->setItems(m_showAll ? g->items : g->items.mid(0, kShownAtFirst), g->excluded);
    m_showAllLink->setVisible(count > kShownAtFirst);
    m_showAllLink->setText(m_showAll ? QStringLiteral("Weniger zeigen")
                                     : QStringLiteral("%1 von %2 sichtbar – alle zeigen").arg(kShownAtFirst).arg(count));

    const QSignalBlocker blocker(m_menu);
    if (Targets targets = m_hooks.targets(*g); targets != m_targets || m_menu->count() != targets.size()) {
        m_targets = std::move(targets);
        m_menu->clear();
        for (const auto& [label, target] : std::as_const(m_targets))
            m_menu->addItem(label);
    }
    const auto selected = std::find_if(m_targets.cbegin(), m_targets.cend(),
                                       [&](const auto& entry) { return entry.second == g->target; });
    m_menu->setCurrentIndex(selected == m_targets.cend() ? -1 : int(selected - m_targets.cbegin()));
    m_keepUnticked->setVisible(!g->excluded.isEmpty());
    m_shown = Shown{*g, m_tick->isChecked(), m_sorter.serverBases()};
}

void GroupRow::refreshIfChanged()
{
    const PhotoGroup* g = group();
    if (!g)
        return;
    if (m_shown && m_shown->group == *g && m_shown->chosen == m_hooks.isChosen()
        && m_shown->bases == m_sorter.serverBases())
        return;
    refresh();
}

void GroupRow::setShowAll(bool all)
{
    m_showAll = all;
    refresh();
}

void GroupRow::toggleItem(const QString& id)
{
    edit([&](PhotoGroup& g) {
        if (!g.excluded.remove(id))
            g.excluded.insert(id);
    });
}

void GroupRow::handleTargetPicked(int index)
{
    if (index < 0 || index >= m_targets.size())
        return;
    const GroupTarget picked = m_targets.at(index).second;
    if (picked == GroupTarget::folder(chooseMarker)) {
        // The sentinel is never a target: the menu goes back to the current one.
        refresh();
        chooseFolder();
        return;
    }
    edit([&](PhotoGroup& g) { g.target = picked; });
}

void GroupRow::chooseFolder()
{
    const PhotoGroup* g = group();
    if (!g)
        return;
    const QString title = QStringLiteral("Ziel für „") + g->name + QStringLiteral("“");
    QFuture<std::optional<QString>> chosen = FolderChooser::chooseFolder(title, QStringLiteral("Hierhin"));
    FutureWatch::whenFinished(this, chosen, [this](const QFuture<std::optional<QString>>& future) {
        const auto folder = FutureWatch::result(future);
        if (!folder || !*folder)
            return;
        const QString path = **folder;
        edit([&](PhotoGroup& each) { each.target = GroupTarget::folder(path); });
        m_hooks.setChosen(true);
        refresh();
    });
}
