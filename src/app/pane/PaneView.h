#pragma once

#include <QWidget>

class AddressBar;
class BrowserModel;
class FileArea;
class StatusBar;

// One browser pane as a user sees it: the address bar, the file area and the status
// bar, stacked without gaps and bound to one pane model.
class PaneView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaneView)

public:
    explicit PaneView(BrowserModel& model, QWidget* parent = nullptr);

    BrowserModel& model() const { return m_model; }
    AddressBar* addressBar() const { return m_addressBar; }
    FileArea* fileArea() const { return m_fileArea; }
    StatusBar* statusBar() const { return m_statusBar; }

private:
    BrowserModel& m_model;
    AddressBar* m_addressBar = nullptr;
    FileArea* m_fileArea = nullptr;
    StatusBar* m_statusBar = nullptr;
};
