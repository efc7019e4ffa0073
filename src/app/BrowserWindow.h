#pragma once

#include "app/TabTarget.h"

#include <QHash>
#include <QMainWindow>

#include <optional>

class BrowserModel;
class ContentView;
class OrvalisApp;
class OrvalisCommands;
class QTabWidget;
class WindowToolbar;

// One browser window of the window group: a tab bar over the tabs' ContentViews,
// the window's menu and, per tab, its toolbar (both acting on the shown tab's active
// pane). The bar appears from the second tab on; closing the last tab closes the
// window. The window title follows the shown tab. Each tab keeps the TabTarget it was
// opened with.
class BrowserWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserWindow)

public:
    explicit BrowserWindow(OrvalisApp& app, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    // Adds a tab on the target's folder (the home folder without one) and shows it.
    ContentView* addTab(const std::optional<TabTarget>& target);
    void closeTab(int index);

    int tabCount() const;
    ContentView* tab(int index) const;
    ContentView* currentTab() const;
    void setCurrentTab(ContentView* content);
    std::optional<TabTarget> target(const ContentView* content) const;

    // The active pane of the shown tab: the pane the menu commands act on.
    BrowserModel* model() const;
    OrvalisCommands& commands() const { return *m_commands; }
    // The toolbar of a tab; only the shown tab's is visible.
    WindowToolbar* toolbar(const ContentView* content) const;
    QTabWidget* tabs() const { return m_tabs; }

protected:
    void changeEvent(QEvent* event) override;
    // The last window closes only once the quit guard lets the program end.
    void closeEvent(QCloseEvent* event) override;

private:
    void setupTabs();
    void setupActions();
    void handleCurrentChanged();
    void updateTitle();

    OrvalisApp& m_app;
    QTabWidget* m_tabs = nullptr;
    OrvalisCommands* m_commands = nullptr;
    // What each tab brings besides its content.
    struct Tab {
        WindowToolbar* toolbar = nullptr;
        std::optional<TabTarget> target;
    };
    QHash<const ContentView*, Tab> m_tabData;
};
