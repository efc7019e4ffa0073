#pragma once

#include "places/SidebarItem.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class BrowserModel;
class FolderTree;
class FolderTreeModel;
class ICloudDrive;
class QuickAccessList;
class SidebarTreeView;

// The left column of a browser window: the quick-access pins on top (they never
// scroll), below them the main list with the connected cameras, the folder tree of
// this computer ("/" with its fill level, home, Documents), the drives (iCloud Drive
// while its folder exists, then the volumes), the tags and the places "Netzwerk" and
// "Papierkorb". Both lists share one selection, the window's: picking a row with the
// left button (or the keys) reports its value, and the window shows a value it chose
// itself without a report; the right button only brings up the row's menu. The rows'
// menus and drops act on the pane set with setPane(). The tree opens and closes with
// the window's FolderTree.
class SidebarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    // A connected camera or phone as the sidebar lists it.
    struct Device {
        QString id;   // the identifier the device screen is opened with
        QString name; // empty when the device gives none
    };

    SidebarView(BrowserModel& model, FolderTree& tree, QWidget* parent = nullptr);

    // The pane the rows' menus and drops act on: the window's active pane.
    void setPane(BrowserModel& model);

    // The name of the startup volume "/" wherever places are listed.
    static QString startupVolumeTitle();
    // The home and Documents folders: the roots of "Dieser Computer" besides "/".
    static QStringList thisMac();
    // The tree roots a folder is revealed under: thisMac(), the iCloud Drive folder,
    // then the volumes in their order.
    static QStringList roots(const QStringList& volumes);
    // The symbol of a camera row: "iphone" when the name says so in any case, else
    // "camera".
    static QString deviceSymbol(const QString& name);

    const std::optional<SidebarItem>& selection() const { return m_selection; }
    // Highlights the row of the value (none when nothing or no row has it) without
    // reporting it.
    void setSelection(const std::optional<SidebarItem>& item);
    const QStringList& volumes() const { return m_volumes; }
    void setVolumes(const QStringList& volumes);
    const QList<Device>& devices() const { return m_devices; }
    void setDevices(const QList<Device>& devices);

    // Picks the row of the value as a click does. False when no row shows it.
    bool choose(const SidebarItem& item);
    // The values of the rows shown now, top to bottom (open tree nodes included).
    QList<SidebarItem> rows() const;
    // The titles of the main list's rows shown now, sections included.
    QStringList titles() const;

    QWidget* quickAccess() const { return m_quickAccess; }
    QuickAccessList* quickList() const { return m_quick; }
    SidebarTreeView* mainList() const { return m_main; }
    FolderTreeModel* treeModel() const { return m_rows; }

Q_SIGNALS:
    // The user picked a row.
    void selectionChosen(const std::optional<SidebarItem>& item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupViews();
    void setupModel();

    void rebuildSections();
    void updateICloud();
    void updateQuickHeight();
    void showSelection();
    void handleQuickPicked();
    void handleMainPicked();
    void handlePicked(const std::optional<SidebarItem>& item);

    BrowserModel* m_model;
    FolderTree& m_tree;
    std::optional<SidebarItem> m_selection;
    QStringList m_volumes;
    QList<Device> m_devices;
    ICloudDrive* m_iCloud;
    bool m_iCloudShown = false;
    FolderTreeModel* m_rows = nullptr;
    QWidget* m_quickAccess = nullptr;
    QuickAccessList* m_quick = nullptr;
    SidebarTreeView* m_main = nullptr;
    bool m_updating = false;
};
