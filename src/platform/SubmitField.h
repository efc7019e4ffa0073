#pragma once

#include <QKeyEvent>
#include <QLineEdit>

// A text field that answers Return itself (returnPressed): the dialog around it does
// not also take the key for its default button.
class SubmitField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};
