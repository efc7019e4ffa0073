/*
 * Shows the rows of a FolderTreeModel as the sidebar's tree, with a delegate that gives sections,
 * folders and volumes their own height and look. Which folders are open is kept in the FolderTree:
 * syncExpansion carries it to the view, handleExpanded carries the user's clicks back, and
 * m_syncing keeps the two from answering each other. Drops are checked by acceptsDrop on every
 * move and again on release, then go to the pane model, by way of trashDropped for the Trash row.
 * The menu's commands also work on the pane model, apart from pinning, copying the path and
 * ejecting.
 */
#include "places/SidebarTreeView.h"

#include "core/BrowserModel.h"
#include "core/PaneDrops.h"
#include "core/Pins.h"
#include "places/FolderTreeModel.h"
#include "places/VolumeInfo.h"
#include "platform/Clipboard.h"
#include "platform/GioMounts.h"
#include "platform/MenuText.h"
#include "platform/Paths.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

using RowKind = FolderTreeModel::RowKind;

constexpr int kIconSize = 18;
constexpr int kRowHeight = 26;
constexpr int kSectionHeight = 30;
// Holds the name, the bar and the caption that paintVolume stacks; its margins of 2 above and
// below leave 40 to draw in.
constexpr int kVolumeHeight = 44;

// Asks through the role, so the delegate needs only the index and not the model object.
RowKind kindOf(const QModelIndex& index)
{
    return RowKind(index.data(FolderTreeModel::KindRole).toInt());
}

// Draws section headers, the drop highlight, the loading row and the volume rows with
// their fill level; everything else as the style draws list rows.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        switch (kindOf(index)) {
        case RowKind::section: return {base.width(), kSectionHeight};
        case RowKind::node:
            // A volume counts as one only when its total size is known and above 0. paint makes
            // the same test; if the two differed, a volume would be squeezed into a 26-pixel row
            // or a plain folder would get a tall one.
            if (index.data(FolderTreeModel::VolumeTotalRole).toLongLong() > 0)
                return {base.width(), kVolumeHeight};
            return {base.width(), kRowHeight};
        case RowKind::item:
        case RowKind::loading: return {base.width(), kRowHeight};
        }
        return base;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RowKind kind = kindOf(index);
        // Sections return before the drop highlight, so they never light up.
        if (kind == RowKind::section) {
            paintSection(painter, option, index);
            return;
        }
        // Painted before the row itself, so that icon and text come out on top of the tint.
        if (index.data(FolderTreeModel::DropTargetRole).toBool()) {
            QColor accent = option.palette.color(QPalette::Highlight);
            accent.setAlphaF(0.3f);
            QPainterPath path;
            path.addRoundedRect(QRectF(option.rect).adjusted(1, 0, -1, 0), 4, 4);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(path, accent);
            painter->restore();
        }
        if (kind == RowKind::loading) {
            // The option is const and shared with the caller, so the italic font and the dimmed
            // colour go into a copy.
            QStyleOptionViewItem dim = option;
            dim.font.setItalic(true);
            dim.palette.setColor(QPalette::Text, option.palette.color(QPalette::PlaceholderText));
            QStyledItemDelegate::paint(painter, dim, index);
            return;
        }
        const qint64 total = index.data(FolderTreeModel::VolumeTotalRole).toLongLong();
        if (kind == RowKind::node && total > 0) {
            paintVolume(painter, option, index, total);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    static void paintSection(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        painter->save();
        QFont font = option.font;
        font.setWeight(QFont::DemiBold);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        // The 8 pixels taken from the top push the title towards the rows it heads: in a row of 30
        // the text is centred at 19 instead of 15.
        const QRect text = option.rect.adjusted(10, 8, -6, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->restore();
    }

    // Needs a total above 0, which paint has checked, since the fill level is divided by it.
    void paintVolume(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     qint64 total) const
    {
        // The background and the selection as for any row, then icon, name, bar and
        // caption stacked beside the icon.
        QStyleOptionViewItem plain = option;
        // initStyleOption fills in text and icon from the index, so they are cleared after it, not
        // before. The style then draws only the background and the selection, and the name isn't
        // painted twice.
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

        const qint64 free = index.data(FolderTreeModel::VolumeFreeRole).toLongLong();
        const bool selected = option.state & QStyle::State_Selected;
        const QRect area = option.rect.adjusted(4, 2, -8, -2);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // Centred in height: with an area of 40 the icon of 18 starts 11 below its top.
        const QRect iconRect(area.left(), area.top() + (area.height() - kIconSize) / 2, kIconSize, kIconSize);
        icon.paint(painter, iconRect);

        // QRect::right() is the last pixel inside the icon, so adding 7 leaves a gap of 6 between
        // icon and text.
        const int left = iconRect.right() + 7;
        const QRect column(left, area.top(), area.right() - left, area.height());
        painter->save();
        const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // A selected row uses one text colour throughout, because the placeholder colour is meant
        // for the normal background and not for the highlight.
        const QColor secondary = selected ? text : option.palette.color(QPalette::PlaceholderText);
        QFontMetrics metrics(option.font);
        painter->setFont(option.font);
        painter->setPen(text);
        const QRect nameRect(column.left(), column.top(), column.width(), metrics.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));

        // The bar: used space, never below none; red above 90 %.
        const QRectF bar(column.left(), nameRect.bottom() + 3, column.width(), 4);
        painter->setRenderHint(QPainter::Antialiasing);
        QColor track = option.palette.color(QPalette::Mid);
        track.setAlphaF(0.35f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(track);
        painter->drawRoundedRect(bar, 2, 2);
        // Converted to double before dividing, since whole numbers would give 0 for any volume
        // that is not full. A share of 0.75 fills three quarters of the bar; above 1 the width is
        // capped at the track below.
        const double share = double(VolumeInfo::used(total, free)) / double(total);
        if (share > 0) {
            const QColor fill = VolumeInfo::isCritical(total, free) ? QColor(215, 58, 48)
                                                                    : option.palette.color(QPalette::Highlight);
            // The normal fill is the highlight colour, which is also the palette's selection
            // background, so a selected row takes the text colour instead. That applies to the
            // critical red as well.
            painter->setBrush(selected ? text : fill);
            painter->drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * std::min(share, 1.0), bar.height()),
                                     2, 2);
        }

        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.8);
        painter->setFont(small);
        painter->setPen(secondary);
        const QFontMetrics smallMetrics(small);
        // Follows from the heights above it: with a font 17 pixels high the name takes 0 to 16
        // below the area's top, the bar 19 to 23, and the caption starts at 25.
        const QRect caption(column.left(), int(bar.bottom()) + 2, column.width(), smallMetrics.height());
        painter->drawText(caption, Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(VolumeInfo::caption(total, free), Qt::ElideRight, caption.width()));
        painter->restore();
    }
};

// True for any URL, web addresses included; trashDropped picks out the local files later.
bool carriesFiles(const QMimeData* data)
{
    return data->hasUrls();
}

} // namespace

// The view doesn't own the rows or the pane model. It keeps using the rows by reference, so they
// must outlive it.
SidebarTreeView::SidebarTreeView(BrowserModel& model, FolderTreeModel& rows, QWidget* parent)
    : QTreeView(parent)
    , m_model(&model)
    , m_rows(rows)
{
    setupViews();
    setupModel();
}

void SidebarTreeView::setupViews()
{
    setModel(&m_rows);
    // A view doesn't take ownership of its delegate, so the delegate is made a child of the view
    // to be deleted with it.
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setIndentation(14);
    // Sections stand flush left; folder rows show their disclosure control.
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(false);
    // Rows are 26, 30 or 44 pixels high; with uniform heights the view would take one row's height
    // for all of them.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    // The delegate marks the target through DropTargetRole, so the view's own indicator would be a
    // second mark.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    viewport()->setAcceptDrops(true);
}

void SidebarTreeView::setupModel()
{
    // The model follows the tree first (its connection is older), then the view.
    connect(&m_rows.tree(), &FolderTree::expandedChanged, this, &SidebarTreeView::syncExpansion);
    // After a reset the view has forgotten which rows were open, and inserted rows start closed,
    // so both need the state from the tree again.
    connect(&m_rows, &QAbstractItemModel::modelReset, this, &SidebarTreeView::syncExpansion);
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, &SidebarTreeView::syncExpansion);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { handleExpanded(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { handleExpanded(index, false); });
}

// Brings the view to the state the tree holds. setExpanded makes the view send expanded or
// collapsed, which would reach handleExpanded and be written back as if the user had clicked;
// m_syncing blocks that, and it also stops a nested run when opening a row inserts further rows.
void SidebarTreeView::syncExpansion()
{
    if (m_syncing)
        return;
    m_syncing = true;
    for (const QModelIndex& index : m_rows.allRows()) {
        const RowKind kind = m_rows.kindOf(index);
        // Sections are open unless they have a key, in which case the tree decides. Rows with
        // neither, such as a loading row, are passed over.
        bool open = kind == RowKind::section;
        if (const std::optional<TreeKey> key = m_rows.keyOf(index))
            open = m_rows.tree().isExpanded(*key);
        else if (kind != RowKind::section)
            continue;
        // Only rows that differ are touched, which avoids needless signals and layout work.
        if (isExpanded(index) != open)
            setExpanded(index, open);
    }
    m_syncing = false;
}

// Takes a change made in the view to the tree. When the tree reports it back through
// expandedChanged, syncExpansion finds the row already in that state and leaves it.
void SidebarTreeView::handleExpanded(const QModelIndex& index, bool open)
{
    if (m_syncing)
        return;
    if (m_rows.kindOf(index) == RowKind::section) {
        // The view has already closed the section by now; the sync opens it again, with m_syncing
        // set so that this doesn't end up here once more.
        if (!open)
            syncExpansion(); // sections stay open
        return;
    }
    if (const std::optional<TreeKey> key = m_rows.keyOf(index))
        m_rows.tree().setExpanded(*key, open);
}

// ---- Drops ----------------------------------------------------------------------------

bool SidebarTreeView::isTrashRow(const QModelIndex& index) const
{
    // Decided by the kind of the row's value, not by its path or title; a row without a value is
    // not the Trash.
    const std::optional<SidebarItem> value = m_rows.valueOf(index);
    return value && value->kind == SidebarItem::Kind::place;
}

// The one test for both moving and dropping, so a row that lights up also takes the drop. Empty
// space gives an invalid index and is refused. The Trash wants URLs, while folders take whatever
// content the pane can handle.
bool SidebarTreeView::acceptsDrop(const QModelIndex& index, const QDropEvent* event) const
{
    if (!index.isValid() || !(m_rows.flags(index) & Qt::ItemIsDropEnabled))
        return false;
    if (isTrashRow(index))
        return carriesFiles(event->mimeData());
    return PaneDrops::offersDropContent(event->mimeData());
}

// Looks at the content alone, because the pointer may enter over a row that takes nothing and move
// on to one that does. Ignoring the event here would keep the move events from arriving.
void SidebarTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (PaneDrops::offersDropContent(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!acceptsDrop(index, event)) {
        // Also clears the mark of the row the pointer has just left.
        m_rows.setDropTarget({});
        event->ignore();
        return;
    }
    // Folder rows light up; the Trash place takes files without a mark.
    m_rows.setDropTarget(isTrashRow(index) ? QModelIndex() : index);
    if (isTrashRow(index)) {
        // The same action trashDropped sets, so the cursor shows during the drag what the drop
        // will report.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void SidebarTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_rows.setDropTarget({});
    QTreeView::dragLeaveEvent(event);
}

void SidebarTreeView::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the mark has to be cleared here, before any of the
    // returns.
    m_rows.setDropTarget({});
    const QModelIndex index = indexAt(event->position().toPoint());
    // Checked again for the release point, where the row can be another than at the last move.
    if (!acceptsDrop(index, event)) {
        event->ignore();
        return;
    }
    if (isTrashRow(index)) {
        trashDropped(event);
        return;
    }
    const QString folder = index.data(FolderTreeModel::UrlRole).toString();
    // Accepted only if the pane took the content, so that the drag's source doesn't count a
    // refused drop as done.
    if (m_model->handleDrop(event->mimeData(), folder, event->modifiers()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarTreeView::trashDropped(QDropEvent* event)
{
    // A copy, as far as the drag source knows: no source deletes an original because
    // the Trash took it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(Paths::fromFileUrl(url));
    // Each on its own: a failure is the pane's message and stops none of the others.
    // Items already in a Trash are left where they are by the pane model.
    for (const QString& file : std::as_const(files))
        m_model->trash({file});
}

// ---- The row's menu -----------------------------------------------------------------------

// Only the left button picks a row (and so opens it); the right one brings up the
// row's menu, which has its own "Öffnen", and leaves the pane where it is.
void SidebarTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void SidebarTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class got no press for these buttons, so it doesn't get their release either.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void SidebarTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // Empty space, sections and other rows that are not folders give no menu.
    QMenu* menu = menuFor(indexAt(event->pos()), this);
    if (!menu)
        return;
    // popup() returns at once while the menu is still open, so the menu can't be deleted here and
    // does it itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* SidebarTreeView::menuFor(const QModelIndex& index, QWidget* parent)
{
    if (m_rows.kindOf(index) != RowKind::node)
        return nullptr;
    const QString url = index.data(FolderTreeModel::UrlRole).toString();
    const bool isVolume = index.data(FolderTreeModel::VolumeRole).toBool();
    // The actions keep the pane that was active when the menu was built, even if m_model changes
    // while it is open. The pane is also their context object, so its end disconnects them. The
    // path is copied for the same reason: the row may be gone by the time of the click.
    BrowserModel* model = m_model;
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Öffnen"), model, [model, url] { model->navigate(url, true); });
    menu->addSeparator();
    QAction* paste = menu->addAction(QStringLiteral("Einfügen"), model, [model, url] { model->paste(url); });
    // Asked once, while the menu is built; a clipboard that changes with the menu open doesn't
    // alter the entry.
    paste->setEnabled(model->canPaste());
    menu->addAction(QStringLiteral("Neuer Ordner hier"), model, [model, url] {
        model->navigate(url, true);
        // Only where the pane arrived: a folder that vanished gets nothing, and the
        // pane has said so.
        if (Paths::standardized(model->current()) == Paths::standardized(url) && model->mode() == PaneMode::files)
            model->newFolder();
    });
    menu->addSeparator();
    if (!isVolume)
        menu->addAction(MenuText::literal(QStringLiteral("Symbol & Farbe ändern …")), model,
                        [model, url] { model->setStyleTarget(url); });
    // Pins::shared() is the context here instead of the pane, because pinning doesn't involve the
    // pane and needn't end with it.
    menu->addAction(Pins::shared().contains(url) ? QStringLiteral("Vom Schnellzugriff lösen")
                                                 : QStringLiteral("An Schnellzugriff anheften"),
                    &Pins::shared(), [url] { Pins::shared().toggle(url); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Eigenschaften"), model, [model, url] { model->setPropertiesTarget(QStringList{url}); });
    menu->addAction(QStringLiteral("Pfad kopieren"), model, [url] { Clipboard::shared().writeText(url); });
    menu->addAction(QStringLiteral("In neuem Tab zeigen"), model, [model, url] { model->reveal({url}); });
    // The volume test comes first, so canEject is asked only for rows that are volumes, and the
    // separator appears only together with its entry.
    if (isVolume && GioMounts::canEject(url)) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Auswerfen"), model, [url] { GioMounts::eject(url); });
    }
    return menu;
}
