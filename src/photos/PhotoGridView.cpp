/*
 * Shows the rows of an AssetGrid as square cells and turns mouse and key events into calls of the
 * Actions callbacks, each of which may be unset. The view holds no selection: a press has the
 * photo toggled, and a double-click hands back the selection remembered at that press. Cell size
 * runs one way, from setThumbSize() or a resize through layoutColumns() to the delegate and the
 * grid step. After painting and scrolling, the rows are told which cells are still in view.
 */
#include "photos/PhotoGridView.h"

#include "photos/AssetGrid.h"
#include "photos/AssetThumb.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int kGap = 4;
constexpr int kInset = 6;
constexpr int kSpread = 40;

} // namespace

PhotoGridView::PhotoGridView(AssetGrid& rows, AssetThumb& thumb, Actions actions, QWidget* parent)
    : QListView(parent)
    , m_rows(rows)
    , m_thumb(thumb)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("photoGrid"));
    setModel(&m_rows);
    setItemDelegate(&m_thumb);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    // Qt's own selection stays off, because the selected photos are known by identifier behind
    // m_actions.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The margin is 6 - 4 / 2 = 4; the grid step, 4 larger than the cell, accounts for the
    // remaining 2.
    setViewportMargins(kInset - kGap / 2, kInset - kGap / 2, kInset - kGap / 2, kInset - kGap / 2);
    setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    layoutColumns();
}

// The rows get the size asked for, while the delegate gets the widened edge that layoutColumns()
// works out from it.
void PhotoGridView::setThumbSize(double size)
{
    m_thumbSize = size;
    m_rows.setCellSize(size);
    layoutColumns();
}

int PhotoGridView::cellEdge() const
{
    return m_thumb.cellEdge();
}

QPoint PhotoGridView::cellCentre(int row) const
{
    return visualRect(m_rows.index(row)).center();
}

void PhotoGridView::layoutColumns()
{
    // As many columns of at least thumbSize as fit, each widened up to thumbSize + 40
    // to fill the row.
    const int available = std::max(1, viewport()->width() - kGap);
    const int least = int(std::lround(m_thumbSize));
    // With a viewport 800 wide and a size of 120, 796 / 124 gives 6 columns and an edge of 796 / 6
    // - 4 = 128.
    const int columns = std::max(1, (available) / (least + kGap));
    int edge = available / columns - kGap;
    // A viewport narrower than one cell lowers the bottom limit: at width 100 the single cell gets
    // 92 instead of 120. The upper limit stops a lone column from growing past 160.
    edge = std::clamp(edge, std::min(least, std::max(available - kGap, 1)), least + kSpread);
    // Setting the grid size lays all items out again, so a resize that changes nothing ends here.
    if (edge == m_thumb.cellEdge() && gridSize() == QSize(edge + kGap, edge + kGap))
        return;
    m_thumb.setCellEdge(edge);
    setGridSize(QSize(edge + kGap, edge + kGap));
}

void PhotoGridView::dropRequestsOutOfView()
{
    const QRect seen = viewport()->rect();
    // A cell that is only partly in view still counts as seen.
    m_rows.keepRequestsFor([this, seen](int row) { return visualRect(m_rows.index(row)).intersects(seen); });
}

bool PhotoGridView::isDeleteKey(const QKeyEvent* key)
{
    // The keypad's Delete key carries an extra modifier that must not matter; Shift+Delete still
    // does not match.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier)
           || (key->key() == Qt::Key_Backspace && modifiers == Qt::ControlModifier);
}

bool PhotoGridView::event(QEvent* event)
{
    // The delete keys belong to the library while the grid has the focus, not to
    // the window's "In den Papierkorb", which acts on the hidden pane's files.
    if (event->type() == QEvent::ShortcutOverride && isDeleteKey(static_cast<QKeyEvent*>(event))) {
        // An accepted override makes Qt deliver the key as an ordinary press, which then reaches
        // keyPressEvent().
        event->accept();
        return true;
    }
    return QListView::event(event);
}

void PhotoGridView::keyPressEvent(QKeyEvent* event)
{
    if (isDeleteKey(event)) {
        if (m_actions.deleteSelected)
            m_actions.deleteSelected();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PhotoGridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const PhotoAsset* asset = AssetGrid::assetAt(indexAt(event->position().toPoint()));
    // A press beside the cells must forget the last photo, or a later double-click could restore
    // an outdated selection.
    m_clickedID.clear();
    if (!asset)
        return;
    m_clickedID = asset->localIdentifier;
    // This has to be read before toggle() runs, since it is the state a double-click returns to.
    m_beforeClick = m_actions.selection ? m_actions.selection() : QSet<QString>();
    if (m_actions.toggle)
        m_actions.toggle(*asset, event->modifiers().testFlag(Qt::ShiftModifier));
    event->accept();
}

void PhotoGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class is left out, so its clicked() signal is not emitted.
    event->accept();
}

void PhotoGridView::mouseMoveEvent(QMouseEvent* event)
{
    // No rubber band and no dragging of cells.
    event->accept();
}

// Qt sends the second press of a pair here and not to mousePressEvent(), so the photo was toggled
// once. With A selected, a double-click on B goes from {A} to {A, B}, back to {A}, and then opens
// B.
void PhotoGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const PhotoAsset* asset = AssetGrid::assetAt(indexAt(event->position().toPoint()));
    if (!asset)
        return;
    // The first click of the pair toggled this photo; the double-click takes it back.
    if (asset->localIdentifier == m_clickedID && m_actions.restore)
        m_actions.restore(m_beforeClick);
    m_clickedID.clear();
    const PhotoAsset opened = *asset;
    if (m_actions.open)
        m_actions.open(opened);
}

void PhotoGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const PhotoAsset* asset = AssetGrid::assetAt(indexAt(event->pos()));
    if (asset && m_actions.menu) {
        // The callback gets a copy, which stays valid if the rows change while the menu is open.
        const PhotoAsset clicked = *asset;
        m_actions.menu(clicked, event->globalPos());
    }
    event->accept();
}

void PhotoGridView::resizeEvent(QResizeEvent* event)
{
    // The columns come first, so that the base class handles the resize with the new grid size.
    layoutColumns();
    QListView::resizeEvent(event);
}

void PhotoGridView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    dropRequestsOutOfView();
}

void PhotoGridView::scrollContentsBy(int dx, int dy)
{
    // The base class moves the contents first; only then does visualRect() tell which cells have
    // left the view.
    QListView::scrollContentsBy(dx, dy);
    dropRequestsOutOfView();
}
