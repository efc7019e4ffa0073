/*
 * Fills a window's left column with two lists, the pins above and a tree of sections below, and
 * keeps one selection across them. A change of volumes, devices or the iCloud folder ends in
 * rebuildSections(), which hands the model a fresh list of sections. A user's pick runs from a
 * list's selection signal through a handler to handlePicked(), which stores and reports it; a
 * selection set from outside goes through showSelection() and is not reported. The flag m_updating
 * tells the two apart, so code that moves a highlight silently must set it first.
 */
#include "places/SidebarView.h"

#include "core/BrowserModel.h"
#include "core/FileTags.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "features/TagDots.h"
#include "places/FolderTree.h"
#include "places/FolderTreeModel.h"
#include "places/ICloudDrive.h"
#include "places/QuickAccessList.h"
#include "places/SidebarTreeView.h"
#include "places/SymbolTint.h"
#include "platform/Paths.h"
#include "platform/VolumeName.h"

#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace {

// The height that QuickAccessList::heightFor() returns covers this header too, so a change here
// needs the matching change there.
constexpr int kHeaderHeight = 30;

using Row = FolderTreeModel::Row;
using Section = FolderTreeModel::Section;

Row plainRow(const QString& title, const QIcon& icon, const SidebarItem& value)
{
    Row row;
    row.kind = FolderTreeModel::RowKind::item;
    row.title = title;
    row.icon = icon;
    row.value = value;
    return row;
}

} // namespace

SidebarView::SidebarView(BrowserModel& model, FolderTree& tree, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_tree(tree)
    , m_iCloud(new ICloudDrive(this))
{
    // The views come first, since the connections need the lists, the row model and the selection
    // model. The first rebuildSections() therefore runs before any handler is attached and reports
    // nothing.
    setupViews();
    setupModel();
}

// Only a pointer is kept, so the pane must stay alive until another one is set. The lists are told
// as well, because menus and drops are handled in them.
void SidebarView::setPane(BrowserModel& model)
{
    m_model = &model;
    m_quick->setPane(model);
    m_main->setPane(model);
}

QString SidebarView::startupVolumeTitle()
{
    return VolumeName::of(QStringLiteral("/"), std::nullopt);
}

QStringList SidebarView::thisMac()
{
    return {Paths::standardized(KnownFolders::home()), Paths::standardized(KnownFolders::documents())};
}

// The iCloud folder is in this list whether or not it exists, unlike its row, which
// rebuildSections() adds only while it does.
QStringList SidebarView::roots(const QStringList& volumes)
{
    return thisMac() + QStringList{ICloudDrive::folder()} + volumes;
}

// "My IPHONE" gives "iphone"; "EOS" and an empty name give "camera".
QString SidebarView::deviceSymbol(const QString& name)
{
    return name.contains(u"iphone", Qt::CaseInsensitive) ? QStringLiteral("iphone") : QStringLiteral("camera");
}

// ---- Views ----------------------------------------------------------------------------

void SidebarView::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The pins with their header: 30 points per pin and 46 besides, never scrolling.
    m_quickAccess = new QWidget(this);
    auto* quickLayout = new QVBoxLayout(m_quickAccess);
    quickLayout->setContentsMargins(0, 0, 0, 0);
    quickLayout->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("Schnellzugriff"), m_quickAccess);
    header->setContentsMargins(10, 8, 10, 2);
    header->setFixedHeight(kHeaderHeight);
    QFont font = header->font();
    font.setWeight(QFont::DemiBold);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    header->setFont(font);
    header->setForegroundRole(QPalette::PlaceholderText);
    quickLayout->addWidget(header);
    m_quick = new QuickAccessList(*m_model, m_quickAccess);
    quickLayout->addWidget(m_quick, 1);
    layout->addWidget(m_quickAccess);

    auto* dividerRow = new QWidget(this);
    auto* dividerLayout = new QHBoxLayout(dividerRow);
    dividerLayout->setContentsMargins(10, 0, 10, 0);
    auto* divider = new QFrame(dividerRow);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(1);
    dividerLayout->addWidget(divider);
    layout->addWidget(dividerRow);

    // The model comes before the view, which takes it by reference, and both must exist before
    // rebuildSections() is called below.
    m_rows = new FolderTreeModel(m_tree, this);
    m_main = new SidebarTreeView(*m_model, *m_rows, this);
    layout->addWidget(m_main, 1);

    // The column's background, as a sidebar has it.
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(m_quick), static_cast<QAbstractItemView*>(m_main)}) {
        // Item views fill their background with the Base colour, so Base is given the window's
        // colour.
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        list->setPalette(palette);
    }

    updateQuickHeight();
    rebuildSections();
}

void SidebarView::setupModel()
{
    // A new set of pins can change the height needed and can gain or lose the selected value, so
    // both are worked out again.
    connect(m_quick, &QuickAccessList::rebuilt, this, [this] {
        updateQuickHeight();
        showSelection();
    });
    connect(m_quick, &QListWidget::itemSelectionChanged, this, &SidebarView::handleQuickPicked);
    // A view gets a new selection model whenever setModel() is called, so this connection lasts
    // only as long as m_main keeps its model.
    connect(m_main->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SidebarView::handleMainPicked);
    // While the tree's rows change by themselves, a selection that moves with them
    // (its row went, or was built anew) is no pick of the user's; afterwards the
    // window's selection is shown again, perhaps on a row that arrived just now.
    connect(m_rows, &FolderTreeModel::rebuildingChanged, this, [this](bool rebuilding) {
        // This must come before showSelection(), which puts back the value it finds: if the flag
        // were still true then, it would stay true and later clicks would be ignored.
        m_updating = rebuilding;
        if (!rebuilding)
            showSelection();
    });
    // The iCloud Drive row comes and goes with its folder.
    connect(&m_tree, &FolderTree::versionChanged, this, &SidebarView::updateICloud);
    connect(m_iCloud, &ICloudDrive::answered, this, [this] {
        if (m_iCloud->there() != m_iCloudShown)
            rebuildSections();
    });
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateICloud();
}

// An answer already known after look() is used at once, a later one comes in through the answered
// signal. rebuildSections() brings m_iCloudShown up to date, so one change does not rebuild twice.
void SidebarView::updateICloud()
{
    m_iCloud->look();
    if (m_iCloud->there() != m_iCloudShown)
        rebuildSections();
}

// The fixed height leaves the rest of the column to the main list and has to be set again when the
// number of pins changes.
void SidebarView::updateQuickHeight()
{
    m_quickAccess->setFixedHeight(QuickAccessList::heightFor(m_quick->count()));
}

// Works from the stored volumes and devices, so callers update those members first. The order of
// appending is the order shown. "Geräte" and "Laufwerke" are left out when they have no rows,
// while "Markierungen" is added even without tags.
void SidebarView::rebuildSections()
{
    QList<Section> sections;
    if (!m_devices.isEmpty()) {
        Section devices{QStringLiteral("Geräte"), {}};
        for (const Device& device : std::as_const(m_devices))
            devices.rows.append(plainRow(device.name.isEmpty() ? QStringLiteral("Gerät") : device.name,
                                         SymbolTint::icon(deviceSymbol(device.name)),
                                         SidebarItem::device(device.id)));
        sections.append(devices);
    }

    Section computer{QStringLiteral("Dieser Computer"), {}};
    computer.rows.append(Row::node(QStringLiteral("/"), QStringLiteral("/"), true, true));
    for (const QString& url : thisMac())
        computer.rows.append(Row::node(url, url, true));
    sections.append(computer);

    // On this system iCloud Drive is a folder like any other: listed while it exists.
    Section drives{QStringLiteral("Laufwerke"), {}};
    // Remembers the state these rows are built with; later answers are compared with it to decide
    // on a rebuild.
    m_iCloudShown = m_iCloud->there();
    if (m_iCloudShown)
        drives.rows.append(Row::node(ICloudDrive::folder(), ICloudDrive::folder(), true));
    // The startup volume already stands under "Dieser Computer". With the volumes "/" and
    // "/Volumes/A" and no iCloud folder, this section gets one row.
    for (const QString& volume : std::as_const(m_volumes))
        if (volume != u"/")
            drives.rows.append(Row::node(volume, volume, true, true));
    if (!drives.rows.isEmpty())
        sections.append(drives);

    Section tags{QStringLiteral("Markierungen"), {}};
    for (const FileTags::Tag& tag : FileTags::all())
        tags.rows.append(plainRow(tag.name, TagDots::colorIcon(tag.color, 18, 10), SidebarItem::tag(tag.name)));
    sections.append(tags);

    Section places{QStringLiteral("Orte"), {}};
    places.rows.append(plainRow(QStringLiteral("Netzwerk"), SymbolTint::icon(QStringLiteral("network")),
                                SidebarItem::network()));
    // A plain row and not a tree node, so the permission to take drops is set by hand below.
    Row trash = plainRow(QStringLiteral("Papierkorb"), SymbolTint::icon(QStringLiteral("trash")),
                         SidebarItem::place(Paths::standardized(KnownFolders::trash())));
    trash.acceptsDrops = true;
    places.rows.append(trash);
    sections.append(places);

    m_rows->setSections(sections);
}

// Order counts: the same volumes in another order are a change and rebuild the rows.
void SidebarView::setVolumes(const QStringList& volumes)
{
    if (volumes == m_volumes)
        return;
    m_volumes = volumes;
    rebuildSections();
}

void SidebarView::setDevices(const QList<Device>& devices)
{
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // second list as the first one has, and would run past the end of a shorter one.
    const bool same = devices.size() == m_devices.size()
        && std::equal(devices.cbegin(), devices.cend(), m_devices.cbegin(),
                      [](const Device& a, const Device& b) { return a.id == b.id && a.name == b.name; });
    if (same)
        return;
    m_devices = devices;
    rebuildSections();
}

// ---- Selection ------------------------------------------------------------------------

void SidebarView::setSelection(const std::optional<SidebarItem>& item)
{
    m_selection = item;
    showSelection();
}

// Looks for m_selection among the pins first, then in the tree, so a folder that is both pinned
// and listed is highlighted as a pin. The list without the match is cleared, and both are cleared
// when nothing matches; m_selection itself stays, so its row can be highlighted once it appears.
void SidebarView::showSelection()
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    bool found = false;
    if (m_selection) {
        for (int i = 0; i < m_quick->count() && !found; ++i)
            if (m_quick->item(i)->data(Qt::UserRole).value<SidebarItem>() == *m_selection) {
                m_main->clearSelection();
                m_quick->setCurrentItem(m_quick->item(i));
                found = true;
            }
        if (!found) {
            const QModelIndex index = m_rows->indexOf(*m_selection);
            if (index.isValid()) {
                m_quick->clearSelection();
                m_main->setCurrentIndex(index);
                m_main->scrollTo(index);
                found = true;
            }
        }
    }
    if (!found) {
        m_quick->clearSelection();
        m_main->clearSelection();
    }
    // The old value is put back instead of false, so that a call made during a rebuild of the tree
    // does not end that guard early.
    m_updating = wasUpdating;
}

void SidebarView::handleQuickPicked()
{
    if (m_updating)
        return;
    // Clearing a selection fires the same signal with nothing selected; that is no pick and must
    // not overwrite m_selection.
    const QList<QListWidgetItem*> picked = m_quick->selectedItems();
    if (picked.isEmpty())
        return;
    // Only one row of both lists is selected at a time.
    m_updating = true;
    m_main->clearSelection();
    m_updating = false;
    handlePicked(picked.first()->data(Qt::UserRole).value<SidebarItem>());
}

void SidebarView::handleMainPicked()
{
    if (m_updating)
        return;
    const QModelIndexList picked = m_main->selectionModel()->selectedIndexes();
    if (picked.isEmpty())
        return;
    // A row without a value is no destination: the pins' highlight and m_selection stay as they
    // were.
    const std::optional<SidebarItem> value = m_rows->valueOf(picked.first());
    if (!value)
        return;
    m_updating = true;
    m_quick->clearSelection();
    m_updating = false;
    handlePicked(value);
}

void SidebarView::handlePicked(const std::optional<SidebarItem>& item)
{
    // Stored before the signal goes out, so a receiver that asks for selection() gets the new
    // value.
    m_selection = item;
    Q_EMIT selectionChosen(m_selection);
}

// Leaves m_updating alone on purpose: the change of selection runs through the same handlers as a
// click, which clear the other list and report the value. Pins are tried before the tree, as in
// showSelection().
bool SidebarView::choose(const SidebarItem& item)
{
    for (int i = 0; i < m_quick->count(); ++i)
        if (m_quick->item(i)->data(Qt::UserRole).value<SidebarItem>() == item) {
            m_quick->setCurrentItem(m_quick->item(i));
            return true;
        }
    const QModelIndex index = m_rows->indexOf(item);
    if (!index.isValid())
        return false;
    m_main->setCurrentIndex(index);
    return true;
}

QList<SidebarItem> SidebarView::rows() const
{
    QList<SidebarItem> values;
    for (int i = 0; i < m_quick->count(); ++i)
        values.append(m_quick->item(i)->data(Qt::UserRole).value<SidebarItem>());
    // Walks depth first, a parent before its children. It goes only into expanded nodes, so an
    // open folder inside a closed one is not visited. Rows without a value add nothing, yet their
    // children are still visited. The std::function is there because the lambda has to call
    // itself.
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_rows->rowCount(parent); ++r) {
            const QModelIndex index = m_rows->index(r, 0, parent);
            if (const std::optional<SidebarItem> value = m_rows->valueOf(index))
                values.append(*value);
            if (m_main->isExpanded(index))
                visit(index);
        }
    };
    visit({});
    return values;
}

// The same walk as in rows(), but over the main list alone, and it takes a title from every row
// visited, with or without a value.
QStringList SidebarView::titles() const
{
    QStringList shown;
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_rows->rowCount(parent); ++r) {
            const QModelIndex index = m_rows->index(r, 0, parent);
            shown.append(index.data().toString());
            if (m_main->isExpanded(index))
                visit(index);
        }
    };
    visit({});
    return shown;
}
