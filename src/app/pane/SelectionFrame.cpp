#include "app/pane/SelectionFrame.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// Steps of the scrolling at an edge, about 40 a second.
constexpr int kEdgeStepMs = 25;

// How far one step scrolls along one axis for a pointer at `at` in a view from 0 to
// `length`: nothing away from the edges; within the margin from a pixel up to the
// margin's width, beyond the edge growing with the square of the distance, at most a
// page.
int edgeStep(int at, int length, int page)
{
    const int depth = at < SelectionFrame::kScrollMargin ? SelectionFrame::kScrollMargin - at
                                                          : at - (length - 1 - SelectionFrame::kScrollMargin);
    if (depth <= 0)
        return 0;
    const int pixels = std::clamp(depth * depth / SelectionFrame::kScrollMargin, 1, std::max(1, page));
    return at < SelectionFrame::kScrollMargin ? -pixels : pixels;
}

} // namespace

SelectionFrame::SelectionFrame(QAbstractScrollArea* area, View view)
    : m_area(area)
    , m_view(std::move(view))
{
    m_edgeTimer.setInterval(kEdgeStepMs);
    m_edgeTimer.callOnTimeout(area, [this] { scrollAtEdge(); });
}

void SelectionFrame::press(const QMouseEvent& event)
{
    m_pressed = true;
    m_drawn = false;
    m_toggling = event.modifiers().testFlag(Qt::ControlModifier);
    m_pointer = event.position().toPoint();
    m_offset = contentOffset();
    m_origin = m_pointer + m_offset;
    m_before = m_toggling ? m_view.selected() : SelectionRuns::Runs();
    m_given.reset();
}

bool SelectionFrame::move(const QMouseEvent& event)
{
    if (!m_pressed)
        return false;
    if (!event.buttons().testFlag(Qt::LeftButton)) {
        release();
        return false;
    }
    m_pointer = event.position().toPoint();
    m_offset = contentOffset();
    // A click that shook a little draws no frame.
    if (!m_drawn && (m_pointer + m_offset - m_origin).manhattanLength() < QApplication::startDragDistance())
        return false;
    m_drawn = true;
    place();
    follow();
    if (!m_edgeTimer.isActive() && !edgeSteps().isNull())
        m_edgeTimer.start();
    return true;
}

void SelectionFrame::scroll()
{
    if (!m_drawn)
        return;
    m_offset = contentOffset();
    place();
    follow();
}

void SelectionFrame::release()
{
    m_pressed = false;
    m_drawn = false;
    m_edgeTimer.stop();
    m_before.clear();
    m_given.reset();
    if (m_band)
        m_band->hide();
}

QPoint SelectionFrame::contentOffset() const
{
    return {m_area->horizontalScrollBar()->value(), m_area->verticalScrollBar()->value()};
}

QPoint SelectionFrame::edgeSteps() const
{
    const QSize size = m_area->viewport()->size();
    return {edgeStep(m_pointer.x(), size.width(), m_area->horizontalScrollBar()->pageStep()),
            edgeStep(m_pointer.y(), size.height(), m_area->verticalScrollBar()->pageStep())};
}

// The scroll bars tell the view, which moves the frame on (scroll()). The steps stop
// once the pointer is away from the edges or the content cannot go farther; the next
// move starts them again.
void SelectionFrame::scrollAtEdge()
{
    const QPoint before = contentOffset();
    const QPoint steps = edgeSteps();
    m_area->horizontalScrollBar()->setValue(before.x() + steps.x());
    m_area->verticalScrollBar()->setValue(before.y() + steps.y());
    if (contentOffset() == before)
        m_edgeTimer.stop();
}

QRect SelectionFrame::rect() const
{
    return QRect(m_origin, m_pointer + m_offset).normalized();
}

// The pane hears of the frame only when the selection it makes changes: a frame over a
// big folder's rows is a handful of runs, as is the selection it toggles them into.
void SelectionFrame::follow()
{
    const SelectionRuns::Runs touched = m_view.touched(rect());
    SelectionRuns::Runs selection = m_toggling ? SelectionRuns::toggled(m_before, touched) : touched;
    if (m_given == selection)
        return;
    m_given = selection;
    m_view.select(selection);
}

void SelectionFrame::place()
{
    QWidget* viewport = m_area->viewport();
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle, viewport);
    // A frame reaching beyond the view is cut just outside its edges, so a frame over
    // thousands of rows stays a small widget.
    m_band->setGeometry(rect().translated(-m_offset).intersected(viewport->rect().adjusted(-2, -2, 2, 2)));
    if (!m_band->isVisible())
        m_band->show();
}
