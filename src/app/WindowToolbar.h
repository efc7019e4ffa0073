#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolBar>

class AgentToolbarButton;
class ContentView;
class QAction;
class QActionGroup;
class QMenu;

// The toolbar of a browser window, its items together at its right end: the agent's
// button, a new folder, tidying the shown folder, folder colours and symbols, pinning
// to quick access, the view mode, the storage view, the second pane and the preview.
// Every item acts on the window's active pane, as the menu and the keys do, or on
// settings shared by all windows; the agent's button, like every screen, on the first
// pane. Every item stays enabled, also while a screen replaces the file panes. The
// toolbar keeps no state of its own: checks and symbols follow the active pane, the
// quick-access list, the folder tint and the shared "dualPane" setting, whoever
// changes them.
class WindowToolbar final : public QToolBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowToolbar)

public:
    explicit WindowToolbar(ContentView& content, QWidget* parent = nullptr);
    ~WindowToolbar() override;

    // The items, in toolbar order.
    AgentToolbarButton* agentButton() const { return m_agent; }
    QAction* newFolderAction() const { return m_newFolder; }
    QAction* tidyAction() const { return m_tidy; }
    QAction* tidyByTypeAction() const { return m_tidyByType; }
    QAction* tidyByDateAction() const { return m_tidyByDate; }
    QAction* folderColorAction() const { return m_folderColor; }
    QAction* styleFolderAction() const { return m_styleFolder; }
    // The default colours of all folders: "system" first, then the folder colours in
    // table order; each action's data is the value it stores.
    QList<QAction*> tintActions() const;
    QAction* pinAction() const { return m_pin; }
    // "pin.fill" while the active pane's folder is pinned, else "pin".
    const QString& pinSymbol() const { return m_pinSymbol; }
    QAction* detailsAction() const { return m_details; }
    QAction* iconsAction() const { return m_icons; }
    QAction* storageAction() const { return m_storage; }
    QAction* dualPaneAction() const { return m_dualPane; }
    QAction* previewAction() const { return m_preview; }

private:
    void setupActions();
    void setupModel();
    QAction* addMenuItem(const QString& text, const QString& symbol, const QString& help, QMenu* menu);
    QWidget* makeViewModePicker();

    void handleStyleFolder();
    void updatePin();
    void updateTint();
    void updateViewMode();
    void updateDualPane();
    void updatePreview();

    QPointer<ContentView> m_content;
    QString m_pinSymbol;
    QColor m_pinTint; // the pin icon's tint, none while not pinned

    AgentToolbarButton* m_agent = nullptr;
    QAction* m_newFolder = nullptr;
    QAction* m_tidy = nullptr;
    QAction* m_tidyByType = nullptr;
    QAction* m_tidyByDate = nullptr;
    QAction* m_folderColor = nullptr;
    QAction* m_styleFolder = nullptr;
    QActionGroup* m_tints = nullptr;
    QAction* m_pin = nullptr;
    QActionGroup* m_viewModes = nullptr;
    QAction* m_details = nullptr;
    QAction* m_icons = nullptr;
    QAction* m_storage = nullptr;
    QAction* m_dualPane = nullptr;
    QAction* m_preview = nullptr;
};
