#pragma once

#include "app/Dialogs.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "places/SidebarItem.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AddressBar;
class FileArea;
class FolderTree;
class PaneView;
class PreviewPane;
class QSplitter;
class QVBoxLayout;
class SidebarView;
class StatusBar;
class TrashBar;
class VolumeList;

// The content of a browser window or tab: the sidebar and, beside it, the first pane
// (its address bar, file area and status bar), the second pane while dual-pane mode is
// on and the preview while the first pane shows it. The two panes are built alike and
// stand side by side at the same heights. A screen of the first pane's mode (Photos
// library, network, agent, camera) takes the place of its file area and of the second
// pane and the preview; the first pane's bars stay. In a window too narrow for both
// panes and the preview, the preview gives way. The view owns both pane models, which
// start at the same folder and live as long as it does; the second one lists and
// watches its folder also while it is hidden. Every command acts on the active pane,
// the one that holds the keyboard focus or was clicked last, however it is given:
// keys, menu, toolbar and the sidebar's folder and tag rows; the sidebar shows that
// pane's folder, the preview its selection and the title its folder. The screens
// belong to the first pane. "dualPane" and "onboardingDone" are shared by every
// window; everything else belongs to this one.
class ContentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    explicit ContentView(const QString& start = KnownFolders::home(), QWidget* parent = nullptr);
    ~ContentView() override;

    // The first pane: the title's and the screens'.
    BrowserModel& model() const { return *m_model; }
    BrowserModel& model2() const { return *m_model2; }
    // The pane the commands act on: the second one while it is shown and holds the
    // keyboard focus or was clicked last, else the first.
    BrowserModel& activeModel() const;
    // Makes a pane the active one (the second only while it is shown).
    void setActiveModel(const BrowserModel& model);
    FolderTree& tree() const { return *m_tree; }

    // The shared settings, read and written for every window at once.
    static inline const QString dualPaneKey = QStringLiteral("dualPane");
    static bool dualPane();
    static void setDualPane(bool on);
    // Defaults to true except in the public edition outside the demo.
    static bool onboardingDone();
    static void setOnboardingDone(bool done);

    // The sidebar's selection. A new value is applied: a folder is opened or a tag
    // listed in the active pane, a screen shown in place of the panes.
    const std::optional<SidebarItem>& sidebarSelection() const { return m_sidebarSelection; }
    void setSidebarSelection(const std::optional<SidebarItem>& item);

    // The grouping chosen in the tidy menu, waiting for its confirmation over the pane
    // that was active when it was chosen.
    const std::optional<BrowserModel::TidyMode>& tidyMode() const { return m_tidyMode; }
    void setTidyMode(const std::optional<BrowserModel::TidyMode>& mode);

    // The mounted volumes listed in the sidebar.
    const QStringList& volumes() const { return m_volumes; }

    // The window's title: the screen's name, else the active pane's title.
    QString title() const;

    // What the pane area shows: the first pane's mode, but the files while the device
    // it names is not connected.
    PaneMode screen() const { return m_screen; }
    QWidget* screenWidget() const { return m_screenWidget; }
    bool isSecondPaneShown() const;
    // The Trash bar while the first pane shows the Trash, else null.
    TrashBar* trashBar() const { return m_trashBar; }
    PreviewPane* preview() const { return m_preview; }
    // The panes: the first one's bars and file area, and the second pane.
    PaneView* firstPane() const { return m_firstPane; }
    PaneView* secondPane() const { return m_secondPane; }
    // The view of the active pane, whose address bar and search field the window's
    // keys open.
    PaneView* activePane() const;
    AddressBar* addressBar() const;
    FileArea* fileArea() const;
    // The preview is wanted but has no room beside the panes.
    bool isPreviewSqueezed() const { return m_previewSqueezed; }
    SidebarView* sidebar() const { return m_sidebar; }
    Dialogs* dialogs() const { return m_dialogs; }
    Dialogs* secondDialogs() const { return m_dialogs2; }
    QDialog* storageSheet() const { return m_storageSheet; }
    QDialog* onboardingSheet() const { return m_onboardingSheet; }

Q_SIGNALS:
    void tidyModeChanged();
    // Another pane became the active one.
    void activePaneChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupViews();
    void setupModel();
    QWidget* makeDetailColumn();
    PaneView* paneAt(QWidget* widget) const;
    void handleFocusChanged(QWidget* now);
    void updateActiveMark();

    void loadVolumes();
    void showVolumes();
    void updateDevices();
    void syncSidebar();
    // Marks the row of what the pane shows already, without applying it.
    void showSidebarSelection(const std::optional<SidebarItem>& item);
    void linkPanes();
    // Shows what the row stands for; false when its folder could not be opened.
    bool handleSelection(const SidebarItem& item);

    void handleModeChanged();
    std::optional<SidebarItem> screenItem() const;
    void handleItemsChanged(const BrowserModel& pane);
    void handleShowHiddenChanged();
    void updatePaneArea();
    void updateTitle();
    void updateTrashBar();
    void updatePreview();
    void updateSecondPane();
    void updateStorageSheet(BrowserModel& pane);
    std::optional<BrowserModel::TidyMode> tidyModeFor(const BrowserModel& pane) const;
    void updateOnboarding();

    // Owned models.
    BrowserModel* m_model = nullptr;
    BrowserModel* m_model2 = nullptr;
    FolderTree* m_tree = nullptr;
    VolumeList* m_volumeList = nullptr;

    // View state of this window.
    std::optional<SidebarItem> m_sidebarSelection;
    std::optional<BrowserModel::TidyMode> m_tidyMode;
    BrowserModel* m_tidyPane = nullptr; // the pane the tidy mode was chosen for
    QStringList m_volumes;
    bool m_started = false;
    bool m_secondActive = false;
    bool m_previewSqueezed = false;

    // What the handlers compare with, so that each reacts to a real change only.
    PaneMode m_lastMode = PaneMode::files;
    bool m_lastShowHidden = false;
    QStringList m_lastFolders;
    QStringList m_lastFolders2;

    // Views.
    SidebarView* m_sidebar = nullptr;
    QSplitter* m_columns = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QSplitter* m_split = nullptr;
    PaneView* m_firstPane = nullptr;
    PaneView* m_secondPane = nullptr;
    PreviewPane* m_preview = nullptr;
    TrashBar* m_trashBar = nullptr;
    BrowserModel* m_trashBarPane = nullptr;
    QWidget* m_trashDivider = nullptr;
    PaneMode m_screen = PaneMode::files;
    QString m_screenDevice;
    QWidget* m_screenWidget = nullptr;
    Dialogs* m_dialogs = nullptr;
    Dialogs* m_dialogs2 = nullptr;
    QPointer<QDialog> m_storageSheet;
    BrowserModel* m_storagePane = nullptr;
    QPointer<QDialog> m_onboardingSheet;
};
