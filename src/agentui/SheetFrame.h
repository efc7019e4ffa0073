#pragma once

#include <QDialog>
#include <QSize>

class QPushButton;

// The common frame of the agent window's sheets: a title bar with the title, a
// subtitle below it and the default button "Fertig" (Return), a divider, and the
// sheet's content filling the rest. It is a window-modal dialog of a fixed size;
// "Fertig", Escape and closing the window all end it.
class SheetFrame final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetFrame)

public:
    // Takes the content over as its child.
    SheetFrame(const QString& title, const QString& subtitle, QWidget* content, const QSize& size,
               QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QPushButton* doneButton() const { return m_done; }

private:
    QWidget* m_content;
    QPushButton* m_done = nullptr;
};
