#pragma once

#include <QStyledItemDelegate>

#include <functional>

class FolderSizes;
class QAbstractItemView;
struct FileItem;

// Draws the size column of the details table: the text of SizeCell in the dimmed
// secondary colour, aligned to the trailing edge and elided to the column's width.
// It watches the folder-size cache and redraws the size cells of the folders in view
// when sizes arrive or folders start or stop being computed. The table says which
// entry a row shows through itemAt (null for none).
class SizeCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SizeCellDelegate)

public:
    using ItemAt = std::function<const FileItem*(const QModelIndex&)>;

    SizeCellDelegate(ItemAt itemAt, QAbstractItemView* view);
    SizeCellDelegate(ItemAt itemAt, QAbstractItemView* view, const FolderSizes& sizes);

    // The text the cell of this index shows.
    QString text(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text colour of a size: dimmed, or the highlighted text of a selected row.
    static QColor textColor(const QStyleOptionViewItem& option);

private:
    // Paints again the size cells of the folders in view, whose sizes may have changed.
    void redrawFolderSizes(QAbstractItemView& view) const;

    ItemAt m_itemAt;
    const FolderSizes& m_sizes;
};
