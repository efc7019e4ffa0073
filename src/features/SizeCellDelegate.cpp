#include "features/SizeCellDelegate.h"

#include "core/FileItem.h"
#include "core/FolderSizes.h"
#include "features/SizeCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QRegion>

namespace {

constexpr int kTrailingGap = 8;

} // namespace

SizeCellDelegate::SizeCellDelegate(ItemAt itemAt, QAbstractItemView* view)
    : SizeCellDelegate(std::move(itemAt), view, FolderSizes::shared())
{
}

SizeCellDelegate::SizeCellDelegate(ItemAt itemAt, QAbstractItemView* view, const FolderSizes& sizes)
    : QStyledItemDelegate(view)
    , m_itemAt(std::move(itemAt))
    , m_sizes(sizes)
{
    // A size or a "…" can change in any folder's row. Sizes arrive for the folders of
    // every pane, one after another: only the size cells of the folders in view are
    // painted again, not every row for each (a big folder of files was painted twice
    // when its parent's sizes came in just after it opened; a home of eight folders
    // repainted all its rows eight times right after the start).
    QPointer<QAbstractItemView> target(view);
    const auto redraw = [this, target] {
        if (target)
            redrawFolderSizes(*target);
    };
    connect(&sizes, &FolderSizes::sizesChanged, this, redraw);
    connect(&sizes, &FolderSizes::pendingChanged, this, redraw);
}

void SizeCellDelegate::redrawFolderSizes(QAbstractItemView& view) const
{
    if (!m_itemAt)
        return;
    // The column this delegate draws; none when it draws for the whole view.
    int column = -1;
    if (const QAbstractItemModel* model = view.model()) {
        for (int c = 0; c < model->columnCount() && column < 0; ++c) {
            if (view.itemDelegateForColumn(c) == this)
                column = c;
        }
    }
    const int bottom = view.viewport()->height();
    QRegion dirty;
    for (QModelIndex index = view.indexAt(QPoint(1, 1)); index.isValid() && view.visualRect(index).top() < bottom;
         index = index.siblingAtRow(index.row() + 1)) {
        const FileItem* item = m_itemAt(index);
        if (!item || !item->isFolder)
            continue;
        if (column < 0) {
            view.viewport()->update();
            return;
        }
        dirty += view.visualRect(index.siblingAtColumn(column));
    }
    if (!dirty.isEmpty())
        view.viewport()->update(dirty);
}

QString SizeCellDelegate::text(const QModelIndex& index) const
{
    const FileItem* item = m_itemAt ? m_itemAt(index) : nullptr;
    return item ? SizeCell(*item, m_sizes).text() : QString();
}

QColor SizeCellDelegate::textColor(const QStyleOptionViewItem& option)
{
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    return option.palette.color(QPalette::PlaceholderText);
}

void SizeCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus as the style draws them, without a text.
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QString shown = text(index);
    if (shown.isEmpty())
        return;
    // Right-aligned figures keep a gap to the edge, where a scroll bar may stand.
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(0, 0, -kTrailingGap, 0);
    const Qt::Alignment alignment =
        QStyle::visualAlignment(cell.direction, Qt::AlignRight | Qt::AlignVCenter);
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(textColor(cell));
    painter->drawText(area, int(alignment), cell.fontMetrics.elidedText(shown, Qt::ElideLeft, area.width()));
    painter->restore();
}

QSize SizeCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Wide enough for the longest size text ("999,99 GB") so the column does not jump.
    const int wanted = option.fontMetrics.horizontalAdvance(QStringLiteral("999,99 GB")) + 12;
    size.setWidth(std::max(size.width(), wanted));
    return size;
}
