#pragma once

#include <QWidget>

class AddressBar;
class BrowserModel;
class FileArea;
class QStackedWidget;
class StatusBar;

// One browser pane as a user sees it: the address bar, the file area and the status
// bar, stacked without gaps and bound to one pane model. A screen of the pane's mode
// (agent, photos …) can take the file area's place between the two bars.
class PaneView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaneView)

public:
    explicit PaneView(BrowserModel& model, QWidget* parent = nullptr);

    BrowserModel& model() const { return m_model; }
    AddressBar* addressBar() const { return m_addressBar; }
    FileArea* fileArea() const { return m_fileArea; }
    StatusBar* statusBar() const { return m_statusBar; }

    // Shows the screen in place of the file area, or the file area again for null.
    // The pane becomes the screen's parent; a screen replaced by another is left to
    // its owner.
    void setScreen(QWidget* screen);
    QWidget* screen() const { return m_screen; }

private:
    BrowserModel& m_model;
    AddressBar* m_addressBar = nullptr;
    QStackedWidget* m_middle = nullptr;
    FileArea* m_fileArea = nullptr;
    QWidget* m_screen = nullptr;
    StatusBar* m_statusBar = nullptr;
};
