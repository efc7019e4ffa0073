#pragma once

#include <QStyledItemDelegate>

class AssetGrid;

// One cell of the Photos screen's grid: a square with a grey placeholder, the
// asset's picture filling it, a video's length in the bottom-right corner, the
// selection mark in the top-right corner and, when selected, a border in the accent
// colour. The picture comes from the grid's rows (AssetGrid), which ask the library
// only for the cells drawn.
class AssetThumb final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssetThumb)

public:
    explicit AssetThumb(AssetGrid& grid, QObject* parent = nullptr);

    // The edge of the square drawn in each cell.
    void setCellEdge(int edge) { m_cellEdge = edge; }
    int cellEdge() const { return m_cellEdge; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A video's length as "m:ss" (seconds rounded, halves away from zero); no hours.
    static QString duration(double seconds);

private:
    AssetGrid& m_grid;
    int m_cellEdge = 120;
};
