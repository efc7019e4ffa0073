#pragma once

#include <QFrame>

// The thin line between the parts of a screen: bars and content, header and list.
namespace Divider {

inline QFrame* make(QWidget* parent, QFrame::Shape shape = QFrame::HLine)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace Divider
