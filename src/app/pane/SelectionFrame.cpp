#include "app/pane/SelectionFrame.h"

#include <QApplication>
#include <QRubberBand>
#include <QWidget>

#include <utility>

SelectionFrame::SelectionFrame(QWidget* viewport)
    : m_viewport(viewport)
{
}

void SelectionFrame::press(QPoint at, QPoint offset, bool toggling, SelectionRuns::Runs before)
{
    m_pressed = true;
    m_drawn = false;
    m_toggling = toggling;
    m_origin = at + offset;
    m_pointer = at;
    m_offset = offset;
    m_before = std::move(before);
    m_given.reset();
}

bool SelectionFrame::move(QPoint at, QPoint offset)
{
    if (!m_pressed)
        return false;
    m_pointer = at;
    m_offset = offset;
    // A click that shook a little draws no frame.
    if (!m_drawn && (at + offset - m_origin).manhattanLength() < QApplication::startDragDistance())
        return false;
    m_drawn = true;
    place();
    return true;
}

bool SelectionFrame::scroll(QPoint offset)
{
    if (!m_drawn)
        return false;
    m_offset = offset;
    place();
    return true;
}

void SelectionFrame::release()
{
    m_pressed = false;
    m_drawn = false;
    m_before.clear();
    m_given.reset();
    if (m_band)
        m_band->hide();
}

QRect SelectionFrame::rect() const
{
    return QRect(m_origin, m_pointer + m_offset).normalized();
}

std::optional<SelectionRuns::Runs> SelectionFrame::selectionFor(const SelectionRuns::Runs& touched)
{
    SelectionRuns::Runs selection = m_toggling ? SelectionRuns::toggled(m_before, touched) : touched;
    if (m_given == selection)
        return std::nullopt;
    m_given = selection;
    return selection;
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
