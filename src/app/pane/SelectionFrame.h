#pragma once

#include "app/pane/SelectionRuns.h"

#include <QPoint>
#include <QRect>

#include <optional>

class QRubberBand;
class QWidget;

// The frame a drag over a view's empty space draws, selecting what it touches as it
// goes: the rows it touches replace the selection, or, with Strg held at the press, are
// toggled against the selection from before the drag. The corner where the drag began
// stays with the content while the view scrolls; the other follows the pointer. The
// frame shows from the drag distance on, in the style's own look. The view says which
// rows a rectangle touches and hands the pane what selectionFor() gives.
class SelectionFrame final {
public:
    explicit SelectionFrame(QWidget* viewport);

    // A left press on the view's empty space at `at` (viewport coordinates), the content
    // scrolled by `offset`. `before` is the selection Strg toggles into.
    void press(QPoint at, QPoint offset, bool toggling, SelectionRuns::Runs before);
    // The pointer moved to `at` with the button held. True once the frame is drawn.
    bool move(QPoint at, QPoint offset);
    // The content scrolled by `offset` under a pointer that stood still. True while drawn.
    bool scroll(QPoint offset);
    // The button went up: the frame goes.
    void release();

    // Between a press on empty space and the release.
    bool pressed() const { return m_pressed; }
    bool drawn() const { return m_drawn; }
    // The frame in content coordinates.
    QRect rect() const;

    // The selection once the frame touches these rows; nothing when it is the one the
    // frame gave last, so that the pane is told only of changes.
    std::optional<SelectionRuns::Runs> selectionFor(const SelectionRuns::Runs& touched);

private:
    void place();

    QWidget* m_viewport;
    QRubberBand* m_band = nullptr; // made at the first frame
    bool m_pressed = false;
    bool m_drawn = false;
    bool m_toggling = false;
    QPoint m_origin;  // where the press was, in content coordinates
    QPoint m_pointer; // in viewport coordinates
    QPoint m_offset;
    SelectionRuns::Runs m_before;
    std::optional<SelectionRuns::Runs> m_given;
};
