#pragma once

#include "platform/Divider.h"

namespace PaneStyle {

// The thin line between the bars and the file area of a pane.
inline QFrame* divider(QWidget* parent, QFrame::Shape shape = QFrame::HLine)
{
    return Divider::make(parent, shape);
}

} // namespace PaneStyle
