/*
 * Lays out, paints and hit-tests a cell made of an icon, an elided name, tag dots and an optional
 * second line. Painting, the drag area and the tooltips take their rectangles from layout(), which
 * reads the index afresh on each call, so what is drawn and what answers the mouse stay in step.
 * sizeHint() does its own sums from the same constants and fonts, and has to follow when the
 * layout changes.
 */
#include "app/pane/NameCell.h"

#include "app/pane/FileTableModel.h"
#include "app/pane/PaneStyle.h"
#include "features/TagDots.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {
constexpr int kIconSize = 18;
constexpr int kPadding = 4;
constexpr int kGap = 6;
} // namespace

// The callback may be empty, as paint() tests it before the call. It is asked again for each cell
// painted, so it has to be cheap.
NameCell::NameCell(std::function<int()> dropRow, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_dropRow(std::move(dropRow))
{
}

NameCell::Layout NameCell::layout(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Layout result;
    const QRect cell = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    // Centred in the height: a row of 24 leaves 3 above and 3 below the icon.
    result.icon = QRect(cell.left(), cell.top() + (cell.height() - kIconSize) / 2, kIconSize, kIconSize);

    const QString folderLine = index.data(FileTableModel::FolderLineRole).toString();
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics lineMetrics(PaneStyle::captionFont(option.font));
    // QRect::right() is the last column inside the rectangle, hence the + 1 here and below. A cell
    // 200 wide at x = 0 has its icon at 4 to 21, its text from 28 and a text width of 168.
    const int textLeft = result.icon.right() + 1 + kGap;
    const int textWidth = std::max(0, cell.right() + 1 - textLeft);
    // The name and the folder line are centred as one block, so a name without a folder line sits
    // in the middle of the row.
    const int blockHeight = nameMetrics.height() + (folderLine.isEmpty() ? 0 : lineMetrics.height());
    const int top = cell.top() + (cell.height() - blockHeight) / 2;

    const QStringList tags = index.data(FileTableModel::TagsRole).toStringList();
    // The dots' room, with the gap before them, is set aside first, so a long name is shortened
    // and the dots stay whole. With 30 for the dots, a text width of 168 leaves the name 132.
    const int dotsWidth = tags.isEmpty() ? 0 : static_cast<int>(std::ceil(TagDots::sizeFor(tags.size()).width())) + kGap;
    const QString name = index.data(Qt::DisplayRole).toString();
    result.nameText = nameMetrics.elidedText(name, Qt::ElideMiddle, std::max(0, textWidth - dotsWidth));
    // The rectangle is as wide as the shown text, not the column: the dots follow right after it,
    // and dragArea() ends where the name does.
    const int nameWidth = std::min(textWidth, nameMetrics.horizontalAdvance(result.nameText));
    result.name = QRect(textLeft, top, nameWidth, nameMetrics.height());
    // Without tags or a folder line the rectangles stay null, which paint() takes as nothing to
    // draw.
    if (!tags.isEmpty())
        result.dots = QRect(result.name.right() + 1 + kGap, top, dotsWidth - kGap, nameMetrics.height());
    if (!folderLine.isEmpty())
        result.folderLine = QRect(textLeft, result.name.bottom() + 1, textWidth, lineMetrics.height());
    return result;
}

void NameCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    // initStyleOption() also fills in the text and the icon. They are cleared again so that the
    // style draws just the background and the selection; otherwise both would be drawn twice.
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    painter->save();
    // Comes after the style's background and before the icon and text, so the tint covers the
    // first and not the others. A row of -1 matches no valid index.
    if (m_dropRow && m_dropRow() == index.row()) {
        painter->fillRect(option.rect, PaneStyle::accentWash(option.palette));
    }
    const Layout parts = layout(option, index);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    icon.paint(painter, parts.icon);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group = option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setFont(option.font);
    painter->setPen(text);
    // A hidden entry's name is dimmed; its icon is not.
    if (index.data(FileTableModel::IsHiddenRole).toBool())
        painter->setOpacity(0.55);
    painter->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter, parts.nameText);
    // Back to full strength, or the dots and folder line of a hidden entry would be dimmed too.
    painter->setOpacity(1.0);

    if (!parts.dots.isNull()) {
        TagDots::paint(*painter, QRectF(parts.dots), index.data(FileTableModel::TagsRole).toStringList(),
                       option.palette.color(QPalette::Base));
    }
    if (!parts.folderLine.isNull()) {
        const QFont small = PaneStyle::captionFont(option.font);
        QColor secondary = selected ? text : PaneStyle::secondaryText(option.palette);
        if (selected)
            secondary.setAlphaF(0.8f);
        painter->setFont(small);
        painter->setPen(secondary);
        const QString line = QFontMetrics(small).elidedText(index.data(FileTableModel::FolderLineRole).toString(),
                                                            Qt::ElideMiddle, parts.folderLine.width());
        painter->drawText(parts.folderLine, Qt::AlignLeft | Qt::AlignVCenter, line);
    }
    painter->restore();
}

QRect NameCell::dragArea(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Layout parts = layout(option, index);
    // The bounding rectangle also takes in the gap between icon and name, but neither the dots nor
    // the folder line.
    return parts.icon.united(parts.name);
}

void NameCell::prepareIcon(const QIcon& icon, qreal pixelRatio)
{
    // At a ratio of 2 the image has 36 x 36 pixels, while the painter still counts 18 x 18 points.
    // The image itself is thrown away.
    QImage aside(QSize(kIconSize, kIconSize) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    aside.setDevicePixelRatio(pixelRatio);
    aside.fill(Qt::transparent);
    QPainter painter(&aside);
    icon.paint(&painter, QRect(0, 0, kIconSize, kIconSize));
}

QSize NameCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics nameMetrics(option.font);
    // A name 16 high gives 18 + 6 = 24; a folder line of 13 makes it 37.
    int height = std::max(kIconSize, nameMetrics.height()) + 6;
    if (!index.data(FileTableModel::FolderLineRole).toString().isEmpty())
        height += QFontMetrics(PaneStyle::captionFont(option.font)).height();
    return {kPadding * 2 + kIconSize + kGap + nameMetrics.horizontalAdvance(index.data().toString()), height};
}

bool NameCell::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                         const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Layout parts = layout(option, index);
    QString tip;
    // The name has a tip just when it was shortened, which shows by comparing the laid-out text
    // with the full one.
    if (parts.dots.contains(event->pos()))
        tip = TagDots::toolTipFor(index.data(FileTableModel::TagsRole).toStringList());
    else if (parts.name.contains(event->pos()) && parts.nameText != index.data().toString())
        tip = index.data().toString(); // the whole of a shortened name
    if (tip.isEmpty()) {
        // Takes away a tip still up from another spot.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}
