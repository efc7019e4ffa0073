#include "app/pane/DetailsView.h"

#include "app/pane/FileTableModel.h"
#include "app/pane/NameCell.h"
#include "app/pane/PaneDrops.h"
#include "app/pane/PaneStyle.h"
#include "app/pane/ScrollMemory.h"
#include "app/pane/SelectionRuns.h"
#include "core/BrowserModel.h"
#include "features/ItemContextMenu.h"
#include "features/SizeCellDelegate.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QHoverEvent>
#include <QWheelEvent>
#include <QScrollBar>

namespace {

constexpr int kDragIconEdge = 32;
// The kind column grows for its longest text up to this width, the name column
// giving it the room.
constexpr int kKindWidest = 260;
// Icons made ahead of a paint: those of at most so many rows, and for at most so long
// in one turn of the event loop (at least one icon).
constexpr int kRowsInViewAtMost = 200;
constexpr qint64 kIconTurnNs = 2'000'000;
// Icons known to be made, kept by key up to this many.
constexpr qsizetype kMadeIconsKept = 4096;

// What a click on a column header does to a sort order, as sortable tables do: the
// clicked column's comparison moves to the front (keeping its direction, ascending
// when it was not in the order); a click on the column already in front reverses it.
SortOrder afterHeaderClick(SortOrder order, SortComparator::Key key)
{
    if (!order.isEmpty() && order.first().key == key) {
        order.first().order = order.first().order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return order;
    }
    SortComparator clicked{key, Qt::AscendingOrder};
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order.at(i).key == key) {
            clicked = order.takeAt(i);
            break;
        }
    }
    order.prepend(clicked);
    return order;
}

} // namespace

DetailsView::DetailsView(BrowserModel& model, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
    , m_frame(this, frameView())
{
    setupViews();
    setupModel();
}

DetailsView::~DetailsView() = default;

void DetailsView::setupViews()
{
    m_table = new FileTableModel(m_model, this);
    setModel(m_table);
    m_nameCell = new NameCell([this] { return m_dropRow; }, this);
    setItemDelegateForColumn(FileTableModel::NameColumn, m_nameCell);
    setItemDelegateForColumn(FileTableModel::SizeColumn, new SizeCellDelegate(
                                                             [this](const QModelIndex& index) -> const FileItem* {
                                                                 if (!index.isValid() || index.row() >= m_table->rowCount())
                                                                     return nullptr;
                                                                 return &m_table->item(index.row());
                                                             },
                                                             this));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // Only the rows take drops here; drops on the header go to the file area.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setSortingEnabled(false);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(40);
    for (int column = 0; column < FileTableModel::ColumnCount; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, FileTableModel::columns().at(static_cast<size_t>(column)).idealWidth);
    }
    connect(header, &QHeaderView::sectionClicked, this, &DetailsView::handleHeaderClick);
    connect(header, &QHeaderView::sectionResized, this, [this, header](int column, int, int width) {
        // Hiding a column reports a size of 0; fitting sets its sizes quietly.
        if (header->isSectionHidden(column))
            return;
        const int minimum = FileTableModel::columns().at(static_cast<size_t>(column)).minimumWidth;
        if (width < minimum) {
            header->resizeSection(column, minimum);
            return;
        }
        m_resizedByUser = true;
    });
    updateRowHeight();
    updateSortIndicator();
}

void DetailsView::setupModel()
{
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DetailsView::pushSelection);
    connect(&m_model, &BrowserModel::selectionChanged, this, &DetailsView::pullSelection);
    connect(&m_model, &BrowserModel::sortOrderChanged, this, &DetailsView::updateSortIndicator);
    connect(&m_model, &BrowserModel::searchTextChanged, this, &DetailsView::updateRowHeight);
    connect(&m_model, &BrowserModel::tagFilterChanged, this, &DetailsView::updateRowHeight);
    // A new listing replaces the rows; the model's selection is put back afterwards,
    // and a new listing of the same folder stays scrolled where it was.
    connect(m_table, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_syncing = true;
        m_resetFrom = {m_model.current(), verticalScrollBar()->value()};
        m_rowsBeforeReset = m_table->rowCount();
    });
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] {
        m_syncing = false;
        if (m_resetFrom.first == m_model.current() && m_resetFrom.second > 0) {
            executeDelayedItemsLayout();
            verticalScrollBar()->setValue(m_resetFrom.second);
        }
        m_kindWidth = -1;
        m_menuRow = -1;
        setDropTarget(-1, m_areaTargeted);
        pullSelection();
        fitColumns();
        prepareRowIcons();
    });
    connect(m_table, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { m_syncing = true; });
    connect(m_table, &QAbstractItemModel::layoutChanged, this, [this] {
        m_syncing = false;
        pullSelection();
    });
    pullSelection();
    new ScrollMemory(m_model, *verticalScrollBar(), [this] { executeDelayedItemsLayout(); }, this);
    m_iconTimer.setSingleShot(true);
    m_iconTimer.setInterval(0);
    connect(&m_iconTimer, &QTimer::timeout, this, &DetailsView::makeRowIcons);
}

// ---- Selection ------------------------------------------------------------------------

DetailsView::RowRuns DetailsView::selectedRuns() const
{
    // The table's own ranges may overlap or lie side by side after clicks with Ctrl
    // and Shift; every range spans whole rows.
    RowRuns ranges;
    const QItemSelection selection = selectionModel()->selection();
    ranges.reserve(size_t(selection.size()));
    for (const QItemSelectionRange& range : selection)
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    RowRuns runs;
    for (const auto& [top, bottom] : ranges)
        SelectionRuns::add(runs, top, bottom);
    return runs;
}

void DetailsView::pushSelection()
{
    if (m_syncing)
        return;
    m_syncing = true;
    m_model.selectRows(m_table->rows(), selectedRuns());
    m_syncing = false;
}

void DetailsView::pullSelection()
{
    if (m_syncing)
        return;
    // A hidden table takes the selection once it shows: the icons view's selections,
    // a frame's rows column by column among them, are a run per row of tiles, and the
    // table compares each change of its ranges with the last, range by range.
    if (!isVisible()) {
        m_selectionBehind = true;
        return;
    }
    m_selectionBehind = false;
    // The rows go to the table as runs of neighbours, one range per run: selecting all
    // of a big folder, or all but a few, is a handful of ranges, where a range per row
    // made every check of the table's selection (each cell and header section painted,
    // each change compared with the last) look at every row.
    const RowRuns runs = SelectionRuns::selected(m_model, m_table->rows());
    if (runs == selectedRuns())
        return;
    m_syncing = true;
    QItemSelection selection;
    selection.reserve(qsizetype(runs.size()));
    for (const auto& [top, bottom] : runs)
        selection.append(QItemSelectionRange(m_table->index(top, 0), m_table->index(bottom, FileTableModel::ColumnCount - 1)));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Keyboard moves start from the selection the model made.
    if (!runs.empty() && !(currentIndex().isValid() && SelectionRuns::contains(runs, currentIndex().row())))
        selectionModel()->setCurrentIndex(m_table->index(runs.front().first, 0), QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

// The frame's rows go to the pane as one run (with Strg, the selection from before with
// that run toggled): a frame over a big folder's rows is a handful of ranges.
DetailsView::RowRuns DetailsView::rowsInFrame(const QRect& frame) const
{
    // Every row is as tall as the others; a frame right of the last column touches none.
    const int count = m_table->rowCount();
    const int height = verticalHeader()->defaultSectionSize();
    if (count == 0 || height <= 0 || frame.bottom() < 0 || frame.right() < 0
        || frame.left() >= horizontalHeader()->length())
        return {};
    const int first = std::max(0, frame.top()) / height;
    if (first >= count)
        return {};
    return {{first, std::min(count - 1, frame.bottom() / height)}};
}

SelectionFrame::View DetailsView::frameView()
{
    return {
        .touched = [this](const QRect& frame) { return rowsInFrame(frame); },
        .selected = [this] { return selectedRuns(); },
        .select = [this](const RowRuns& selection) { m_model.selectRows(m_table->rows(), selection); },
    };
}

QRect DetailsView::dragArea(int row) const
{
    const QModelIndex index = m_table->index(row, FileTableModel::NameColumn);
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return m_nameCell->dragArea(option, index);
}

// ---- Sorting ----------------------------------------------------------------------------

void DetailsView::handleHeaderClick(int section)
{
    if (section < 0 || section >= FileTableModel::ColumnCount)
        return;
    m_model.setSortOrder(afterHeaderClick(m_model.sortOrder(), FileTableModel::columns().at(static_cast<size_t>(section)).key));
}

void DetailsView::updateSortIndicator()
{
    QHeaderView* header = horizontalHeader();
    const QSignalBlocker blocker(header);
    if (m_model.sortOrder().isEmpty()) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const SortComparator& first = m_model.sortOrder().first();
    header->setSortIndicator(FileTableModel::columnOf(first.key), first.order);
}

// ---- Look ---------------------------------------------------------------------------------

void DetailsView::updateRowHeight()
{
    const int line = fontMetrics().height();
    const bool folderLines = m_table->showsFolderLines();
    verticalHeader()->setDefaultSectionSize(folderLines ? line * 2 + 8 : std::max(line + 8, 24));
}

void DetailsView::fitColumns()
{
    // Until the user sizes a column: with room to spare, the other columns keep their
    // ideal widths and the name column takes the rest; in a narrow pane every column
    // gives up width toward its minimum, in proportion to what it can give. A pane too
    // narrow for every minimum lets the kind column go first, then the date, rather
    // than scroll sideways with the sizes out of sight.
    if (m_resizedByUser)
        return;
    const auto& columns = FileTableModel::columns();
    const auto minimumOf = [&](int column) {
        const int minimum = columns.at(static_cast<size_t>(column)).minimumWidth;
        // A date is of no use cut short.
        return column == FileTableModel::ModifiedColumn ? std::max(minimum, dateWidth()) : minimum;
    };
    const auto idealOf = [&](int column) {
        const int ideal = std::max(columns.at(static_cast<size_t>(column)).idealWidth, minimumOf(column));
        // The kind column fits the longest kind listed ("Einfaches Textdokument").
        return column == FileTableModel::KindColumn ? std::max(ideal, kindWidth()) : ideal;
    };
    const int available = viewport()->width();
    std::array<bool, FileTableModel::ColumnCount> shown;
    shown.fill(true);
    const auto minimumSum = [&] {
        int sum = 0;
        for (int column = 0; column < FileTableModel::ColumnCount; ++column)
            sum += shown.at(static_cast<size_t>(column)) ? minimumOf(column) : 0;
        return sum;
    };
    for (const int column : {FileTableModel::KindColumn, FileTableModel::ModifiedColumn}) {
        if (minimumSum() > available)
            shown.at(static_cast<size_t>(column)) = false;
    }

    int ideal = 0;
    int slack = 0;
    for (int column = 0; column < FileTableModel::ColumnCount; ++column) {
        if (!shown.at(static_cast<size_t>(column)))
            continue;
        ideal += idealOf(column);
        slack += idealOf(column) - minimumOf(column);
    }
    const int deficit = std::clamp(ideal - available, 0, slack);
    std::array<int, FileTableModel::ColumnCount> widths{};
    int used = 0;
    for (int column = 0; column < FileTableModel::ColumnCount; ++column) {
        if (column == FileTableModel::NameColumn || !shown.at(static_cast<size_t>(column)))
            continue;
        const int width = idealOf(column);
        const int give = slack > 0 ? deficit * (width - minimumOf(column)) / slack : 0;
        widths.at(static_cast<size_t>(column)) = width - give;
        used += width - give;
    }
    widths.at(FileTableModel::NameColumn) = std::max(minimumOf(FileTableModel::NameColumn), available - used);

    // The header is told quietly: told aloud, the table would repaint every column right
    // of a changed one from a timer of its own, after the rows were painted already
    // (a second paint of all rows when a listing arrives). The rows are laid out and
    // painted once here instead.
    QHeaderView* header = horizontalHeader();
    bool changed = false;
    {
        const QSignalBlocker quiet(header);
        for (int column = 0; column < FileTableModel::ColumnCount; ++column) {
            const bool hidden = !shown.at(static_cast<size_t>(column));
            if (header->isSectionHidden(column) != hidden) {
                header->setSectionHidden(column, hidden);
                changed = true;
            }
            if (!hidden && header->sectionSize(column) != widths.at(static_cast<size_t>(column))) {
                header->resizeSection(column, widths.at(static_cast<size_t>(column)));
                changed = true;
            }
        }
    }
    if (changed) {
        updateGeometries();
        viewport()->update();
    }
}

int DetailsView::dateWidth() const
{
    // Digits are equally wide in the usual fonts; a late date with wide digits serves.
    // Made once: a local date looks up the time zone (a file) each time it is made.
    static const QString sample = FileTableModel::dateText(QDateTime(QDate(2000, 12, 28), QTime(20, 58)));
    return fontMetrics().horizontalAdvance(sample) + 2 * cellMargin();
}

int DetailsView::cellMargin() const
{
    return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 5;
}

int DetailsView::kindWidth() const
{
    if (m_kindWidth >= 0)
        return m_kindWidth;
    // The kinds of all entries are worked out with the listing; only rows a filter
    // thinned out are looked at one by one.
    const DisplayRows& rows = m_table->rows();
    QStringList kinds = rows.entries().kinds();
    if (rows.count() < rows.entries().items().size()) {
        QSet<QString> shown;
        for (int row = 0; row < rows.count(); ++row)
            shown.insert(rows.at(row).kind);
        kinds = QStringList(shown.cbegin(), shown.cend());
    }
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const QString& kind : std::as_const(kinds))
        widest = std::max(widest, metrics.horizontalAdvance(kind));
    m_kindWidth = std::min(kKindWidest, widest + 2 * cellMargin());
    return m_kindWidth;
}

// An icon drawn for the first time is looked up in the icon theme, and its picture read
// and scaled (about half a millisecond for each file type): nine new types in the first
// paint of a big folder's rows made it the longest wait of the window while the folder
// opened. Rows that arrive in the empty table are painted once the icons of the rows
// in view are made, a few in each turn of the event loop.
void DetailsView::prepareRowIcons()
{
    const int count = m_table->rowCount();
    // Rows already painted stay while new ones come: their icons are made in the paint.
    const bool rowsShown = m_rowsBeforeReset > 0 && !m_rowsHeld;
    if (count == 0 || !isVisible() || rowsShown) {
        releaseRows();
        return;
    }
    const int first = std::max(0, rowAt(0));
    const int last = rowAt(viewport()->height() - 1);
    m_iconRows = {first, std::min(last < 0 ? count - 1 : last, first + kRowsInViewAtMost - 1)};
    m_rowsHeld = true;
    m_iconTimer.start();
}

void DetailsView::makeRowIcons()
{
    QElapsedTimer spent;
    spent.start();
    const qreal ratio = viewport()->devicePixelRatioF();
    auto& [next, last] = m_iconRows;
    last = std::min(last, m_table->rowCount() - 1);
    while (next <= last && spent.nsecsElapsed() < kIconTurnNs) {
        const QIcon icon = qvariant_cast<QIcon>(m_table->index(next++, FileTableModel::NameColumn).data(Qt::DecorationRole));
        if (!m_madeIcons.contains(icon.cacheKey())) {
            NameCell::prepareIcon(icon, ratio);
            rememberMade(icon);
        }
    }
    if (next > last)
        releaseRows();
    else
        m_iconTimer.start();
}

void DetailsView::rememberMade(const QIcon& icon)
{
    if (m_madeIcons.size() >= kMadeIconsKept)
        m_madeIcons.clear();
    m_madeIcons.insert(icon.cacheKey());
}

void DetailsView::releaseRows()
{
    m_iconTimer.stop();
    if (!m_rowsHeld)
        return;
    m_rowsHeld = false;
    viewport()->update();
}

void DetailsView::resizeEvent(QResizeEvent* event)
{
    // The columns fit the new width before the table measures them: a vertical scroll
    // bar that comes in with a listing narrows the rows without a horizontal one
    // showing for a moment, and the rows are painted once.
    fitColumns();
    QTableView::resizeEvent(event);
}

void DetailsView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (m_selectionBehind)
        pullSelection();
}

void DetailsView::paintEvent(QPaintEvent* event)
{
    // Until their icons are made, rows that arrived in the empty table leave it empty.
    if (m_rowsHeld)
        return;
    QTableView::paintEvent(event);
    if (m_menuRow < 0 || m_menuRow >= m_table->rowCount())
        return;
    // The row a context menu acts on, outlined: the selection may be elsewhere.
    const QRect first = visualRect(m_table->index(m_menuRow, 0));
    const QRect last = visualRect(m_table->index(m_menuRow, FileTableModel::ColumnCount - 1));
    const QRect row = first.united(last).adjusted(1, 1, -2, -2);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PaneStyle::accent(palette()), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

QModelIndex DetailsView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Rows, not cells: Home and End go to the first and the last entry.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

// ---- Mouse and keys ---------------------------------------------------------------------

// Qt's item views ask the display server where the pointer is at every step of a scroll
// bar, to move their hover to the row that came under it: one round trip to the X
// server per wheel notch, which made a fast wheel stall the window. The pointer's place
// over the rows is known from its own events (a notch comes with it), so the hover
// follows from that instead.
bool DetailsView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_pointer = static_cast<QHoverEvent*>(event)->position().toPoint();
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
    case QEvent::Wheel:
        m_pointer = static_cast<QWheelEvent*>(event)->position().toPoint();
        if (gatherWheel(*static_cast<QWheelEvent*>(event)))
            return true;
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_pointer.reset();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

// A fast wheel sends many notches at once. Scrolled one by one, each would move the
// rows on the display server again, all before the window is painted once; gathered,
// the rows move once by the notches' sum, each notch counted as Qt counts it (the
// system's lines per notch, at most a page).
bool DetailsView::gatherWheel(const QWheelEvent& event)
{
    const QPoint delta = event.angleDelta();
    if (delta.x() != 0 || delta.y() == 0 || event.modifiers() != Qt::NoModifier || event.buttons() != Qt::NoButton
        || event.phase() != Qt::NoScrollPhase || !event.pixelDelta().isNull() || event.inverted())
        return false;
    const QScrollBar& bar = *verticalScrollBar();
    const qreal pixels = -delta.y() / 120.0 * QApplication::wheelScrollLines() * bar.singleStep();
    m_wheelPixels += std::clamp<qreal>(pixels, -bar.pageStep(), bar.pageStep());
    if (!m_wheelQueued) {
        m_wheelQueued = true;
        QMetaObject::invokeMethod(this, &DetailsView::scrollGatheredWheel, Qt::QueuedConnection);
    }
    return true;
}

void DetailsView::scrollGatheredWheel()
{
    m_wheelQueued = false;
    const int pixels = int(m_wheelPixels);
    m_wheelPixels -= pixels; // a part of a line waits for the next notch, as Qt keeps it
    QScrollBar& bar = *verticalScrollBar();
    bar.setValue(bar.value() + pixels);
}

void DetailsView::verticalScrollbarValueChanged(int value)
{
    scrolled(*verticalScrollBar(), value);
}

void DetailsView::horizontalScrollbarValueChanged(int value)
{
    scrolled(*horizontalScrollBar(), value);
}

void DetailsView::scrolled(const QScrollBar& bar, int value)
{
    // A frame keeps its first corner on the rows where the drag began.
    m_frame.scroll();
    if (bar.maximum() == value && model()->canFetchMore(rootIndex()))
        model()->fetchMore(rootIndex());
    if (!m_pointer || !viewport()->rect().contains(*m_pointer))
        return;
    QHoverEvent hover(QEvent::HoverMove, *m_pointer, viewport()->mapToGlobal(*m_pointer), *m_pointer);
    QCoreApplication::sendEvent(viewport(), &hover);
}

void DetailsView::mousePressEvent(QMouseEvent* event)
{
    // A right-click shows the menu and leaves the selection as it is.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // A drag draws a frame from empty space and from a row outside its icon and name, so
    // that a frame can start in a folder whose rows fill the view; from the icon or the
    // name it drags the rows. On empty space a click clears the selection; with Strg it
    // keeps it, and a frame's rows are toggled into it.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    m_rowPress.reset();
    if (event->button() == Qt::LeftButton && !(index.isValid() && dragArea(index.row()).contains(at))) {
        event->accept();
        if (index.isValid()) {
            // A click there is a click on the row, known once the button is up.
            m_rowPress.reset(event->clone());
        } else if (!event->modifiers().testFlag(Qt::ControlModifier) && m_model.hasSelection()) {
            m_model.setSelection({});
        }
        m_frame.press(*event);
        return;
    }
    QTableView::mousePressEvent(event);
}

void DetailsView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_frame.pressed()) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (m_frame.move(*event))
        m_rowPress.reset();
}

void DetailsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_frame.pressed()) {
        event->accept();
        m_frame.release();
        // No frame was drawn from the row: the table takes the click as its own, with
        // Strg and Umschalt as on the icon or the name.
        if (const std::unique_ptr<QMouseEvent> press = std::move(m_rowPress)) {
            QTableView::mousePressEvent(press.get());
            QTableView::mouseReleaseEvent(event);
        }
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DetailsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // The first click has selected the row; the selection is what opens.
    m_model.selectRows(m_table->rows(), selectedRuns());
    m_model.openSelection();
}

void DetailsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        m_model.trashSelection();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier
        && m_model.hasSelection()) {
        event->accept();
        m_model.openSelection();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DetailsView::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse positions arrive in viewport coordinates; the menu key acts on the selection.
    QSet<QString> urls;
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : QModelIndex();
    if (event->reason() != QContextMenuEvent::Mouse) {
        urls = m_model.selection();
    } else if (index.isValid()) {
        const QString url = m_table->item(index.row()).url();
        urls = m_model.selection().contains(url) ? m_model.selection() : QSet<QString>{url};
    }
    ItemContextMenu menu(m_model, urls, this);
    // A row outside the selection is what the menu acts on, which the selection does
    // not show: it is outlined meanwhile.
    m_menuRow = index.isValid() && !m_model.selection().contains(m_table->item(index.row()).url()) ? index.row() : -1;
    viewport()->update();
    menu.exec(event->globalPos());
    m_menuRow = -1;
    viewport()->update();
}

// ---- Drag and drop ----------------------------------------------------------------------

void DetailsView::startDrag(Qt::DropActions)
{
    // The pressed row is the current one, and a press has selected it.
    QModelIndex pressed = currentIndex();
    if (!pressed.isValid() || !selectionModel()->isRowSelected(pressed.row())) {
        const RowRuns runs = selectedRuns();
        if (runs.empty())
            return;
        pressed = m_table->index(runs.front().first, 0);
    }
    PaneDrops::startDrag(this, devicePixelRatioF(), m_model, m_table->item(pressed.row()), kDragIconEdge);
}

void DetailsView::setDropTarget(int row, bool area)
{
    if (row != m_dropRow) {
        m_dropRow = row;
        viewport()->update();
    }
    if (area != m_areaTargeted) {
        m_areaTargeted = area;
        Q_EMIT areaDropTargetedChanged(area);
    }
}

void DetailsView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void DetailsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!PaneDrops::acceptDrag(event))
        return;
    // Only the name cell of a folder takes drops into that folder.
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool folderName = index.isValid() && index.column() == FileTableModel::NameColumn
        && m_table->item(index.row()).isFolder;
    setDropTarget(folderName ? index.row() : -1, !folderName);
}

void DetailsView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(-1, false);
    event->accept();
}

void DetailsView::dropEvent(QDropEvent* event)
{
    const QString folder = m_dropRow >= 0 ? m_table->item(m_dropRow).url() : m_model.current();
    setDropTarget(-1, false);
    PaneDrops::drop(m_model, event, folder);
}
