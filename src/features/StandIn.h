#pragma once

#include "platform/EmptyStateView.h"

#include <QDialog>
#include <QWidget>

#include <functional>

// The plain screens and sheets that hold the place of features still to be built: a
// symbol, a heading and a line of text. The screens fill the pane area; the sheets
// have one button "Fertig" that calls the sheet's close action. Each feature that
// uses them replaces them with its real view.
class StandInScreen : public EmptyStateView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandInScreen)

public:
    StandInScreen(const QString& iconName, const QString& title, const QString& text, QWidget* parent = nullptr);
};

class StandInSheet : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandInSheet)

public:
    // onClose is the sheet's own way to end; closing it otherwise (Escape, the window
    // manager) only closes the dialog.
    StandInSheet(const QString& title, const QString& text, std::function<void()> onClose,
                 QWidget* parent = nullptr);
};
