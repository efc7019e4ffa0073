#pragma once

#include <QPushButton>
#include <QWidget>

namespace TestSupport {

// The push button with exactly this text inside a dialog or widget, or null.
inline QPushButton* buttonNamed(const QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace TestSupport
