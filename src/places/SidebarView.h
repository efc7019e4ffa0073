#pragma once

#include "places/SidebarItem.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class BrowserModel;
class FolderTree;
class QAbstractItemView;
class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The left column of a browser window: the quick-access pins on top, below them the
// folder tree of this computer, the volumes, the tags and the places "Netzwerk" and
// "Papierkorb". Both lists share one selection, the window's: picking a row reports
// its value, and the window shows a value it chose itself without a report. The tree
// is drawn from the window's FolderTree and opens and closes with its open nodes.
//
// Stand-in in part: the rows have no context menus and take no drops, the volumes show
// no fill level and no cameras are listed; the real sidebar replaces this class,
// keeping its interface.
class SidebarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    SidebarView(BrowserModel& model, FolderTree& tree, QWidget* parent = nullptr);

    // The name of the startup volume "/" wherever places are listed.
    static QString startupVolumeTitle();
    // The home and Documents folders: the roots of "Dieser Computer" besides "/".
    static QStringList thisMac();
    // The tree roots a folder is revealed under: thisMac(), the iCloud Drive folder,
    // then the volumes in their order.
    static QStringList roots(const QStringList& volumes);

    const std::optional<SidebarItem>& selection() const { return m_selection; }
    // Highlights the row of the value (none when nothing or no row has it) without
    // reporting it.
    void setSelection(const std::optional<SidebarItem>& item);
    const QStringList& volumes() const { return m_volumes; }
    void setVolumes(const QStringList& volumes);

    // Picks the row of the value as a click does. False when no row shows it.
    bool choose(const SidebarItem& item);
    // The values of the rows shown now, top to bottom (open tree nodes included).
    QList<SidebarItem> rows() const;

    QListWidget* quickList() const { return m_quick; }
    QTreeWidget* mainList() const { return m_main; }

Q_SIGNALS:
    // The user picked a row.
    void selectionChosen(const std::optional<SidebarItem>& item);

private:
    void setupViews();
    void setupModel();

    void rebuildQuick();
    void updateIcons();
    void rebuildMain();
    QTreeWidgetItem* addSection(const QString& title);
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& root, const QString& url, bool hasSubfolders,
                             const QString& title, bool isVolume = false);
    void populate(QTreeWidgetItem* node);
    void refreshListings();
    void syncExpansion();
    void showSelection();
    void handleQuickPicked();
    void handleMainPicked();
    void handlePicked(const std::optional<SidebarItem>& item, QAbstractItemView* other);
    void handleExpanded(QTreeWidgetItem* item, bool open);

    BrowserModel& m_model;
    FolderTree& m_tree;
    std::optional<SidebarItem> m_selection;
    QStringList m_volumes;
    QLabel* m_quickHeader = nullptr;
    QListWidget* m_quick = nullptr;
    QTreeWidget* m_main = nullptr;
    bool m_updating = false;
};
