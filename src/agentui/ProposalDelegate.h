#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>

// Draws one row of the proposals list straight from the list model, so that thousands
// of rows cost no widget each: the tick, the file's icon, the title (semibold for a
// folder; followed by the folder where another row has the same name) over the
// action line with its symbol (red for the Trash, cut in the middle when too long),
// and the reason at the trailing edge, at most 360 wide and three lines. A click on
// the tick or Space toggles it through the model.
class ProposalDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProposalDelegate)

public:
    explicit ProposalDelegate(QObject* parent = nullptr);

    // Where the parts of a row go within its rectangle.
    struct Layout {
        QRect tick;
        QRect icon;
        QRect title;
        QRect actionSymbol;
        QRect action;
        QRect reason;
    };
    Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The reason as the row shows it: at most three lines, the last cut with "…".
    QStringList reasonLines(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // A reason's natural width and its lines for the width they were broken at, by
    // reason: a long list is laid out again on every change of its rows, and most
    // reasons repeat (a rule's name on every file it hit), so each is measured and
    // broken once, not once per row.
    struct Broken {
        int natural = -1;
        int width = -1;
        QStringList lines;
    };
    Broken& broken(const QModelIndex& index, const QString& reason) const;
    // The row's reason fitted to the width it gets; nothing without a reason or room.
    const Broken* fitted(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    mutable QHash<QString, Broken> m_reasons;
};
