/*
 * Turns sections of sidebar rows, some of them folders that open into subfolders, into a tree of
 * heap nodes that Qt views read through model indexes. Each valid index carries a raw Node
 * pointer, so a node must keep its address while its row exists. Signals from the FolderTree drive
 * the changes: a changed set of open nodes goes through syncExpansion to open() or close(), while
 * new listings go straight to applyListing, which compares the built rows with the listing and
 * calls syncNode for the rows below. Rows come and go in insertChildren and removeChildren, which
 * announce the change and renumber the siblings; setSections alone builds inside a model reset.
 */
#include "places/FolderTreeModel.h"

#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "places/IconStore.h"
#include "places/VolumeInfo.h"

#include <QHash>
#include <QSet>

// Indexes hold the address of a Node, so children are kept through unique_ptr: a growing vector
// moves the pointers and leaves the nodes where they are. The stored number spares indexOf a
// search among the siblings, but has to be renewed after each change of the parent's list.
struct FolderTreeModel::Node {
    Row row;
    Node* parent = nullptr;
    int number = 0; // its row under the parent
    std::vector<std::unique_ptr<Node>> children;
    bool open = false; // the children of an open node are built
    std::unique_ptr<VolumeInfo> volume;
};

// Marks the model's own changes of rows, nested or not, from the first to the last.
class FolderTreeModel::Rebuild {
public:
    // Rebuilds nest, and the counter lets just the outermost one signal. In setSections the count
    // goes 0 to 1, then to 2 inside syncExpansion, back to 1 and to 0, so listeners hear one true
    // and one false.
    explicit Rebuild(FolderTreeModel& model)
        : m_model(model)
    {
        if (m_model.m_rebuilding++ == 0)
            Q_EMIT m_model.rebuildingChanged(true);
    }
    ~Rebuild()
    {
        // The count drops before the signal goes out, so a slot that asks isRebuilding() already
        // gets false.
        if (--m_model.m_rebuilding == 0)
            Q_EMIT m_model.rebuildingChanged(false);
    }
    Rebuild(const Rebuild&) = delete;
    Rebuild& operator=(const Rebuild&) = delete;

private:
    FolderTreeModel& m_model;
};

// Title and icon stay empty here because data() derives both from the url for node rows.
FolderTreeModel::Row FolderTreeModel::Row::node(const QString& root, const QString& url, bool hasSubfolders,
                                                bool isVolume)
{
    Row row;
    row.kind = RowKind::node;
    row.value = SidebarItem::tree(root, url);
    row.root = root;
    row.url = url;
    row.hasSubfolders = hasSubfolders;
    row.isVolume = isVolume;
    row.acceptsDrops = true;
    return row;
}

FolderTreeModel::FolderTreeModel(FolderTree& tree, QObject* parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
    , m_root(std::make_unique<Node>())
{
    setupModel();
}

// Defined here because destroying m_root needs the complete Node, which the header only declares.
FolderTreeModel::~FolderTreeModel() = default;

void FolderTreeModel::setupModel()
{
    connect(&m_tree, &FolderTree::expandedChanged, this, &FolderTreeModel::syncExpansion);
    connect(&m_tree, &FolderTree::versionChanged, this, &FolderTreeModel::refreshListings);
    connect(&m_tree, &FolderTree::childrenLoaded, this, &FolderTreeModel::refreshFolder);
    connect(&IconStore::shared(), &IconStore::versionChanged, this, &FolderTreeModel::announceIcons);
}

// ---- Building -----------------------------------------------------------------------

std::unique_ptr<FolderTreeModel::Node> FolderTreeModel::makeNode(const Row& row, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->row = row;
    node->parent = parent;
    // The VolumeInfo belongs to the node and dies with it, which also ends the connection. That is
    // why the lambda may hold the raw node pointer.
    if (row.kind == RowKind::node && row.isVolume) {
        node->volume = std::make_unique<VolumeInfo>(row.url);
        Node* raw = node.get();
        connect(node->volume.get(), &VolumeInfo::changed, this, [this, raw] {
            const QModelIndex at = indexOf(raw);
            Q_EMIT dataChanged(at, at);
        });
    }
    return node;
}

void FolderTreeModel::setSections(const QList<Section>& sections)
{
    const Rebuild rebuild(*this);
    beginResetModel();
    // The reset frees the nodes, so the drop target must not keep pointing at one of them.
    m_dropTarget = nullptr;
    m_root->children.clear();
    for (const Section& section : sections) {
        Row header;
        header.kind = RowKind::section;
        header.title = section.title;
        auto node = makeNode(header, m_root.get());
        for (const Row& row : section.rows)
            node->children.push_back(makeNode(row, node.get()));
        renumber(node.get(), 0);
        // A section counts as open from the start and stays so: syncNode returns early for rows
        // that are not tree nodes, so nothing closes it.
        node->open = true;
        m_root->children.push_back(std::move(node));
    }
    renumber(m_root.get(), 0);
    // The reset has to end before syncExpansion runs, since that call announces row insertions of
    // its own, which must not fall inside a reset.
    endResetModel();
    // Nodes the tree holds open are built at once.
    syncExpansion();
}

// Starts at the first row whose position may have shifted; after an insertion at 2, rows 0 and 1
// keep their numbers.
void FolderTreeModel::renumber(Node* parent, int from)
{
    for (int i = from; i < int(parent->children.size()); ++i)
        parent->children[size_t(i)]->number = i;
}

// The nodes must already have this parent set, as makeNode does. An empty list returns early
// because Qt takes an inclusive last row: three nodes at 2 announce rows 2 to 4, while none would
// announce 2 to 1.
void FolderTreeModel::insertChildren(Node* parent, int at, std::vector<std::unique_ptr<Node>> nodes)
{
    if (nodes.empty())
        return;
    beginInsertRows(indexOf(parent), at, at + int(nodes.size()) - 1);
    parent->children.insert(parent->children.begin() + at, std::make_move_iterator(nodes.begin()),
                            std::make_move_iterator(nodes.end()));
    // Numbers are renewed before endInsertRows, because views react to that call by asking for
    // indexes and parents.
    renumber(parent, at);
    endInsertRows();
}

// Removes first to last, both included, with everything below them. The walk covers whole
// subtrees, since the drop target may lie deep under a removed row and would otherwise point at
// freed memory.
void FolderTreeModel::removeChildren(Node* parent, int first, int last)
{
    beginRemoveRows(indexOf(parent), first, last);
    for (int i = first; i <= last; ++i)
        forEachNode(parent->children[size_t(i)].get(), [this](Node* gone) {
            if (gone == m_dropTarget)
                m_dropTarget = nullptr;
        });
    parent->children.erase(parent->children.begin() + first, parent->children.begin() + last + 1);
    renumber(parent, first);
    endRemoveRows();
}

// Visits the node itself, then its descendants, parents before children. The visitor is copied at
// each level, so it has to keep its results through reference captures. It must not change the
// children being walked, which is why callers that apply listings collect the nodes first.
template <typename Visit>
void FolderTreeModel::forEachNode(Node* node, Visit visit) const
{
    visit(node);
    for (const auto& child : node->children)
        forEachNode(child.get(), visit);
}

// ---- Following the tree -------------------------------------------------------------

void FolderTreeModel::syncExpansion()
{
    const Rebuild rebuild(*this);
    for (const auto& section : m_root->children)
        for (size_t i = 0; i < section->children.size(); ++i)
            syncNode(section->children[i].get());
}

// Brings one node and its built descendants in line with the tree. A folder without subfolders is
// left alone even if the tree holds its key as open. After open() the children have already been
// synced by applyListing, so the loop below finds them in step.
void FolderTreeModel::syncNode(Node* node)
{
    if (node->row.kind != RowKind::node || !node->row.hasSubfolders)
        return;
    // The key includes the root, so a folder shown under two roots is looked up separately for
    // each.
    const bool wanted = m_tree.isExpanded({node->row.root, node->row.url});
    if (wanted && !node->open)
        open(node);
    else if (!wanted && node->open)
        close(node);
    if (node->open)
        for (size_t i = 0; i < node->children.size(); ++i)
            syncNode(node->children[i].get());
}

void FolderTreeModel::open(Node* node)
{
    // The flag has to be set even if the listing is still loading: refreshFolder looks at open
    // nodes alone when the listing arrives.
    node->open = true;
    applyListing(node);
}

void FolderTreeModel::close(Node* node)
{
    // A closed node keeps no children; its open descendants stay open in the tree and
    // are built again when it opens.
    node->open = false;
    // Without this check a node with no rows would ask for the removal of rows 0 to -1.
    if (!node->children.empty())
        removeChildren(node, 0, int(node->children.size()) - 1);
}

void FolderTreeModel::refreshListings()
{
    const Rebuild rebuild(*this);
    // Collected before anything is applied, because applyListing changes the child lists that the
    // walk runs over.
    std::vector<Node*> open;
    for (const auto& section : m_root->children)
        for (const auto& child : section->children)
            forEachNode(child.get(), [&](Node* node) {
                if (node->row.kind == RowKind::node && node->open)
                    open.push_back(node);
            });
    // Deepest first would not matter: applyListing keeps nodes that stay, so the
    // pointers collected here live until their turn, unless an ancestor dropped them.
    QSet<Node*> alive(open.begin(), open.end());
    for (Node* node : open) {
        // A node dropped with an ancestor's rows is skipped; its memory may already hold
        // a new node, which is open only if the tree says so.
        if (!alive.contains(node) || !node->open)
            continue;
        // The two sets compare addresses and read nothing from freed nodes. If A is open with an
        // open child B, and B is missing from the new listing, B is in the first set but not in
        // the second, so it leaves alive and its later turn is skipped.
        QSet<Node*> before;
        forEachNode(node, [&](Node* n) { before.insert(n); });
        applyListing(node);
        QSet<Node*> after;
        forEachNode(node, [&](Node* n) { after.insert(n); });
        for (Node* gone : before - after)
            alive.remove(gone);
    }
}

// Several nodes may match, as the same folder can be open under more than one root.
void FolderTreeModel::refreshFolder(const QString& url)
{
    const Rebuild rebuild(*this);
    std::vector<Node*> matching;
    for (const auto& section : m_root->children)
        for (const auto& child : section->children)
            forEachNode(child.get(), [&](Node* node) {
                if (node->row.kind == RowKind::node && node->open && node->row.url == url)
                    matching.push_back(node);
            });
    for (Node* node : matching)
        applyListing(node);
}

// Makes the rows of an open node match its listing: first the loading case, then removals, then
// insertions, and last the state of the rows below. Rows that stay keep their nodes, and with them
// their open subtrees.
void FolderTreeModel::applyListing(Node* node)
{
    // children() has to come before isLoading(), because it is the call that may start a
    // background read. Its answer is then an empty list, which without the second question would
    // pass for a folder with no subfolders and remove the rows.
    const QList<TreeChild> listed = m_tree.children(node->row.url);
    const bool loading = m_tree.isLoading(node->row.url);
    const bool showsPlaceholder = node->children.size() == 1 && node->children[0]->row.kind == RowKind::loading;
    // Once the placeholder is there, children is no longer empty, so a repeated call during the
    // same read adds no second one.
    if (loading) {
        // A folder read again keeps its rows until the new listing arrives.
        if (node->children.empty()) {
            Row placeholder;
            placeholder.kind = RowKind::loading;
            // A big folder on this machine is read in the background too.
            placeholder.title
                = Volumes::isLocal(node->row.url) ? QStringLiteral("Lade Ordner …") : BrowserModel::loadingText();
            std::vector<std::unique_ptr<Node>> one;
            one.push_back(makeNode(placeholder, node));
            insertChildren(node, 0, std::move(one));
        }
        return;
    }
    if (showsPlaceholder)
        removeChildren(node, 0, 0);

    // Rows that went, then rows that came; both lists share the name order, so the rows
    // that stay keep theirs. A row whose disclosure changed is built anew.
    QHash<QString, bool> wanted;
    wanted.reserve(listed.size());
    for (const TreeChild& child : listed)
        wanted.insert(child.url, child.hasSubfolders);
    // Runs from the end so that a removal does not shift rows still to be checked, and joins
    // neighbours into one removal. With rows A B C D and a listing of A and D, D stays, C starts a
    // run that reaches back to B, rows 1 to 2 go at once, and the loop resumes at A.
    for (int i = int(node->children.size()) - 1; i >= 0;) {
        const Row& row = node->children[size_t(i)]->row;
        const auto it = wanted.constFind(row.url);
        if (it != wanted.constEnd() && *it == row.hasSubfolders) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0) {
            const Row& before = node->children[size_t(first - 1)]->row;
            const auto prev = wanted.constFind(before.url);
            if (prev != wanted.constEnd() && *prev == before.hasSubfolders)
                break;
            --first;
        }
        removeChildren(node, first, i);
        i = first - 1;
    }
    // Walks rows and listing side by side and inserts each gap in one step. With rows A D and a
    // listing A B C D, A matches, B and C form a run inserted at 1, at moves on to 3, and D
    // matches there. This needs the kept rows in the order of the listing; one out of turn would
    // be inserted a second time.
    int at = 0;
    for (qsizetype k = 0; k < listed.size();) {
        if (at < int(node->children.size()) && node->children[size_t(at)]->row.url == listed.at(k).url) {
            ++at;
            ++k;
            continue;
        }
        std::vector<std::unique_ptr<Node>> run;
        while (k < listed.size()
               && !(at < int(node->children.size()) && node->children[size_t(at)]->row.url == listed.at(k).url)) {
            // A subfolder inherits the root of its parent, so its key belongs to the same
            // appearance of the folder.
            run.push_back(makeNode(Row::node(node->row.root, listed.at(k).url, listed.at(k).hasSubfolders), node));
            ++k;
        }
        // The size is taken before the run is moved away, as its contents cannot be relied on
        // afterwards.
        const int count = int(run.size());
        insertChildren(node, at, std::move(run));
        at += count;
    }
    // New rows may be open in the tree already (a revealed path).
    for (size_t i = 0; i < node->children.size(); ++i)
        syncNode(node->children[i].get());
}

// Plain rows carry their own icon and do not depend on the store, so just the tree nodes are
// announced, and for the decoration role alone.
void FolderTreeModel::announceIcons()
{
    for (const auto& section : m_root->children)
        for (const auto& child : section->children)
            forEachNode(child.get(), [&](Node* node) {
                if (node->row.kind == RowKind::node) {
                    const QModelIndex at = indexOf(node);
                    Q_EMIT dataChanged(at, at, {Qt::DecorationRole});
                }
            });
}

// ---- Reading ------------------------------------------------------------------------

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const
{
    // In Qt an invalid index stands for the invisible root, so this returns a node in either case.
    // Callers that mean a real row have to test isValid() themselves.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

// Gives an invalid index for null and for the root, so a failed search and the parent of a top row
// need no special case. It relies on number being current.
QModelIndex FolderTreeModel::indexOf(const Node* node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->number, 0, const_cast<Node*>(node));
}

std::optional<TreeKey> FolderTreeModel::keyOf(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    if (!index.isValid() || node->row.kind != RowKind::node)
        return std::nullopt;
    return TreeKey{node->row.root, node->row.url};
}

std::optional<SidebarItem> FolderTreeModel::valueOf(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->row.value : std::nullopt;
}

// An invalid index answers section, a kind with no tree key that cannot be selected.
FolderTreeModel::RowKind FolderTreeModel::kindOf(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->row.kind : RowKind::section;
}

// The first match in depth-first order wins. Rows without a value, such as headings and
// placeholders, cannot match, and a folder below a closed node gives an invalid index because its
// row is not built.
QModelIndex FolderTreeModel::indexOf(const SidebarItem& value) const
{
    const Node* found = nullptr;
    forEachNode(m_root.get(), [&](Node* node) {
        if (!found && node->row.value == value)
            found = node;
    });
    return indexOf(found);
}

// Headings and loading placeholders are included; the invisible root is left out.
QList<QModelIndex> FolderTreeModel::allRows() const
{
    QList<QModelIndex> rows;
    forEachNode(m_root.get(), [&](Node* node) {
        if (node != m_root.get())
            rows.append(indexOf(node));
    });
    return rows;
}

void FolderTreeModel::setDropTarget(const QModelIndex& index)
{
    Node* target = index.isValid() ? nodeOf(index) : nullptr;
    if (target == m_dropTarget)
        return;
    Node* old = m_dropTarget;
    // Stored before the signals, so that a view reading DropTargetRole in response sees the old
    // row unmarked and the new one marked.
    m_dropTarget = target;
    for (Node* changed : {old, target})
        if (changed) {
            const QModelIndex at = indexOf(changed);
            Q_EMIT dataChanged(at, at, {DropTargetRole});
        }
}

// Null for rows that are not volumes. The node keeps ownership, so the pointer is valid no longer
// than the row.
VolumeInfo* FolderTreeModel::volumeInfo(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->volume.get() : nullptr;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

// The parent of a section is the invisible root, for which indexOf gives the invalid index Qt
// expects.
QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention children hang under column 0; the invalid root index has column -1 and
    // passes.
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// May answer true while rowCount is 0: the children of a closed node are built after the tree
// marks it open.
bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const Node* node = nodeOf(parent);
    // A closed node with subfolders offers its disclosure control without a listing.
    if (node->row.kind == RowKind::node && node->row.hasSubfolders)
        return true;
    return !node->children.empty();
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeOf(index);
    const Row& row = node->row;
    const bool folder = row.kind == RowKind::node && !row.isVolume;
    switch (role) {
    case Qt::DisplayRole:
        if (row.kind == RowKind::node)
            return node->volume ? node->volume->shownName() : KnownFolders::title(row.url);
        return row.title;
    case Qt::DecorationRole:
        // A volume is never drawn as a tinted folder.
        if (row.kind == RowKind::node)
            return IconStore::shared().icon(row.url, folder);
        return row.icon.isNull() ? QVariant() : QVariant(row.icon);
    case Qt::ToolTipRole:
        if (row.kind == RowKind::node)
            return row.url;
        return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
    case ValueRole: return row.value ? QVariant::fromValue(*row.value) : QVariant();
    case KindRole: return int(row.kind);
    case UrlRole: return row.url;
    case RootRole: return row.root;
    case VolumeRole: return row.isVolume;
    case DropTargetRole: return node == m_dropTarget;
    // Rows without a VolumeInfo answer 0 as well, so a reader has to tell them apart by
    // VolumeRole.
    case VolumeTotalRole: return node->volume ? node->volume->total() : qint64(0);
    case VolumeFreeRole: return node->volume ? node->volume->free() : qint64(0);
    default: return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Row& row = nodeOf(index)->row;
    // Headings and placeholders are enabled but cannot be selected or take drops; the other kinds
    // go on to the flags below.
    switch (row.kind) {
    case RowKind::section:
    case RowKind::loading: return Qt::ItemIsEnabled;
    case RowKind::node:
    case RowKind::item: break;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (row.acceptsDrops)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}
