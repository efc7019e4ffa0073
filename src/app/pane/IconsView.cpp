#include "app/pane/IconsView.h"

#include "app/pane/PaneDrops.h"
#include "app/pane/PaneStyle.h"
#include "app/pane/ScrollMemory.h"
#include "app/pane/SelectionRuns.h"
#include "app/pane/ThumbnailLoader.h"
#include "core/BrowserModel.h"
#include "features/ItemContextMenu.h"
#include "features/TagDots.h"
#include "places/IconStore.h"
#include "platform/Thumbnailer.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int kNameGap = 4;
constexpr int kDotsGap = 3;
constexpr int kMaxNameLines = 2;
constexpr double kCalloutFrom = 56;

int iconEdge(double iconSize)
{
    return std::max(1, static_cast<int>(std::lround(iconSize)));
}

// A name broken into at most two lines of the given width; the second line ends in
// "…" when the name goes on.
QStringList breakName(const QString& name, const QFont& font, int width, bool* cut)
{
    QStringList lines;
    *cut = false;
    if (width <= 0)
        return lines;
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == kMaxNameLines - 1) {
            // The last line shown takes the rest of the name, shortened when it is too long.
            const QString rest = name.mid(line.textStart());
            const QString shown = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            *cut = shown != rest;
            lines.append(shown);
            break;
        }
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

IconsView::IconsView(BrowserModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_frame(this, frameView())
{
    setupViews();
    setupModel();
}

IconsView::~IconsView() = default;

void IconsView::setupViews()
{
    m_loader = new ThumbnailLoader(this);
    connect(m_loader, &ThumbnailLoader::thumbnailReady, this, &IconsView::handleThumbnail);
    m_thumbTimer.setSingleShot(true);
    m_thumbTimer.setInterval(0);
    connect(&m_thumbTimer, &QTimer::timeout, this, &IconsView::requestThumbnails);

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(false);
}

void IconsView::setupModel()
{
    connect(&m_model, &BrowserModel::displayedItemsChanged, this, &IconsView::handleItemsChanged);
    connect(&m_model, &BrowserModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_model, &BrowserModel::iconSizeChanged, this, [this] {
        relayout();
        scheduleThumbnails();
    });
    connect(&IconStore::shared(), &IconStore::versionChanged, viewport(), qOverload<>(&QWidget::update));
    handleItemsChanged();
    new ScrollMemory(m_model, *verticalScrollBar(), [this] { relayout(); }, this);
}

// ---- Grid -------------------------------------------------------------------------------

int IconsView::columnCount(int width, double iconSize)
{
    const int minimum = iconEdge(iconSize) + 32;
    return std::max(1, (width + kSpacing) / (minimum + kSpacing));
}

int IconsView::columnWidth(int width, double iconSize)
{
    const int columns = columnCount(width, iconSize);
    const int minimum = iconEdge(iconSize) + 32;
    const int maximum = iconEdge(iconSize) + 60;
    const int shared = (width - (columns - 1) * kSpacing) / columns;
    return std::clamp(shared, minimum, maximum);
}

int IconsView::thumbnailEdge(double iconSize)
{
    const int rounded = static_cast<int>(std::ceil(std::max(iconSize, 1.0) / 64.0)) * 64;
    return std::max(72, rounded);
}

QFont IconsView::nameFont() const
{
    return m_model.iconSize() >= kCalloutFrom ? PaneStyle::calloutFont(font()) : PaneStyle::captionFont(font());
}

int IconsView::rowPitch() const
{
    // Every row has room for two name lines and the tag dots; tiles are as tall as
    // their own content.
    const int lines = QFontMetrics(nameFont()).height() * kMaxNameLines;
    const int dots = static_cast<int>(std::ceil(TagDots::sizeFor(1).height()));
    return 2 * kTilePadding + iconEdge(m_model.iconSize()) + kNameGap + lines + kDotsGap + dots + kSpacing;
}

void IconsView::relayout()
{
    const int width = viewport()->width() - 2 * kInset;
    m_columns = columnCount(width, m_model.iconSize());
    m_columnWidth = columnWidth(width, m_model.iconSize());
    // Columns that reach their widest leave room, shared on both sides.
    const int used = m_columns * m_columnWidth + (m_columns - 1) * kSpacing;
    m_gridLeft = kInset + std::max(0, (width - used) / 2);

    const int rows = static_cast<int>((m_rows->count() + m_columns - 1) / m_columns);
    const int content = rows == 0 ? 0 : 2 * kInset + rows * rowPitch() - kSpacing;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(20, rowPitch() / 3));
    m_frameTiles.clear();
    viewport()->update();
}

QRect IconsView::cellRect(int index) const
{
    const int row = index / m_columns;
    const int column = index % m_columns;
    return {m_gridLeft + column * (m_columnWidth + kSpacing), kInset + row * rowPitch() - verticalScrollBar()->value(),
            m_columnWidth, rowPitch() - kSpacing};
}

IconsView::TileParts IconsView::tileParts(int index) const
{
    TileParts parts;
    const FileItem& item = m_rows->at(index);
    const QRect cell = cellRect(index);
    const int edge = iconEdge(m_model.iconSize());
    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    const int textWidth = cell.width() - 2 * kTilePadding;
    parts.nameLines = breakName(item.name, font, textWidth, &parts.nameCut);
    int widest = 0;
    for (const QString& line : std::as_const(parts.nameLines))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QSize dots = TagDots::sizeFor(item.tags.size()).toSize();

    const int contentWidth = std::min(textWidth, std::max({edge, widest, dots.width()}));
    const int tileWidth = contentWidth + 2 * kTilePadding;
    int height = 2 * kTilePadding + edge + kNameGap + static_cast<int>(parts.nameLines.size()) * metrics.height();
    if (!item.tags.isEmpty())
        height += kDotsGap + dots.height();
    // Tiles stand at the top of their cells, so icons of one row line up.
    parts.tile = QRect(cell.left() + (cell.width() - tileWidth) / 2, cell.top(), tileWidth, height);
    parts.picture = pictureIn(cell);
    parts.name = QRect(parts.tile.left() + kTilePadding, parts.picture.bottom() + 1 + kNameGap, contentWidth,
                       static_cast<int>(parts.nameLines.size()) * metrics.height());
    if (!item.tags.isEmpty()) {
        parts.dots = QRect(cell.left() + (cell.width() - dots.width()) / 2, parts.name.bottom() + 1 + kDotsGap,
                           dots.width(), dots.height());
    }
    return parts;
}

// Inside its tile, wherever the tile's name reaches.
QRect IconsView::pictureIn(const QRect& cell) const
{
    const int edge = iconEdge(m_model.iconSize());
    return {cell.left() + (cell.width() - edge) / 2, cell.top() + kTilePadding, edge, edge};
}

QRect IconsView::tileRect(int index) const
{
    if (index < 0 || index >= m_rows->count())
        return {};
    return tileParts(index).tile;
}

int IconsView::tileAt(const QPoint& point) const
{
    if (m_rows->count() == 0 || m_columnWidth <= 0)
        return -1;
    const int y = point.y() + verticalScrollBar()->value() - kInset;
    const int x = point.x() - m_gridLeft;
    if (x < 0 || y < 0)
        return -1;
    const int column = x / (m_columnWidth + kSpacing);
    const int row = y / rowPitch();
    if (column >= m_columns)
        return -1;
    const int index = row * m_columns + column;
    if (index >= m_rows->count())
        return -1;
    return tileParts(index).tile.contains(point) ? index : -1;
}

std::pair<int, int> IconsView::visibleRange(int margin) const
{
    if (m_rows->count() == 0)
        return {0, 0};
    const int top = std::max(0, verticalScrollBar()->value() - kInset - margin);
    const int bottom = verticalScrollBar()->value() + viewport()->height() + margin;
    const int firstRow = top / rowPitch();
    const int lastRow = std::max(firstRow, (bottom - kInset) / rowPitch());
    const int first = std::min(m_rows->count(), firstRow * m_columns);
    const int last = std::min(m_rows->count(), (lastRow + 1) * m_columns);
    return {first, last};
}

// ---- Drawing ----------------------------------------------------------------------------

void IconsView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto [first, last] = visibleRange();
    for (int index = first; index < last; ++index)
        paintTile(painter, index);
}

void IconsView::paintTile(QPainter& painter, int index) const
{
    const FileItem& item = m_rows->at(index);
    const QString url = item.url();
    const TileParts parts = tileParts(index);
    if (m_model.isSelected(*m_rows, index) || (!m_dropFolder.isEmpty() && m_dropFolder == url)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaneStyle::accentWash(palette()));
        painter.drawRoundedRect(parts.tile, 6, 6);
        painter.restore();
    }
    // The tile a context menu acts on, and the one the keys stand on while the view
    // has the keyboard.
    const bool menuTile = url == m_menuUrl;
    if (menuTile || (hasFocus() && url == m_currentUrl)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor line = PaneStyle::accent(palette());
        if (!menuTile)
            line.setAlphaF(0.6f);
        painter.setPen(QPen(line, menuTile ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(parts.tile).adjusted(1, 1, -1, -1), 6, 6);
        painter.restore();
    }

    const auto thumb = m_thumbs.constFind(url);
    if (!item.isFolder && thumb != m_thumbs.cend() && !thumb->image.isNull()) {
        const QSize fitted = thumb->image.size().scaled(parts.picture.size(), Qt::KeepAspectRatio);
        const QRect target(parts.picture.left() + (parts.picture.width() - fitted.width()) / 2,
                           parts.picture.top() + (parts.picture.height() - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter.drawImage(target, thumb->image);
    } else {
        IconStore::shared().icon(url, item.isFolder).paint(&painter, parts.picture);
    }

    painter.setFont(nameFont());
    painter.setPen(palette().color(QPalette::Text));
    const int lineHeight = QFontMetrics(nameFont()).height();
    for (int i = 0; i < parts.nameLines.size(); ++i) {
        const QRect line(parts.name.left(), parts.name.top() + i * lineHeight, parts.name.width(), lineHeight);
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, parts.nameLines.at(i));
    }
    if (!parts.dots.isNull())
        TagDots::paint(painter, QRectF(parts.dots), item.tags, palette().color(QPalette::Base));
}

void IconsView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    scheduleThumbnails();
}

void IconsView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Switching from the details view shows tiles that have not asked for pictures yet.
    relayout();
    scheduleThumbnails();
}

void IconsView::scrollContentsBy(int, int)
{
    viewport()->update();
    scheduleThumbnails();
    // A frame keeps its first corner on the tiles where the drag began.
    m_frame.scroll();
}

bool IconsView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        QString tip;
        if (index >= 0) {
            const TileParts parts = tileParts(index);
            if (parts.dots.contains(help->pos()))
                tip = TagDots::toolTipFor(m_rows->at(index).tags);
            else if (parts.nameCut)
                tip = m_rows->at(index).name;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- Entries and thumbnails ---------------------------------------------------------------

void IconsView::handleItemsChanged()
{
    m_rows = m_model.displayRows();
    // Entries that left the list take their thumbnails with them.
    m_thumbs.removeIf([&](const auto& entry) { return m_rows->rowOf(entry.key()) < 0; });
    if (m_pressIndex >= m_rows->count())
        m_pressIndex = -1;
    relayout();
    scheduleThumbnails();
}

QString IconsView::thumbnailKey(const FileItem& item) const
{
    // A changed file or a new whole-number icon size asks again.
    return item.url() + u'|' + QString::number(static_cast<int>(m_model.iconSize())) + u'|'
        + QString::number(item.modified.toMSecsSinceEpoch());
}

void IconsView::scheduleThumbnails()
{
    if (isVisible())
        m_thumbTimer.start();
}

void IconsView::requestThumbnails()
{
    if (!isVisible())
        return;
    const auto [first, last] = visibleRange();
    const int edge = static_cast<int>(std::ceil(thumbnailEdge(m_model.iconSize()) * devicePixelRatioF()));
    QSet<QString> wanted;
    for (int index = first; index < last; ++index) {
        const FileItem& item = m_rows->at(index);
        if (item.isFolder)
            continue;
        const QString url = item.url();
        if (!Thumbnailer::mayHaveThumbnail(url))
            continue;
        const QString key = thumbnailKey(item);
        wanted.insert(key);
        if (m_thumbs.value(url).key == key)
            continue;
        m_keyUrls.insert(key, url);
        m_loader->request(key, url, edge);
    }
    m_loader->keepOnly(wanted);
    m_keyUrls.removeIf([&](const auto& entry) { return !wanted.contains(entry.key()); });
    // Tiles far out of sight forget their pictures, as if they were built anew.
    const auto [keepFirst, keepLast] = visibleRange(viewport()->height() * 2);
    QSet<QString> kept;
    for (int index = keepFirst; index < keepLast; ++index)
        kept.insert(m_rows->at(index).url());
    m_thumbs.removeIf([&](const auto& entry) { return !kept.contains(entry.key()); });
}

void IconsView::handleThumbnail(const QString& key, const QImage& image)
{
    const QString url = m_keyUrls.take(key);
    if (url.isEmpty())
        return;
    Thumb& thumb = m_thumbs[url];
    thumb.key = key;
    // A file without a picture keeps what its tile shows.
    if (!image.isNull())
        thumb.image = image;
    viewport()->update();
}

bool IconsView::hasThumbnail(const QString& url) const
{
    const auto found = m_thumbs.constFind(url);
    return found != m_thumbs.cend() && !found->image.isNull();
}

// ---- Mouse and keys -----------------------------------------------------------------------

void IconsView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressPos = event->position().toPoint();
    m_pressIndex = tileAt(m_pressPos);
    m_dragging = false;
    event->accept();
    // A drag over the background draws a frame; with Ctrl it toggles what it touches
    // into the selection as it stands now.
    if (event->button() == Qt::LeftButton && m_pressIndex < 0)
        m_frame.press(*event);
}

void IconsView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_frame.pressed()) {
        m_frame.move(*event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || m_pressIndex < 0 || m_dragging)
        return;
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    startDrag(m_pressIndex);
}

void IconsView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && m_frame.pressed()) {
        const bool drawn = m_frame.drawn();
        m_frame.release();
        // A frame selected as it went; a click without one goes on as a click, which on
        // the background clears the selection, with Ctrl too.
        if (drawn)
            return;
    }
    if (event->button() != Qt::LeftButton || m_dragging || m_ignoreRelease) {
        m_ignoreRelease = false;
        return;
    }
    const int index = tileAt(event->position().toPoint());
    if (index < 0) {
        if (m_pressIndex < 0)
            m_model.setSelection({});
        return;
    }
    if (index != m_pressIndex)
        return;
    const QString url = m_rows->at(index).url();
    setCurrent(index);
    m_anchorUrl = url;
    // Ctrl held when the click ends toggles the tile; any other click selects it alone.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        toggle(index);
    } else {
        m_model.setSelection({url});
    }
}

void IconsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tileAt(event->position().toPoint());
    if (index < 0)
        return;
    // The release that follows belongs to this double click, not to a new click.
    m_ignoreRelease = true;
    const FileItem item = m_rows->at(index);
    m_model.open(item);
}

void IconsView::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse positions arrive in viewport coordinates; the menu key gives the folder's menu.
    const int index = event->reason() == QContextMenuEvent::Mouse ? tileAt(event->pos()) : -1;
    QSet<QString> urls;
    if (index >= 0) {
        const QString url = m_rows->at(index).url();
        const bool selected = m_model.selection().contains(url);
        urls = selected ? m_model.selection() : QSet<QString>{url};
        // A tile outside the selection is what the menu acts on, which the selection
        // does not show: it is outlined meanwhile.
        if (!selected)
            m_menuUrl = url;
    }
    ItemContextMenu menu(m_model, urls, this);
    viewport()->update();
    menu.exec(event->globalPos());
    m_menuUrl.clear();
    viewport()->update();
}

int IconsView::currentIndex() const
{
    if (const int found = m_currentUrl.isEmpty() ? -1 : m_rows->rowOf(m_currentUrl); found >= 0)
        return found;
    // Without a tile of its own, the keys start at the first selected tile.
    int first = -1;
    const auto take = [&first](int index) {
        if (index >= 0 && (first < 0 || index < first))
            first = index;
    };
    if (&m_rows->entries() == &m_model.entries()) {
        for (int position : m_model.selectedPositions())
            take(m_rows->rowOfPosition(position));
    } else {
        for (const QString& url : m_model.selection())
            take(m_rows->rowOf(url));
    }
    return first;
}

int IconsView::menuIndex() const
{
    return m_menuUrl.isEmpty() ? -1 : m_rows->rowOf(m_menuUrl);
}

void IconsView::setCurrent(int index)
{
    m_currentUrl = index >= 0 && index < m_rows->count() ? m_rows->at(index).url() : QString();
    viewport()->update();
}

int IconsView::keyTarget(int key) const
{
    const int count = m_rows->count();
    if (count == 0)
        return -1;
    const int current = currentIndex();
    const int last = count - 1;
    const int columns = std::max(1, m_columns);
    if (current < 0) {
        // The first key picks a tile to start from.
        switch (key) {
        case Qt::Key_End: return last;
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Home: case Qt::Key_PageUp: case Qt::Key_PageDown: return 0;
        default: return -1;
        }
    }
    const int page = std::max(1, viewport()->height() / std::max(1, rowPitch())) * columns;
    switch (key) {
    case Qt::Key_Left: return std::max(0, current - 1);
    case Qt::Key_Right: return std::min(last, current + 1);
    case Qt::Key_Up: return current >= columns ? current - columns : current;
    case Qt::Key_Down:
        // Below a tile of the row before the last, short row: that row's last tile.
        if (current + columns <= last)
            return current + columns;
        return current / columns < last / columns ? last : current;
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return last;
    case Qt::Key_PageUp: return std::max(current % columns, current - page);
    case Qt::Key_PageDown: {
        const int target = current + page;
        return target <= last ? target : (current / columns < last / columns ? last : current);
    }
    default: return -1;
    }
}

void IconsView::moveByKey(int target, Qt::KeyboardModifiers modifiers)
{
    const QString url = m_rows->at(target).url();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        // From the tile where the selection started to the new one, in display order.
        int anchor = m_rows->rowOf(m_anchorUrl);
        if (anchor < 0) {
            anchor = currentIndex() >= 0 ? currentIndex() : target;
            m_anchorUrl = m_rows->at(anchor).url();
        }
        setCurrent(target);
        m_model.selectRows(*m_rows, {{std::min(anchor, target), std::max(anchor, target)}});
    } else if (modifiers.testFlag(Qt::ControlModifier)) {
        setCurrent(target);
    } else {
        setCurrent(target);
        m_anchorUrl = url;
        m_model.setSelection({url});
    }
    scrollToTile(target);
}

void IconsView::toggle(int index)
{
    // The selection goes to the pane as the rows shown, in runs, as the details view
    // hands it over: the tile's row taken out or added. After selecting all of a big
    // folder this is one or two runs, where a set of paths put every entry's path
    // together twice.
    m_model.selectRows(*m_rows, SelectionRuns::toggled(SelectionRuns::selected(m_model, *m_rows), index));
}

SelectionRuns::Runs IconsView::tilesInFrame(const QRect& frame) const
{
    SelectionRuns::Runs runs;
    const int count = m_rows->count();
    if (count == 0 || m_columnWidth <= 0 || frame.bottom() < kInset || frame.right() < m_gridLeft)
        return runs;
    // The cells the frame reaches, then of those the tiles it touches. Tiles are as wide
    // and tall as their names, so those in the frame's first and last row and column
    // are looked at; the frame passes every other cell on all sides, and its tile lies
    // inside. A tile whose picture the frame touches is touched; only where a side of
    // the frame passes beside the picture is the tile measured, and that once. So a
    // frame over thousands of rows looks at two tiles of each at most.
    const int pitch = rowPitch();
    const int step = m_columnWidth + kSpacing;
    const int firstRow = std::max(0, frame.top() - kInset) / pitch;
    const int lastRow = std::min((count - 1) / m_columns, (frame.bottom() - kInset) / pitch);
    const int firstColumn = std::max(0, frame.left() - m_gridLeft) / step;
    const int lastColumn = std::min(m_columns - 1, (frame.right() - m_gridLeft) / step);
    const int scrolled = verticalScrollBar()->value();
    const auto touched = [&](int index) {
        return pictureIn(cellRect(index).translated(0, scrolled)).intersects(frame)
               || frameTile(index).intersects(frame);
    };
    for (int row = firstRow; row <= lastRow; ++row) {
        const int start = row * m_columns;
        int first = start + firstColumn;
        int last = std::min(count - 1, start + lastColumn);
        if (row == firstRow || row == lastRow) {
            for (int index = first; index <= last; ++index) {
                if (touched(index))
                    SelectionRuns::add(runs, index, index);
            }
            continue;
        }
        if (first <= last && !touched(first))
            ++first;
        if (first <= last && last > start + firstColumn && !touched(last))
            --last;
        if (first <= last)
            SelectionRuns::add(runs, first, last);
    }
    return runs;
}

QRect IconsView::frameTile(int index) const
{
    if (const auto found = m_frameTiles.constFind(index); found != m_frameTiles.cend())
        return *found;
    const QRect tile = tileParts(index).tile.translated(0, verticalScrollBar()->value());
    m_frameTiles.insert(index, tile);
    return tile;
}

// The frame's tiles go to the pane as runs of rows (with Ctrl, the selection from
// before with them toggled).
SelectionFrame::View IconsView::frameView()
{
    return {
        .touched = [this](const QRect& frame) { return tilesInFrame(frame); },
        .selected = [this] { return SelectionRuns::selected(m_model, *m_rows); },
        .select = [this](const SelectionRuns::Runs& selection) { m_model.selectRows(*m_rows, selection); },
    };
}

void IconsView::scrollToTile(int index)
{
    if (index < 0 || m_columns <= 0)
        return;
    const int top = kInset + (index / m_columns) * rowPitch();
    const int bottom = top + rowPitch() - kSpacing;
    QScrollBar* bar = verticalScrollBar();
    if (top - kInset < bar->value())
        bar->setValue(top - kInset);
    else if (bottom + kInset > bar->value() + viewport()->height())
        bar->setValue(bottom + kInset - viewport()->height());
}

void IconsView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        event->accept();
        m_model.trashSelection();
        return;
    }
    if (event->key() == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        event->accept();
        const int current = currentIndex();
        if (current < 0)
            return;
        m_anchorUrl = m_rows->at(current).url();
        toggle(current);
        return;
    }
    const Qt::KeyboardModifiers moving = modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier);
    const int target = moving == Qt::NoModifier ? keyTarget(event->key()) : -1;
    if (target < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    moveByKey(target, modifiers);
}

void IconsView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void IconsView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- Drag and drop ------------------------------------------------------------------------

void IconsView::startDrag(int index)
{
    const int edge = std::min(iconEdge(m_model.iconSize()), 96);
    PaneDrops::startDrag(this, devicePixelRatioF(), m_model, m_rows->at(index), edge);
}

void IconsView::setDropTarget(const QString& folder, bool area)
{
    if (folder != m_dropFolder) {
        m_dropFolder = folder;
        viewport()->update();
    }
    if (area != m_areaTargeted) {
        m_areaTargeted = area;
        Q_EMIT areaDropTargetedChanged(area);
    }
}

void IconsView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void IconsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!PaneDrops::acceptDrag(event))
        return;
    const int index = tileAt(event->position().toPoint());
    const bool folder = index >= 0 && m_rows->at(index).isFolder;
    setDropTarget(folder ? m_rows->at(index).url() : QString(), !folder);
}

void IconsView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(QString(), false);
    event->accept();
}

void IconsView::dropEvent(QDropEvent* event)
{
    const QString folder = m_dropFolder.isEmpty() ? m_model.current() : m_dropFolder;
    setDropTarget(QString(), false);
    PaneDrops::drop(m_model, event, folder);
}
