#pragma once

#include "app/pane/SelectionRuns.h"

#include <QPoint>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QMouseEvent;
class QRubberBand;

// The frame a drag over a view's empty space draws, selecting what it touches as it
// goes: the rows it touches replace the selection, or, with Strg held at the press, are
// toggled against the selection from before the drag. The corner where the drag began
// stays with the content while the view scrolls; the other follows the pointer. Where
// the pointer comes near an edge of the view or goes beyond it, the content scrolls,
// the faster the farther out the pointer is, and the frame grows with it. The frame
// shows from the drag distance on, in the style's own look. The view says which rows a
// rectangle touches and hands the selection on to the pane (View).
class SelectionFrame final {
public:
    // What the frame asks of its view.
    struct View {
        // The rows a rectangle in content coordinates touches.
        std::function<SelectionRuns::Runs(const QRect&)> touched;
        // The selection as the view has it now, which Strg toggles the frame's rows into.
        std::function<SelectionRuns::Runs()> selected;
        // Hands the pane the selection the frame makes.
        std::function<void(const SelectionRuns::Runs&)> select;
    };

    // How near an edge of the view the pointer scrolls the content.
    static constexpr int kScrollMargin = 16;

    // The frame of the scroll area's content; the area's scroll bars move it.
    SelectionFrame(QAbstractScrollArea* area, View view);
    Q_DISABLE_COPY_MOVE(SelectionFrame)

    // A left press where a drag draws a frame.
    void press(const QMouseEvent& event);
    // The pointer moved after press(): the frame goes when the button is no longer held
    // (a release the view never saw, a window that took the mouse), else it follows the
    // pointer and selects what it touches. True when it is drawn and followed.
    bool move(const QMouseEvent& event);
    // The content scrolled under the frame: the frame keeps its first corner on the rows
    // where the drag began and selects what it touches now.
    void scroll();
    // The button went up: the frame goes.
    void release();

    // Between a press and the release.
    bool pressed() const { return m_pressed; }
    bool drawn() const { return m_drawn; }

private:
    // The frame in content coordinates.
    QRect rect() const;
    // Hands the pane the selection once the rows the frame touches change it.
    void follow();
    void place();
    // How far one step of the scrolling at the edges goes for the pointer where it is.
    QPoint edgeSteps() const;
    // How far the view's content is scrolled: its scroll bars' values.
    QPoint contentOffset() const;
    // One step of the scrolling while the pointer stands at an edge.
    void scrollAtEdge();

    QAbstractScrollArea* m_area;
    View m_view;
    QRubberBand* m_band = nullptr; // made at the first frame
    QTimer m_edgeTimer;
    bool m_pressed = false;
    bool m_drawn = false;
    bool m_toggling = false;
    QPoint m_origin;  // where the press was, in content coordinates
    QPoint m_pointer; // in viewport coordinates
    QPoint m_offset;
    SelectionRuns::Runs m_before;
    std::optional<SelectionRuns::Runs> m_given; // what the pane was handed last
};
