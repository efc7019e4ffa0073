#pragma once

#include <QMainWindow>

class BrowserModel;
class ContentView;

// A first window around the browser window's content, with the commands of the first
// pane on their keys and items revealed in that pane. It stands until the real
// application window with its tabs and menus exists.
class ScaffoldWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScaffoldWindow)

public:
    explicit ScaffoldWindow(QWidget* parent = nullptr);

    ContentView* content() const { return m_content; }
    BrowserModel& model() const;

private:
    void setupActions();
    void setupModel();

    ContentView* m_content = nullptr;
};
