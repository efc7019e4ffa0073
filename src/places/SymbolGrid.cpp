/*
 * Draws the symbol picker: a scrolling column of headings and cell grids, with a field for an
 * emoji of the user's own. A grid paints its cells itself and finds the one under the mouse by
 * arithmetic, so there are no child widgets per cell. A click or a submitted text ends in the pick
 * callback and changes no mark; the highlight moves only when the owner calls setSelected(), which
 * passes the value on to the grids. An absent value stands for "no symbol" throughout.
 */
#include "places/SymbolGrid.h"

#include "places/SymbolCatalog.h"
#include "places/SymbolTint.h"
#include "platform/SubmitField.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Columns repeat every 34 + 6 = 40 pixels and rows every 32 + 6 = 38; a cell leaves one pixel free
// on either side of its column.
constexpr int kColumns = 13;
constexpr int kColumnWidth = 34;
constexpr int kSpacing = 6;
constexpr int kCell = 32;
constexpr qreal kCellRadius = 6;
// The marks' sizes: a symbol as tall as a 15-point line, an emoji as a 20-point one.
constexpr int kSymbolPixels = 20;
constexpr int kEmojiPixels = 26;
constexpr int kFieldWidth = 290;

const QString kNone = QStringLiteral("Kein Symbol");

// Emoji are drawn from the colour font, which is slow; every cell of every grid
// shares one pixmap per emoji and device pixel ratio.
QPixmap emojiPixmap(const QString& value, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    // The ratio is part of the key because a pixmap made for one screen density would be blurred
    // or oversized on another. Entries are not removed, so the cache grows with the number of
    // different emoji and ratios painted.
    const QString key = QString::number(ratio) + u'|' + value;
    auto found = cache.constFind(key);
    if (found == cache.cend())
        found = cache.insert(key, SymbolIcons::icon(value).pixmap(QSize(kEmojiPixels, kEmojiPixels), ratio));
    return *found;
}

} // namespace

SymbolCells::SymbolCells(QList<std::optional<QString>> values, Pick onPick, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_onPick(std::move(onPick))
{
    // Fixed in both directions, so a layout gives the widget exactly its sizeHint(), which matches
    // what cellRect() lays out.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
}

// Cells fill row by row. Cell 15 is in column 2 of row 1: x = 2 * 40 + 1 = 81, y = 38.
QRect SymbolCells::cellRect(int i) const
{
    const int column = i % kColumns;
    const int row = i / kColumns;
    return QRect(column * (kColumnWidth + kSpacing) + (kColumnWidth - kCell) / 2, row * (kCell + kSpacing), kCell, kCell);
}

// Gives -1 for the gaps between cells and for the empty rest of a last row, so callers check for
// it.
int SymbolCells::cellAt(const QPoint& point) const
{
    for (int i = 0; i < m_values.size(); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

void SymbolCells::setSelected(const std::optional<QString>& selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SymbolCells::setTint(const std::optional<QString>& tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

bool SymbolCells::isMarked(int i) const
{
    // The range check makes an index of -1 from cellAt() count as not marked.
    return i >= 0 && i < m_values.size() && SymbolGrid::marks(m_values.at(i), m_selected);
}

QString SymbolCells::help(const std::optional<QString>& value)
{
    if (!value)
        return kNone;
    return SymbolCatalog::emoji(*value).value_or(*value);
}

QSize SymbolCells::sizeHint() const
{
    const int count = int(m_values.size());
    // Zero values need their own case: the formula below would give zero rows and a height of 0 -
    // 6 = -6.
    if (count == 0)
        return QSize(kColumns * kColumnWidth + (kColumns - 1) * kSpacing, 0);
    const int columns = std::min(count, kColumns);
    const int rows = (count + kColumns - 1) / kColumns;
    // A lone cell (no symbol) is as wide as its column; grids span their full rows.
    const int width = columns == 1 ? kColumnWidth : kColumns * kColumnWidth + (kColumns - 1) * kSpacing;
    // 15 values take (15 + 12) / 13 = 2 rows, so the size is 13 * 34 + 12 * 6 = 514 by 2 * 32 + 6
    // = 70. Five values are also 514 wide, so grids of different length line up.
    return QSize(width, rows * kCell + (rows - 1) * kSpacing);
}

void SymbolCells::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor chosen = accent;
    chosen.setAlphaF(0.3f);
    QColor plain(Qt::gray);
    plain.setAlphaF(0.1f);
    for (int i = 0; i < m_values.size(); ++i) {
        const QRect cell = cellRect(i);
        // Cells outside the area to be repainted are skipped, which matters while scrolling, when
        // only a strip is new.
        if (!event->rect().intersects(cell))
            continue;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(cell), kCellRadius, kCellRadius);
        painter.fillPath(shape, isMarked(i) ? chosen : plain);
        paintMark(painter, cell, m_values.at(i));
    }
}

void SymbolCells::paintMark(QPainter& painter, const QRect& cell, const std::optional<QString>& value) const
{
    if (!value) {
        // QRect::center() rounds down for an even size, and the added point makes up for it. In
        // the first cell, x from 1 to 32, the centre is 16 and the square starts at 16 - 10 + 1 =
        // 7, leaving 6 pixels on both sides.
        const QRect square(cell.center() - QPoint(kSymbolPixels / 2, kSymbolPixels / 2) + QPoint(1, 1),
                           QSize(kSymbolPixels, kSymbolPixels));
        SymbolIcons::icon(QStringLiteral("nosign"), TextStyles::secondary(palette())).paint(&painter, square);
        return;
    }
    if (SymbolCatalog::emoji(*value)) {
        // Emoji keep their own colours, so the tint is used only for symbols further down.
        const QPixmap pixmap = emojiPixmap(*value, devicePixelRatioF());
        const QRect square(cell.center() - QPoint(kEmojiPixels / 2, kEmojiPixels / 2) + QPoint(1, 1),
                           QSize(kEmojiPixels, kEmojiPixels));
        painter.drawPixmap(square, pixmap);
        return;
    }
    const QRect square(cell.center() - QPoint(kSymbolPixels / 2, kSymbolPixels / 2) + QPoint(1, 1),
                       QSize(kSymbolPixels, kSymbolPixels));
    SymbolTint::icon(*value, m_tint).paint(&painter, square);
}

void SymbolCells::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The place of release decides, not that of the press; letting go in a gap picks nothing.
    const int i = cellAt(event->position().toPoint());
    if (i >= 0 && m_onPick)
        m_onPick(m_values.at(i));
}

bool SymbolCells::event(QEvent* event)
{
    // A widget has one tooltip text, but here each cell needs its own. Passing the cell's
    // rectangle makes the tip go away once the mouse leaves that cell. The call names its class
    // because the local variable hides the method help().
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = cellAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), SymbolCells::help(m_values.at(i)), this, cellRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

SymbolGrid::SymbolGrid(const std::optional<QString>& selected, bool includeNone, const std::optional<QString>& tint,
                       SymbolCells::Pick onPick, QWidget* parent)
    : QScrollArea(parent)
    , m_selected(selected)
    , m_tint(tint)
    , m_onPick(std::move(onPick))
{
    // Comes after the members are set, because addGrid() copies the selection and tint into each
    // new grid.
    setupViews(includeNone);
}

// Works in one direction only: the cell "folder" is marked when "folder.fill" is selected, but a
// cell "folder.fill" is not when "folder" is. Two absent values are equal, which marks the "no
// symbol" cell.
bool SymbolGrid::marks(const std::optional<QString>& value, const std::optional<QString>& selected)
{
    if (value == selected)
        return true;
    return value && selected && *selected == SymbolCatalog::filled(*value);
}

std::optional<QString> SymbolGrid::customValue(const QString& text)
{
    // Spaces and tabs only: line breaks stay part of the text.
    qsizetype from = 0;
    qsizetype to = text.size();
    // The category test adds the other Unicode spaces, such as the no-break space.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    // Nothing but blanks, or an empty text, gives no value.
    if (from == to)
        return std::nullopt;
    const QString trimmed = text.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    // Only the first character is kept, whatever it is: "  🔥 abc" gives "emoji:🔥" and "ab" gives
    // "emoji:a". Cutting at a grapheme boundary keeps joined emoji whole.
    return QStringLiteral("emoji:") + trimmed.left(end < 0 ? trimmed.size() : end);
}

// Moves the highlight without calling the pick callback, so the owner can call it from inside that
// callback without a loop.
void SymbolGrid::setSelected(const std::optional<QString>& selected)
{
    m_selected = selected;
    for (SymbolCells* grid : std::as_const(m_grids))
        grid->setSelected(selected);
}

void SymbolGrid::setTint(const std::optional<QString>& tint)
{
    m_tint = tint;
    for (SymbolCells* grid : std::as_const(m_grids))
        grid->setTint(tint);
}

QList<std::optional<QString>> SymbolGrid::markedValues() const
{
    QList<std::optional<QString>> marked;
    for (const SymbolCells* cells : m_grids)
        for (int i = 0; i < cells->values().size(); ++i)
            if (cells->isMarked(i))
                marked.append(cells->values().at(i));
    return marked;
}

void SymbolGrid::useCustom()
{
    const std::optional<QString> value = customValue(m_field->text());
    // The button is enabled for any text, also for blanks alone, and Return does not depend on the
    // button, so the check belongs here. Such a text stays in the field.
    if (!value)
        return;
    // Clearing also disables the button through textChanged.
    m_field->clear();
    if (m_onPick)
        m_onPick(value);
}

void SymbolGrid::setupViews(bool includeNone)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->setContentsMargins(0, 4, 0, 4);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const auto heading = [content](const QString& text) {
        return TextStyles::heading(text, TextStyle::caption, QFont::Bold, content, TextTone::secondary);
    };
    if (includeNone)
        column->addWidget(addGrid({std::nullopt}));
    column->addWidget(heading(QStringLiteral("Emojis")));

    auto* row = new QHBoxLayout;
    m_field = new SubmitField(content);
    m_field->setPlaceholderText(QStringLiteral("Eigenes Emoji eintippen oder einfügen"));
    m_field->setFixedWidth(kFieldWidth);
    m_use = new QPushButton(QStringLiteral("Verwenden"), content);
    // In a dialog, Return can press an auto-default button; here the field's own returnPressed
    // already runs useCustom().
    m_use->setAutoDefault(false);
    m_use->setEnabled(false);
    row->addWidget(m_field, 0, Qt::AlignVCenter);
    row->addWidget(m_use, 0, Qt::AlignVCenter);
    row->addStretch();
    column->addLayout(row);
    connect(m_field, &QLineEdit::textChanged, m_use, [this](const QString& text) { m_use->setEnabled(!text.isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, &SymbolGrid::useCustom);
    connect(m_use, &QPushButton::clicked, this, &SymbolGrid::useCustom);

    QList<std::optional<QString>> emoji;
    // The catalog lists bare emoji, while cell values carry the prefix that tells them from symbol
    // names.
    for (const QString& each : SymbolCatalog::emojis())
        emoji.append(QStringLiteral("emoji:") + each);
    column->addWidget(addGrid(emoji));

    for (const SymbolSection& section : SymbolCatalog::sections()) {
        // A category with no drawable names still gets its heading, followed by a grid of height
        // 0.
        column->addWidget(heading(section.title));
        QList<std::optional<QString>> names;
        for (const QString& name : section.names)
            names.append(name);
        column->addWidget(addGrid(names));
    }
    column->addStretch();
    // The content gets its layout before it is handed over, as QScrollArea requires. The width
    // below is read last, when the grids are in place, and adds the scroll bar that is always
    // shown, since sideways scrolling is off.
    setWidget(content);
    setMinimumWidth(content->sizeHint().width() + verticalScrollBar()->sizeHint().width());
}

// The grid has no parent yet; the caller must put it into the layout, which gives it one. m_grids
// keeps a plain pointer so that later changes of selection and tint reach it, and its order is the
// order of markedValues().
SymbolCells* SymbolGrid::addGrid(QList<std::optional<QString>> values)
{
    auto* grid = new SymbolCells(std::move(values), [this](const std::optional<QString>& value) {
        if (m_onPick)
            m_onPick(value);
    });
    grid->setSelected(m_selected);
    grid->setTint(m_tint);
    m_grids.append(grid);
    return grid;
}
