#include "app/pane/SelectionFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include <utility>

SelectionFrame::SelectionFrame(QWidget* viewport, View view)
    : m_viewport(viewport)
    , m_view(std::move(view))
{
}

void SelectionFrame::press(const QMouseEvent& event)
{
    m_pressed = true;
    m_drawn = false;
    m_toggling = event.modifiers().testFlag(Qt::ControlModifier);
    m_pointer = event.position().toPoint();
    m_offset = m_view.offset();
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
    m_offset = m_view.offset();
    // A click that shook a little draws no frame.
    if (!m_drawn && (m_pointer + m_offset - m_origin).manhattanLength() < QApplication::startDragDistance())
        return false;
    m_drawn = true;
    place();
    follow();
    return true;
}

void SelectionFrame::scroll()
{
    if (!m_drawn)
        return;
    m_offset = m_view.offset();
    place();
    follow();
}

void SelectionFrame::release()
{
    m_pressed = false;
    m_drawn = false;
    m_before.clear();
    m_given.reset();
    if (m_band)
        m_band->hide();
    if (m_view.ended)
        m_view.ended();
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
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle, m_viewport);
    // A frame reaching beyond the view is cut just outside its edges, so a frame over
    // thousands of rows stays a small widget.
    m_band->setGeometry(rect().translated(-m_offset).intersected(m_viewport->rect().adjusted(-2, -2, 2, 2)));
    if (!m_band->isVisible())
        m_band->show();
}
