#pragma once

#include <QFrame>

namespace PaneStyle {

// The thin line between the bars and the file area of a pane.
inline QFrame* divider(QWidget* parent, QFrame::Shape shape = QFrame::HLine)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace PaneStyle
