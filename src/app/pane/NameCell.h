#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Draws the name column of the details table: the entry's icon, its name (dimmed for
// hidden entries), its tag dots, and below the name the entry's folder while the
// pane searches or shows a tag. A folder's cell is tinted while a drag would drop
// into it.
class NameCell final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NameCell)

public:
    // `dropRow` tells the row whose folder a drag hovers over, or -1.
    explicit NameCell(std::function<int()> dropRow, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The part of the cell a press drags the entry from: its icon and its name, from
    // the icon's left edge to the name's end. The rest of the cell is blank.
    QRect dragArea(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Draws an entry's icon once aside, at the size and pixel ratio of the rows: what
    // its drawing keeps (a picture read and scaled on first use) is ready when the
    // rows are painted.
    static void prepareIcon(const QIcon& icon, qreal pixelRatio);

private:
    struct Layout {
        QRect icon;
        QRect name;
        QString nameText; // elided to fit
        QRect dots;
        QRect folderLine;
    };
    Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    std::function<int()> m_dropRow;
};
