/*
 * Measures, lays out and paints a proposal's row without a widget of its own, and turns clicks and
 * keys on it into changes of its check state. layout() is the source of the geometry: paint()
 * draws into its rectangles and editorEvent() tests clicks against its tick, so what is seen and
 * what reacts agree. sizeHint() and layout() both get the reason through fitted(), which keeps
 * measured and broken texts in m_reasons; the number of lines can raise the row's height, and
 * their width decides what the title column keeps. The fonts for measuring and drawing come from
 * the same two functions, so a change there reaches both.
 */
#include "agentui/ProposalDelegate.h"

#include "agent/AgentProposal.h"
#include "agentui/ProposalListModel.h"
#include "agentui/ProposalRow.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <optional>

namespace {

constexpr int kMargin = 8;     // left and right of the row
constexpr int kPadding = 2;    // above and below
constexpr int kSpacing = 10;   // between the parts of the row
constexpr int kIconSize = 22;
constexpr int kLineGap = 2;    // between title and action line
constexpr int kSymbolGap = 4;  // between the action symbol and its text
// An upper bound only: fitted() gives a short reason its natural width and a narrow row less than
// this.
constexpr int kReasonWidth = 360;
constexpr int kReasonLines = 3;
// The least room the title and action line keep beside a long reason.
constexpr int kMiddleWidth = 120;
// A fixed colour, not one from the palette, so it stays the same in light and dark appearance.
const QColor kTrashRed(0xD7, 0x26, 0x1E);
constexpr int kHintGap = 6;    // between a title and the folder after it

// The heavier weight can change the metrics, which is why heights() measures both variants.
QFont titleFont(bool isFolder)
{
    QFont font = TextStyles::font(TextStyle::body);
    if (isFolder)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont captionFont()
{
    return TextStyles::font(TextStyle::caption);
}

// The width the row is laid out at: its own, or the list's while it is being laid out.
int rowWidth(const QStyleOptionViewItem& option)
{
    // While sizes are being asked for, the rectangle can still be empty, so the viewport's width
    // stands in. With neither the result is 0, and fitted() then finds no room for a reason.
    if (option.rect.width() > 0)
        return option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return 0;
}

// Asks the widget's own style where there is one, the same choice paint() makes, so the tick is
// drawn at the size that was reserved for it.
QSize tickSize(const QStyleOptionViewItem& option)
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
            style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)};
}

// Everything before the title column: margin, tick, icon and their spacing.
int leadingWidth(int tickWidth)
{
    // With a tick 16 wide this is 8 + 16 + 10 + 22 + 10 = 66. layout() steps through the same
    // parts one by one, so a part added here has to be added there too.
    return kMargin + tickWidth + kSpacing + kIconSize + kSpacing;
}

// The heights a row's layout needs, measured once for the application's font: a long
// list asks for them once per row whenever it is laid out.
struct Heights {
    // The application font the heights were measured under; heights() compares it to notice a
    // change.
    QFont base;
    int title = 0;
    int folderTitle = 0;
    int caption = 0;
    // From one line of a reason to the next, leading included; used wherever several lines are
    // stacked.
    int captionSpacing = 0;
};

// The reference is to a static that a later call overwrites after a font change, so callers read
// the number they need at once and do not keep it.
const Heights& heights()
{
    static std::optional<Heights> known;
    const QFont base = QApplication::font();
    if (!known || known->base != base) {
        const QFontMetrics caption(captionFont());
        known = Heights{base, QFontMetrics(titleFont(false)).height(), QFontMetrics(titleFont(true)).height(),
                        caption.height(), caption.lineSpacing()};
    }
    return *known;
}

int titleHeight(bool isFolder)
{
    return isFolder ? heights().folderTitle : heights().title;
}

// Title, gap and action line: a title 16 high over a caption 13 high makes 16 + 2 + 13 = 31.
int columnHeight(bool isFolder)
{
    return titleHeight(isFolder) + kLineGap + heights().caption;
}

} // namespace

ProposalDelegate::ProposalDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// Finds the cache entry for a reason or adds one that knows only its natural width; the lines are
// left for fitted() to fill. The reference points into m_reasons and lasts only until the next
// insertion or clearing, so it must not be held while another reason is asked for.
ProposalDelegate::Broken& ProposalDelegate::broken(const QModelIndex& index, const QString& reason) const
{
    // A hit returns before the size limit is looked at, so the cache is emptied only when a new
    // reason is about to go in: with 100 rows, once it holds more than 456 entries.
    auto known = m_reasons.find(reason);
    if (known != m_reasons.end())
        return *known;
    // Proposals come and go; the cache holds at most about twice the list.
    if (m_reasons.size() > 2 * index.model()->rowCount() + 256)
        m_reasons.clear();
    Broken made;
    made.natural = QFontMetrics(captionFont()).horizontalAdvance(reason);
    return *m_reasons.insert(reason, std::move(made));
}

// Takes the smallest of the maximum width, the natural width and the room beside the title column,
// then makes sure the cached lines are broken for exactly that width. Callers treat null as a
// reason that takes no space. The pointer lasts no longer than the reference from broken().
const ProposalDelegate::Broken* ProposalDelegate::fitted(const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const
{
    const QString reason = index.data(ProposalListModel::ReasonRole).toString();
    if (reason.isEmpty())
        return nullptr;
    Broken& known = broken(index, reason);
    // In a row 600 wide with a tick of 16, 600 - 66 - 120 - 10 - 8 = 396 remain and a long reason
    // gets its full 360. In a row 400 wide 196 remain, and the reason narrows to that. In a very
    // narrow row the result is negative, which the next line turns into 0.
    const int room = rowWidth(option) - leadingWidth(tickSize(option).width()) - kMiddleWidth - kSpacing - kMargin;
    const int width = std::max(0, std::min({kReasonWidth, known.natural, room}));
    if (width <= 0)
        return nullptr;
    // Rows with the same reason share the entry, so the lines are broken again only when the width
    // differs from the last one asked for. A new entry has width -1, which no width above 0
    // equals, so its first use always fills the lines.
    if (known.width != width) {
        // A reason that fits its width is one line; only a longer one is broken.
        known.lines = width >= known.natural && !reason.contains(u'\n')
            ? QStringList{reason.trimmed()}
            : TextStyles::fitLines(reason, captionFont(), width, kReasonLines);
        known.width = width;
    }
    return &known;
}

// Hands out a copy of the list, which stays valid when the cache is cleared later, unlike the
// pointer from fitted().
QStringList ProposalDelegate::reasonLines(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Broken* reason = fitted(option, index);
    return reason ? reason->lines : QStringList();
}

// Places tick and icon from the left edge and the reason from the right edge, then gives the title
// and action line what lies between. Each block is centred on the row's middle, so they stay
// aligned whichever of them makes the row tall.
ProposalDelegate::Layout ProposalDelegate::layout(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    const bool isFolder = index.data(ProposalListModel::IsFolderRole).toBool();
    Layout parts;
    int x = row.left() + kMargin;
    const QSize tick = tickSize(option);
    parts.tick = QRect(QPoint(x, row.center().y() - tick.height() / 2), tick);
    x += tick.width() + kSpacing;
    parts.icon = QRect(x, row.center().y() - kIconSize / 2, kIconSize, kIconSize);
    x += kIconSize + kSpacing;

    // QRect::right() is the last column inside the rectangle, hence the + 1 wherever a width is
    // taken off it. In a row 600 wide starting at 0 this is 599 - 8 = 591, and a reason 360 wide
    // starts at 232 and covers 232 to 591.
    const int right = row.right() - kMargin;
    const Broken* reason = fitted(option, index);
    const int reasonWidth = reason ? reason->width : 0;
    const int reasonHeight = reason ? int(reason->lines.size()) * heights().captionSpacing : 0;
    parts.reason = QRect(right - reasonWidth + 1, row.center().y() - reasonHeight / 2, reasonWidth, reasonHeight);
    // The column just after the title's room. In that row it is 232 - 10 = 222, so a title
    // starting at 66 gets 156; without a reason it is 592 and the title gets 526.
    const int middleRight = reasonWidth > 0 ? parts.reason.left() - kSpacing : right + 1;

    // The leading :: is needed because the local variable of the same name already hides the
    // function here.
    const int titleHeight = ::titleHeight(isFolder);
    const int captionHeight = heights().caption;
    const int top = row.center().y() - columnHeight(isFolder) / 2;
    parts.title = QRect(x, top, std::max(0, middleRight - x), titleHeight);
    const int actionTop = top + titleHeight + kLineGap;
    parts.actionSymbol = QRect(x, actionTop, captionHeight, captionHeight);
    const int actionLeft = x + captionHeight + kSymbolGap;
    parts.action = QRect(actionLeft, actionTop, std::max(0, middleRight - actionLeft), captionHeight);
    return parts;
}

QSize ProposalDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Asked for every row whenever the list is laid out: each part is worked out once.
    const bool isFolder = index.data(ProposalListModel::IsFolderRole).toBool();
    const Broken* reason = fitted(option, index);
    const int reasonHeight = reason ? int(reason->lines.size()) * heights().captionSpacing : 0;
    const QSize tick = tickSize(option);
    const int height = std::max({kIconSize, tick.height(), columnHeight(isFolder), reasonHeight});
    return {leadingWidth(tick.width()) + kMiddleWidth + kMargin, height + 2 * kPadding};
}

void ProposalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The row's background (hover, alternating colours) without its own text.
    base.text.clear();
    // Icon and check box leave the option as well, since both are drawn further down at the places
    // layout() gives them.
    base.icon = QIcon();
    base.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);

    const Layout parts = layout(option, index);
    // The view paints its rows with one painter, so the fonts and pens set from here on must not
    // reach the next row; restore() at the end undoes them.
    painter->save();

    QStyleOptionViewItem tick = base;
    tick.rect = parts.tick;
    // initStyleOption() may already have set one of these flags. Clearing all three first leaves
    // exactly one set, and a partly checked value is drawn as off.
    tick.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
    tick.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                         : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, widget);

    index.data(Qt::DecorationRole).value<QIcon>().paint(painter, parts.icon);

    // Underscores and descenders may reach below a line's box: nothing is clipped to it.
    const int kLeft = int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextDontClip;
    const QPalette& palette = option.palette;
    const bool isFolder = index.data(ProposalListModel::IsFolderRole).toBool();
    const QFont title = titleFont(isFolder);
    const QFontMetrics titleMetrics(title);
    const QString name = index.data().toString();
    // Rows of the same name say which folder they are in, after the name.
    const QString hint = index.data(ProposalListModel::FolderHintRole).toString();
    QRect nameRect = parts.title;
    if (!hint.isEmpty()) {
        const QString folder = QStringLiteral("in ") + hint;
        const QFont hintFont = titleFont(false);
        const QFontMetrics hintMetrics(hintFont);
        // The name keeps at least two thirds of the room; the folder is cut in the middle.
        const int room = parts.title.width();
        // Rounded up, because a width cut down to whole pixels could be just too small for the
        // name and have it elided without need.
        const int natural = int(std::ceil(QFontMetricsF(title).horizontalAdvance(name)));
        // With a room of 300, a name of 250 and a folder text of 80, max(200, 300 - 6 - 80) = 214:
        // the name is cut to 214 and the folder keeps its 80. A name of 90 takes only its 90, and
        // the folder may use 204.
        const int nameWidth = std::min(natural,
                                       std::max(room * 2 / 3, room - kHintGap - hintMetrics.horizontalAdvance(folder)));
        nameRect.setWidth(nameWidth);
        const QRect hintRect(nameRect.right() + 1 + kHintGap, parts.title.top(),
                             std::max(0, room - nameWidth - kHintGap), parts.title.height());
        painter->setFont(hintFont);
        painter->setPen(TextStyles::secondary(palette));
        painter->drawText(hintRect, kLeft, hintMetrics.elidedText(folder, Qt::ElideMiddle, hintRect.width()));
    }
    // Set after the hint, whose branch leaves its own font and pen on the painter.
    painter->setFont(title);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(nameRect, kLeft, titleMetrics.elidedText(name, Qt::ElideRight, nameRect.width()));

    const QFont caption = captionFont();
    const QFontMetrics captionMetrics(caption);
    const auto kind = AgentProposal::Kind(index.data(ProposalListModel::KindRole).toInt());
    const QColor actionColour = kind == AgentProposal::Kind::trash ? kTrashRed : TextStyles::secondary(palette);
    SymbolIcons::icon(ProposalRow::symbol(kind), actionColour).paint(painter, parts.actionSymbol);
    painter->setFont(caption);
    painter->setPen(actionColour);
    // Cutting the middle keeps the start of a path and its last folder, or a new name at the end,
    // readable.
    painter->drawText(parts.action, kLeft,
                      captionMetrics.elidedText(index.data(ProposalListModel::TargetRole).toString(),
                                                Qt::ElideMiddle, parts.action.width()));

    painter->setPen(TextStyles::secondary(palette));
    // layout() worked out this top from the number of lines and the caption's line spacing, so
    // stepping by that spacing fills the rectangle. Without a reason there are no lines and
    // nothing is drawn.
    int y = parts.reason.top();
    for (const QString& line : reasonLines(option, index)) {
        painter->drawText(QRect(parts.reason.left(), y, parts.reason.width(), captionMetrics.lineSpacing()),
                          int(Qt::AlignRight | Qt::AlignVCenter) | Qt::TextDontClip, line);
        y += captionMetrics.lineSpacing();
    }
    painter->restore();
}

// True tells the view that the event is used up, false leaves it to the view's own handling. The
// tick is changed only through the model, and the row is redrawn when the model reports the
// change.
bool ProposalDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const auto toggle = [&] {
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !layout(option, index).tick.contains(mouse->position().toPoint()))
            return false;
        // A press or double click on the tick is taken but changes nothing. Only a release over
        // the tick toggles it, so a press that is dragged off before letting go has no effect.
        return event->type() == QEvent::MouseButtonRelease ? toggle() : true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        return toggle();
    }
    default: return false;
    }
}
