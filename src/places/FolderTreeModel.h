#pragma once

#include "places/FolderTree.h"
#include "places/SidebarItem.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class VolumeInfo;

// The sidebar's main list as an item model: sections of rows, some of them nodes of
// the folder tree. A node's subfolders are built only while the node is open in the
// window's FolderTree, which stays the one record of open nodes: the model follows its
// changes, and views write to it. A new listing (an invalidation, a background read
// arriving) changes only the rows that differ, never the whole model. Folder rows
// show the icon store's icon and KnownFolders' title; volume rows the name and fill
// level their VolumeInfo reads.
class FolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTreeModel)

public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // SidebarItem, for rows that select something
        KindRole,                     // RowKind
        UrlRole,                      // a node's folder
        RootRole,                     // a node's tree root
        VolumeRole,                   // bool: a volume's top node
        DropTargetRole,               // bool: a drag hovers over the row
        VolumeTotalRole,              // qint64, 0 while unknown
        VolumeFreeRole,               // qint64
    };
    enum class RowKind { section, node, item, loading };

    // One row as the sidebar asks for it: a plain row (a tag, a place, a camera) or a
    // tree node.
    struct Row {
        RowKind kind = RowKind::item;
        QString title;
        QIcon icon;
        std::optional<SidebarItem> value;
        QString toolTip;
        QString root;
        QString url;
        bool hasSubfolders = false;
        bool isVolume = false;
        bool acceptsDrops = false;

        static Row node(const QString& root, const QString& url, bool hasSubfolders, bool isVolume = false);
    };
    struct Section {
        QString title;
        QList<Row> rows;
    };

    explicit FolderTreeModel(FolderTree& tree, QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // Replaces the sections (a new volume, a camera): the one change that resets.
    void setSections(const QList<Section>& sections);

    FolderTree& tree() const { return m_tree; }
    // The key of a node's row; nothing for other rows.
    std::optional<TreeKey> keyOf(const QModelIndex& index) const;
    std::optional<SidebarItem> valueOf(const QModelIndex& index) const;
    RowKind kindOf(const QModelIndex& index) const;
    // The row that selects the value, among the rows built now.
    QModelIndex indexOf(const SidebarItem& value) const;
    // Every row built now, depth first.
    QList<QModelIndex> allRows() const;
    // Marks the row a drag hovers over (an invalid index: none).
    void setDropTarget(const QModelIndex& index);
    VolumeInfo* volumeInfo(const QModelIndex& index) const;

    // True while the model changes its rows by itself (following the tree, a listing
    // arriving): a view's selection that moves meanwhile was not moved by the user.
    bool isRebuilding() const { return m_rebuilding > 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The model's own changes of rows begin and end (see isRebuilding()).
    void rebuildingChanged(bool rebuilding);

private:
    struct Node;
    class Rebuild;

    void setupModel();
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    std::unique_ptr<Node> makeNode(const Row& row, Node* parent);
    void syncExpansion();
    void syncNode(Node* node);
    void open(Node* node);
    void close(Node* node);
    void refreshListings();
    void refreshFolder(const QString& url);
    void applyListing(Node* node);
    void insertChildren(Node* parent, int at, std::vector<std::unique_ptr<Node>> nodes);
    void removeChildren(Node* parent, int first, int last);
    void renumber(Node* parent, int from);
    void announceIcons();
    template <typename Visit>
    void forEachNode(Node* node, Visit visit) const;

    FolderTree& m_tree;
    std::unique_ptr<Node> m_root;
    Node* m_dropTarget = nullptr;
    int m_rebuilding = 0;
};
