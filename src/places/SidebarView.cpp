#include "places/SidebarView.h"

#include "core/BrowserModel.h"
#include "core/FileTags.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "features/TagDots.h"
#include "places/FolderTree.h"
#include "places/IconStore.h"
#include "places/SymbolTint.h"
#include "platform/Paths.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <functional>

namespace {

// What a row carries: its selection value; tree nodes also their root, whether their
// subfolders have been read and whether they may have any.
constexpr int kValueRole = Qt::UserRole;
constexpr int kRootRole = Qt::UserRole + 1;
constexpr int kPopulatedRole = Qt::UserRole + 2;
constexpr int kVolumeRole = Qt::UserRole + 3;

constexpr int kRowHeight = 30;
constexpr int kQuickExtra = 46;

std::optional<SidebarItem> valueOf(const QVariant& data)
{
    if (!data.canConvert<SidebarItem>())
        return std::nullopt;
    return data.value<SidebarItem>();
}

bool isNode(const QTreeWidgetItem* item)
{
    const std::optional<SidebarItem> value = valueOf(item->data(0, kValueRole));
    return value && value->kind == SidebarItem::Kind::tree;
}

TreeKey keyOf(const QTreeWidgetItem* item)
{
    return {item->data(0, kRootRole).toString(), valueOf(item->data(0, kValueRole))->url};
}

// Folders take their icons from the icon store; volumes show a drive, never a tinted
// folder.
QIcon nodeIcon(const QString& url, bool isVolume)
{
    if (isVolume)
        return QIcon::fromTheme(url == u"/" ? QStringLiteral("drive-harddisk") : QStringLiteral("drive-removable-media"));
    return IconStore::shared().icon(url, true);
}

void forEachItem(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& visit)
{
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        forEachItem(item->child(i), visit);
}

} // namespace

SidebarView::SidebarView(BrowserModel& model, FolderTree& tree, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_tree(tree)
{
    setupViews();
    setupModel();
}

QString SidebarView::startupVolumeTitle()
{
    return QStringLiteral("Dateisystem");
}

QStringList SidebarView::thisMac()
{
    return {Paths::standardized(KnownFolders::home()), Paths::standardized(KnownFolders::documents())};
}

QStringList SidebarView::roots(const QStringList& volumes)
{
    return thisMac() + QStringList{Paths::standardized(KnownFolders::iCloud())} + volumes;
}

void SidebarView::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_quickHeader = new QLabel(QStringLiteral("Schnellzugriff"), this);
    m_quickHeader->setContentsMargins(10, 8, 10, 2);
    m_quickHeader->setFixedHeight(kRowHeight);
    QFont font = m_quickHeader->font();
    font.setWeight(QFont::DemiBold);
    m_quickHeader->setFont(font);
    m_quickHeader->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_quickHeader);

    m_quick = new QListWidget(this);
    m_quick->setFrameShape(QFrame::NoFrame);
    m_quick->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_quick->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_quick->setIconSize(QSize(18, 18));
    layout->addWidget(m_quick);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(divider);

    m_main = new QTreeWidget(this);
    m_main->setFrameShape(QFrame::NoFrame);
    m_main->setHeaderHidden(true);
    m_main->setIconSize(QSize(18, 18));
    m_main->setIndentation(14);
    m_main->setRootIsDecorated(true);
    m_main->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_main, 1);

    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(m_quick), static_cast<QAbstractItemView*>(m_main)}) {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        list->setPalette(palette);
    }

    rebuildQuick();
    rebuildMain();
}

void SidebarView::setupModel()
{
    connect(&Pins::shared(), &Pins::entriesChanged, this, &SidebarView::rebuildQuick);
    connect(&m_tree, &FolderTree::expandedChanged, this, &SidebarView::syncExpansion);
    connect(&m_tree, &FolderTree::versionChanged, this, &SidebarView::refreshListings);
    connect(&IconStore::shared(), &IconStore::versionChanged, this, &SidebarView::updateIcons);
    connect(m_quick, &QListWidget::itemSelectionChanged, this, &SidebarView::handleQuickPicked);
    connect(m_main, &QTreeWidget::itemSelectionChanged, this, &SidebarView::handleMainPicked);
    connect(m_main, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { handleExpanded(item, true); });
    connect(m_main, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { handleExpanded(item, false); });
}

void SidebarView::rebuildQuick()
{
    m_updating = true;
    m_quick->clear();
    for (const QuickEntry& entry : Pins::shared().entries()) {
        auto* row = new QListWidgetItem(entry.name, m_quick);
        row->setSizeHint(QSize(0, kRowHeight));
        const std::optional<QString> url = entry.url();
        row->setData(kValueRole, QVariant::fromValue(url ? SidebarItem::quick(*url) : SidebarItem::photos()));
        row->setToolTip(entry.path.value_or(QStringLiteral("Fotos-Mediathek")));
        QIcon icon;
        if (entry.imagePath)
            icon = QIcon(*entry.imagePath); // a logo; a file without a picture gives the symbol
        if (icon.isNull() || icon.availableSizes().isEmpty())
            icon = SymbolTint::icon(entry.symbol, entry.color);
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("folder"));
        row->setIcon(icon);
    }
    // The pins never scroll: the list grows with them.
    m_quick->setFixedHeight(kRowHeight * int(m_quick->count()) + kQuickExtra - kRowHeight);
    m_updating = false;
    showSelection();
}

QTreeWidgetItem* SidebarView::addSection(const QString& title)
{
    auto* section = new QTreeWidgetItem(m_main, {title});
    section->setFlags(Qt::ItemIsEnabled);
    QFont font = section->font(0);
    font.setWeight(QFont::DemiBold);
    section->setFont(0, font);
    section->setForeground(0, palette().brush(QPalette::PlaceholderText));
    return section;
}

QTreeWidgetItem* SidebarView::addNode(QTreeWidgetItem* parent, const QString& root, const QString& url,
                                      bool hasSubfolders, const QString& title, bool isVolume)
{
    auto* node = new QTreeWidgetItem(parent, {title});
    node->setIcon(0, nodeIcon(url, isVolume));
    node->setData(0, kVolumeRole, isVolume);
    node->setToolTip(0, url);
    node->setSizeHint(0, QSize(0, 24));
    node->setData(0, kValueRole, QVariant::fromValue(SidebarItem::tree(root, url)));
    node->setData(0, kRootRole, root);
    node->setData(0, kPopulatedRole, false);
    node->setChildIndicatorPolicy(hasSubfolders ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return node;
}

void SidebarView::rebuildMain()
{
    m_updating = true;
    m_main->clear();

    QTreeWidgetItem* thisComputer = addSection(QStringLiteral("Dieser Computer"));
    addNode(thisComputer, QStringLiteral("/"), QStringLiteral("/"), true, startupVolumeTitle(), true);
    for (const QString& url : thisMac())
        addNode(thisComputer, url, url, true, KnownFolders::title(url));

    QTreeWidgetItem* drives = addSection(QStringLiteral("Laufwerke"));
    const QString iCloud = Paths::standardized(KnownFolders::iCloud());
    addNode(drives, iCloud, iCloud, true, KnownFolders::title(iCloud));
    for (const QString& volume : std::as_const(m_volumes))
        if (volume != u"/")
            addNode(drives, volume, volume, true, Paths::fileName(volume), true);

    QTreeWidgetItem* tags = addSection(QStringLiteral("Markierungen"));
    for (const FileTags::Tag& tag : FileTags::all()) {
        auto* row = new QTreeWidgetItem(tags, {tag.name});
        row->setIcon(0, TagDots::colorIcon(tag.color, 20, 10));
        row->setData(0, kValueRole, QVariant::fromValue(SidebarItem::tag(tag.name)));
    }

    QTreeWidgetItem* places = addSection(QStringLiteral("Orte"));
    auto* network = new QTreeWidgetItem(places, {QStringLiteral("Netzwerk")});
    network->setIcon(0, QIcon::fromTheme(QStringLiteral("network-workgroup")));
    network->setData(0, kValueRole, QVariant::fromValue(SidebarItem::network()));
    auto* trash = new QTreeWidgetItem(places, {QStringLiteral("Papierkorb")});
    trash->setIcon(0, QIcon::fromTheme(QStringLiteral("user-trash")));
    trash->setData(0, kValueRole,
                   QVariant::fromValue(SidebarItem::place(Paths::standardized(KnownFolders::trash()))));

    for (int i = 0; i < m_main->topLevelItemCount(); ++i)
        m_main->topLevelItem(i)->setExpanded(true);
    m_updating = false;
    syncExpansion();
}

void SidebarView::populate(QTreeWidgetItem* node)
{
    if (node->data(0, kPopulatedRole).toBool())
        return;
    const TreeKey key = keyOf(node);
    for (const TreeChild& child : m_tree.children(key.url))
        addNode(node, key.root, child.url, child.hasSubfolders, Paths::fileName(child.url));
    node->setData(0, kPopulatedRole, true);
}

void SidebarView::refreshListings()
{
    // Nodes whose listing changed are read again; open ones at once, closed ones when
    // they are opened.
    m_updating = true;
    QList<QTreeWidgetItem*> stale;
    for (int i = 0; i < m_main->topLevelItemCount(); ++i)
        forEachItem(m_main->topLevelItem(i), [&](QTreeWidgetItem* item) {
            if (!isNode(item) || !item->data(0, kPopulatedRole).toBool())
                return;
            QStringList shown;
            for (int c = 0; c < item->childCount(); ++c)
                shown.append(valueOf(item->child(c)->data(0, kValueRole))->url);
            QStringList listed;
            for (const TreeChild& child : m_tree.children(keyOf(item).url))
                listed.append(child.url);
            if (shown != listed)
                stale.append(item);
        });
    // Deepest first, so that no stale item is deleted before it is handled.
    for (auto it = stale.crbegin(); it != stale.crend(); ++it) {
        QTreeWidgetItem* item = *it;
        qDeleteAll(item->takeChildren());
        item->setData(0, kPopulatedRole, false);
    }
    m_updating = false;
    syncExpansion();
}

void SidebarView::syncExpansion()
{
    m_updating = true;
    for (int i = 0; i < m_main->topLevelItemCount(); ++i)
        forEachItem(m_main->topLevelItem(i), [&](QTreeWidgetItem* item) {
            if (!isNode(item))
                return;
            const bool open = m_tree.isExpanded(keyOf(item));
            if (open)
                populate(item); // its children are visited next
            if (item->isExpanded() != open)
                item->setExpanded(open);
        });
    m_updating = false;
    showSelection();
}

void SidebarView::updateIcons()
{
    for (QTreeWidgetItemIterator it(m_main); *it; ++it)
        if (isNode(*it))
            (*it)->setIcon(0, nodeIcon(keyOf(*it).url, (*it)->data(0, kVolumeRole).toBool()));
}

void SidebarView::handleExpanded(QTreeWidgetItem* item, bool open)
{
    if (m_updating || !isNode(item))
        return;
    if (open)
        populate(item);
    m_tree.setExpanded(keyOf(item), open);
}

void SidebarView::setSelection(const std::optional<SidebarItem>& item)
{
    m_selection = item;
    showSelection();
}

void SidebarView::setVolumes(const QStringList& volumes)
{
    m_volumes = volumes;
    rebuildMain();
}

void SidebarView::showSelection()
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_quick->clearSelection();
    m_main->clearSelection();
    if (m_selection) {
        bool found = false;
        for (int i = 0; i < m_quick->count() && !found; ++i)
            if (valueOf(m_quick->item(i)->data(kValueRole)) == m_selection) {
                m_quick->setCurrentItem(m_quick->item(i));
                found = true;
            }
        for (QTreeWidgetItemIterator it(m_main); *it && !found; ++it)
            if (valueOf((*it)->data(0, kValueRole)) == m_selection) {
                m_main->setCurrentItem(*it);
                m_main->scrollToItem(*it);
                found = true;
            }
    }
    m_updating = wasUpdating;
}

void SidebarView::handleQuickPicked()
{
    const QList<QListWidgetItem*> picked = m_quick->selectedItems();
    if (!m_updating && !picked.isEmpty())
        handlePicked(valueOf(picked.first()->data(kValueRole)), m_main);
}

void SidebarView::handleMainPicked()
{
    const QList<QTreeWidgetItem*> picked = m_main->selectedItems();
    if (!m_updating && !picked.isEmpty())
        handlePicked(valueOf(picked.first()->data(0, kValueRole)), m_quick);
}

void SidebarView::handlePicked(const std::optional<SidebarItem>& item, QAbstractItemView* other)
{
    m_selection = item;
    // Only one row of both lists is selected at a time.
    m_updating = true;
    other->clearSelection();
    m_updating = false;
    Q_EMIT selectionChosen(m_selection);
}

bool SidebarView::choose(const SidebarItem& item)
{
    for (int i = 0; i < m_quick->count(); ++i)
        if (valueOf(m_quick->item(i)->data(kValueRole)) == item) {
            m_quick->setCurrentItem(m_quick->item(i));
            return true;
        }
    for (QTreeWidgetItemIterator it(m_main); *it; ++it)
        if (valueOf((*it)->data(0, kValueRole)) == item) {
            m_main->setCurrentItem(*it);
            return true;
        }
    return false;
}

QList<SidebarItem> SidebarView::rows() const
{
    QList<SidebarItem> values;
    for (int i = 0; i < m_quick->count(); ++i)
        if (const auto value = valueOf(m_quick->item(i)->data(kValueRole)))
            values.append(*value);
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        if (const auto value = valueOf(item->data(0, kValueRole)))
            values.append(*value);
        if (item->isExpanded())
            for (int c = 0; c < item->childCount(); ++c)
                visit(item->child(c));
    };
    for (int i = 0; i < m_main->topLevelItemCount(); ++i)
        visit(m_main->topLevelItem(i));
    return values;
}
