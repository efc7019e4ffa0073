#pragma once

#include <QTreeView>

class BrowserModel;
class FolderTreeModel;
class QMenu;

// The sidebar's main list: sections with plain rows and the folder tree. Folder rows
// take dropped files for the pane model and have their menu; "Papierkorb" takes files
// to the Trash, one by one; volume rows draw their name, fill bar and free space.
// Opening and closing nodes is written to the window's FolderTree and follows it.
class SidebarTreeView final : public QTreeView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarTreeView)

public:
    SidebarTreeView(BrowserModel& model, FolderTreeModel& rows, QWidget* parent = nullptr);

    FolderTreeModel& rows() const { return m_rows; }
    // The pane that menus and drops act on from now on.
    void setPane(BrowserModel& model) { m_model = &model; }

    // The menu of a folder or volume row, built now (the eject entry asks the volume
    // whether it can go); the caller owns it. Null for other rows.
    QMenu* menuFor(const QModelIndex& index, QWidget* parent = nullptr);

    // Trashes each file of a drop on its own, so one failure stops none of the
    // others. Reports a copy to the drag source, never a move.
    void trashDropped(QDropEvent* event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setupViews();
    void setupModel();
    void syncExpansion();
    void handleExpanded(const QModelIndex& index, bool open);
    bool isTrashRow(const QModelIndex& index) const;
    bool acceptsDrop(const QModelIndex& index, const QDropEvent* event) const;

    BrowserModel* m_model;
    FolderTreeModel& m_rows;
    bool m_syncing = false;
};
