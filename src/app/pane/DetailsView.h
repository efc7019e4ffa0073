#pragma once

#include "app/pane/SelectionFrame.h"
#include "app/pane/SelectionRuns.h"

#include <QIcon>
#include <QSet>
#include <QString>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BrowserModel;
class FileTableModel;
class NameCell;
class QMouseEvent;

// The details table of a pane: one row per displayed entry with name, modification
// date, kind and size. Selection and sort order are the pane model's and are kept in
// step both ways; a header click asks the model for a new sort order and the table
// shows the order the model gives. Rows are dragged out as files by their icon or
// name, the whole selection as in the icons view; drops on a folder's name go into
// that folder, all others into the pane's folder. In a pane too narrow for every
// column, the kind column and then the date make way. The keys move the current row as
// in every file list (Home and End to the first and last row, Shift extending the
// selection); a folder the pane moves to starts at the top, one it goes back or
// forward to where it was left. The row a context menu belongs to is outlined while
// the menu is open. A click on empty space clears the selection; a drag there, or on a
// row beside its icon and name, draws a frame that selects the rows it touches (with
// Strg: toggles them into the selection), the rows scrolling near the edges.
class DetailsView final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailsView)

public:
    explicit DetailsView(BrowserModel& model, QWidget* parent = nullptr);
    ~DetailsView() override;

    FileTableModel* tableModel() const { return m_table; }
    // The row whose folder a drag hovers over, or -1.
    int dropRow() const { return m_dropRow; }
    // The row whose context menu is open, or -1.
    int menuRow() const { return m_menuRow; }
    // Where a press on the row drags it: its icon and its name, in viewport
    // coordinates. A drag from anywhere else on the row draws a frame.
    QRect dragArea(int row) const;

Q_SIGNALS:
    // A drag hovers over the table outside every folder name: it would go into the
    // pane's folder, and the file area outlines itself.
    void areaDropTargetedChanged(bool targeted);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* event) override;

protected Q_SLOTS:
    void verticalScrollbarValueChanged(int value) override;
    void horizontalScrollbarValueChanged(int value) override;

private:
    void setupViews();
    void setupModel();

    // Selected rows as runs of neighbours (first and last row), in row order.
    using RowRuns = SelectionRuns::Runs;
    RowRuns selectedRuns() const;
    void pushSelection();
    void pullSelection();
    // The rows a frame touches (content coordinates), as one run.
    RowRuns rowsInFrame(const QRect& frame) const;
    // What the frame asks of the table.
    SelectionFrame::View frameView();
    void handleHeaderClick(int section);
    void updateSortIndicator();
    void updateRowHeight();
    void fitColumns();
    int kindWidth() const;
    int dateWidth() const;
    int cellMargin() const;
    void prepareRowIcons();
    void makeRowIcons();
    void rememberMade(const QIcon& icon);
    void releaseRows();
    void setDropTarget(int row, bool area);
    void scrolled(const QScrollBar& bar, int value);
    bool gatherWheel(const QWheelEvent& event);
    void scrollGatheredWheel();

    BrowserModel& m_model;
    FileTableModel* m_table = nullptr;
    bool m_syncing = false;
    bool m_selectionBehind = false; // the model's selection changed while the table was hidden
    bool m_resizedByUser = false;
    int m_dropRow = -1;
    int m_menuRow = -1;
    // The kind column's width for the longest kind listed, known while the rows stay.
    mutable int m_kindWidth = -1;
    bool m_areaTargeted = false;
    std::pair<QString, int> m_resetFrom; // folder and scroll position before a reset
    int m_rowsBeforeReset = 0;
    // The rows in view whose icons are still to be made (first and last), a few in each
    // turn of the event loop; meanwhile rows that arrived in the empty table are not
    // painted yet (m_rowsHeld), so they come in one paint that finds their icons made.
    std::pair<int, int> m_iconRows{0, -1};
    QSet<qint64> m_madeIcons;
    bool m_rowsHeld = false;
    QTimer m_iconTimer;
    // Where the pointer rests over the rows, known from its own events; none while it is elsewhere.
    std::optional<QPoint> m_pointer;
    // Wheel notches not yet scrolled, in pixels down; scrolled together once the queue is read.
    qreal m_wheelPixels = 0;
    bool m_wheelQueued = false;
    NameCell* m_nameCell = nullptr;
    SelectionFrame m_frame;
    // A press on a row outside its icon and name, held back until it is known to be a
    // click rather than the start of a frame.
    std::unique_ptr<QMouseEvent> m_rowPress;
};
