/*
 * Paints a camera's files as a wrapping grid of picture tiles and turns mouse presses into toggle
 * or open callbacks. The model holds just the file list, while the delegate looks up each file's
 * thumbnail, tick and imported mark under its session key at every paint. The same box and tick
 * geometry serves painting and hit testing, so what is drawn and what reacts stay together. Cell
 * size comes from the viewport width, is worked out at construction and on each resize, and
 * reaches the delegate through the view's grid size.
 */
#include "photos/DeviceTileGrid.h"

#include "photos/CameraSession.h"

#include "platform/DateText.h"
#include "platform/TextStyles.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBoxWidth = 120;
constexpr int kBoxHeight = 90;
constexpr int kRadius = 6;
constexpr int kRing = 3;
constexpr int kGap = 8;
constexpr int kPadding = 12;
// Equal to the box width, so the narrowest cell, 120 + 8 = 128 wide, leaves 4 pixels on each side
// of the box, enough for the 3 pixel ring. A smaller value would let rings run into neighbouring
// cells.
constexpr int kLeast = 120;
constexpr int kMost = 150;
constexpr int kTick = 18;
constexpr int kCornerInset = 4;
constexpr int kCaptionGap = 4;

QFont captionFont(const QWidget& widget)
{
    return TextStyles::font(TextStyle::caption2, widget.font());
}

// Must agree with boxIn and the caption placement in paint. With a caption 14 high the cell is 3 +
// 90 + 4 + 14 + 8 = 119: the box covers 7 to 97, the caption 101 to 115, and the other half of the
// gap stays free below.
int cellHeight(const QWidget& widget)
{
    return kRing + kBoxHeight + kCaptionGap + QFontMetrics(captionFont(widget)).height() + kGap;
}

// The picture box inside a grid cell: centred at the top, room for the ring around it.
QRect boxIn(const QRect& cell)
{
    const int left = cell.left() + (cell.width() - kBoxWidth) / 2;
    return QRect(left, cell.top() + kGap / 2 + kRing, kBoxWidth, kBoxHeight);
}

QRect tickIn(const QRect& box)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a box from 6 to 125 the button
    // starts at 126 - 4 - 18 = 104 and ends 4 pixels short of the box's edge.
    return QRect(box.right() + 1 - kCornerInset - kTick, box.top() + kCornerInset, kTick, kTick);
}

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A small wheel of spokes in place of the picture that has not come yet.
void paintWaiting(QPainter& painter, const QPointF& centre, const QColor& colour)
{
    constexpr int spokes = 8;
    for (int i = 0; i < spokes; ++i) {
        QColor c = colour;
        // Opacity climbs from 0.25 at the first spoke to about 0.91 at the last, which makes a
        // still wheel look like a turning one.
        c.setAlphaF(0.25 + 0.75 * i / spokes);
        painter.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2 * M_PI * i / spokes;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * 4, centre + direction * 8);
    }
}

void paintPlayMark(QPainter& painter, const QRectF& box)
{
    const QPointF c = box.center();
    QPolygonF triangle({c + QPointF(-7, -9), c + QPointF(-7, 9), c + QPointF(10, 0)});
    painter.setPen(Qt::NoPen);
    // A soft shadow: the mark a little larger in faint black, twice.
    for (int spread : {2, 1}) {
        painter.setBrush(QColor(0, 0, 0, 50));
        QPolygonF shadow;
        // Each point moves away from the box centre by 24 percent, then by 12, so the tip at 10
        // lands at 12.4 and 11.2. The two layers overlap near the mark and darken there, which
        // softens the edge.
        for (const QPointF& p : triangle)
            shadow << c + (p - c) * (1.0 + spread * 0.12);
        painter.drawPolygon(shadow);
    }
    painter.setBrush(Qt::white);
    painter.drawPolygon(triangle);
}

void paintTick(QPainter& painter, const QRectF& button, bool ticked, const QColor& accent)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawEllipse(button);
    const QRectF mark = button.adjusted(2, 2, -2, -2);
    if (ticked) {
        painter.setBrush(accent);
        painter.drawEllipse(mark);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF o = mark.topLeft();
        const qreal s = mark.width();
        painter.drawPolyline(QPolygonF({o + QPointF(s * 0.27, s * 0.52), o + QPointF(s * 0.44, s * 0.68),
                                        o + QPointF(s * 0.73, s * 0.34)}));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1.5));
        // The pen is centred on its path, so half its 1.5 width is taken off to keep the ring
        // within the same circle as the filled mark.
        painter.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void paintBadge(QPainter& painter, const QRect& box, const QFont& base)
{
    QFont font = base;
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    const QString text = QStringLiteral("importiert");
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    // Built up from the lower edge of the box, so the capsule keeps its inset whatever height the
    // font gives it.
    const QRect capsule(QPoint(box.left() + kCornerInset, box.bottom() + 1 - kCornerInset - size.height()), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(52, 168, 83));
    painter.drawRoundedRect(capsule, size.height() / 2.0, size.height() / 2.0);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(capsule, Qt::AlignCenter, text);
}

} // namespace

// The rows are the files; the tiles read everything else from the grid and the session.
class DeviceTileGrid::Rows final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: a valid parent is a file, and files have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(files.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the tooltip goes through the model, which gives the full name where the caption
        // shows a date or a shortened name. The delegate reads the files directly.
        if (role == Qt::ToolTipRole && index.isValid() && index.row() < files.size())
            return files.at(index.row()).name;
        return {};
    }
    void replace(const QList<CameraItem>& next)
    {
        // The list may change only between these two calls, as the view drops its old indexes and
        // row count on the reset.
        beginResetModel();
        files = next;
        endResetModel();
    }

    QList<CameraItem> files;
};

class DeviceTileGrid::Tile final : public QStyledItemDelegate {
public:
    Tile(DeviceTileGrid& grid, CameraSession& session)
        : QStyledItemDelegate(&grid)
        , m_grid(grid)
        , m_session(session)
    {
    }

    // Follows the grid size set by layoutColumns, so tile and cell are the same size.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return m_grid.gridSize(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QList<CameraItem>& files = m_grid.files();
        if (index.row() >= files.size())
            return;
        const CameraItem& file = files.at(index.row());
        const QString key = CameraSession::key(file);
        const QPalette& palette = option.palette;
        const QColor accent = palette.color(QPalette::Highlight);
        const QRect box = boxIn(option.rect);
        const QPainterPath shape = rounded(box, kRadius);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A second saved state just for the clip: the picture and play mark are cut to the rounded
        // box, while the ring, badge and caption after the inner restore are not.
        painter->save();
        painter->setClipPath(shape);
        painter->fillPath(shape, QColor(128, 128, 128, 38));
        const auto thumb = m_session.thumbs().constFind(key);
        if (thumb != m_session.thumbs().cend()) {
            const QImage& image = *thumb;
            // Scales the thumbnail to fill the box and lets the clip cut the overhang. A 100 × 100
            // image becomes 120 × 120, losing about 15 pixels each at top and bottom.
            const QSize fill = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(box.center() - QPoint(fill.width() / 2, fill.height() / 2), fill);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
        } else {
            paintWaiting(*painter, QRectF(box).center(), TextStyles::secondary(palette));
            // The tile is in view: its picture is wanted now (asked once by the session).
            m_session.thumbnail(file);
        }
        if (DeviceTileGrid::isVideo(file))
            paintPlayMark(*painter, box);
        painter->restore();

        const bool ticked = m_grid.chosen().contains(key);
        if (ticked) {
            painter->setPen(QPen(accent, kRing));
            painter->setBrush(Qt::NoBrush);
            // Moving the path out by half the pen width puts the whole 3 pixel stroke outside the
            // box, so the ring hides nothing of the picture. The radius grows by the same 1.5 to
            // keep the corners parallel.
            const qreal out = kRing / 2.0;
            painter->drawPath(rounded(QRectF(box).adjusted(-out, -out, out, out), kRadius + out));
        }
        paintTick(*painter, tickIn(box), ticked, accent);
        if (m_session.imported().contains(key))
            paintBadge(*painter, box, option.font);

        const QFont font = captionFont(m_grid);
        const QFontMetrics metrics(font);
        const QRect line(option.rect.left() + kGap / 2, box.bottom() + 1 + kCaptionGap,
                         option.rect.width() - kGap, metrics.height());
        painter->setFont(font);
        painter->setPen(TextStyles::secondary(palette));
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                          metrics.elidedText(DeviceTileGrid::caption(file), Qt::ElideRight, line.width()));
        painter->restore();
    }

private:
    DeviceTileGrid& m_grid;
    CameraSession& m_session;
};

// The model and the delegate are children of the grid and go with it. The session is held by
// reference and must outlive the grid's use of it.
DeviceTileGrid::DeviceTileGrid(CameraSession& session, Actions actions, QWidget* parent)
    : QListView(parent)
    , m_session(session)
    , m_actions(std::move(actions))
    , m_rows(new Rows(this))
    , m_tile(new Tile(*this, session))
{
    setObjectName(QStringLiteral("deviceTiles"));
    setModel(m_rows);
    setItemDelegate(m_tile);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    // Ticks live in m_chosen, apart from Qt's selection, which stays off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport width independent of the number of files, so
    // the columns do not shift when the rows outgrow the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Each cell already brings half a gap of its own, so a margin of 8 plus 4 gives the full
    // padding of 12.
    setViewportMargins(kPadding - kGap / 2, kPadding - kGap / 2, kPadding - kGap / 2, kPadding - kGap / 2);
    setSpacing(0);
    setMouseTracking(false);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    layoutColumns();
}

DeviceTileGrid::~DeviceTileGrid() = default;

void DeviceTileGrid::setFiles(const QList<CameraItem>& files)
{
    // An unchanged list skips the model reset but still repaints, so thumbnails and imported marks
    // that have changed in the session show up.
    if (files == m_rows->files) {
        viewport()->update();
        return;
    }
    m_rows->replace(files);
}

const QList<CameraItem>& DeviceTileGrid::files() const
{
    return m_rows->files;
}

void DeviceTileGrid::setChosen(const QSet<QString>& chosen)
{
    m_chosen = chosen;
    viewport()->update();
}

bool DeviceTileGrid::isVideo(const CameraItem& file)
{
    if (file.mimeType.startsWith(QLatin1String("video/")))
        return true;
    const QString extension = file.name.section(u'.', -1).toUpper();
    // Without a dot, section() returns the whole name, so a file called just "mov" would pass as a
    // video but for this check.
    return file.name.contains(u'.')
           && (extension == u"MOV" || extension == u"MP4" || extension == u"AVI" || extension == u"MTS");
}

QString DeviceTileGrid::caption(const CameraItem& file)
{
    return file.date ? DateText::abbreviated(file.date->toLocalTime()) : file.name;
}

// The row must exist: boxIn returns a full-size box even for the empty rectangle of an invalid
// index.
QRect DeviceTileGrid::pictureBox(int row) const
{
    return boxIn(visualRect(m_rows->index(row)));
}

QRect DeviceTileGrid::tickButton(int row) const
{
    return tickIn(pictureBox(row));
}

void DeviceTileGrid::layoutColumns()
{
    // As many columns of at least 120 as fit, each widened up to 150 to fill the row.
    const int available = std::max(1, viewport()->width());
    // A viewport 800 wide gives 800 / 128 = 6 columns, each 800 / 6 - 8 = 125 wide. One narrower
    // than 128 still gets a single column of the least width.
    const int columns = std::max(1, available / (kLeast + kGap));
    const int width = std::clamp(available / columns - kGap, kLeast, kMost);
    const QSize cell(width + kGap, cellHeight(*this));
    // Setting the grid size makes the view lay out its items again, so an unchanged cell is left
    // alone.
    if (gridSize() != cell)
        setGridSize(cell);
}

void DeviceTileGrid::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || index.row() >= m_rows->files.size())
        return;
    // A copy, as the callback may call setFiles and replace the list while the file is still in
    // use.
    const CameraItem file = m_rows->files.at(index.row());
    // Tested first because the button lies inside the picture box. A press on the caption or
    // between tiles does nothing.
    if (tickButton(index.row()).contains(at)) {
        if (m_actions.toggle)
            m_actions.toggle(file);
    } else if (pictureBox(index.row()).contains(at)) {
        if (m_actions.open)
            m_actions.open(file);
    }
}

void DeviceTileGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void DeviceTileGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No rubber band and no dragging of tiles.
    event->accept();
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so a double
// click opens or toggles just once.
void DeviceTileGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void DeviceTileGrid::resizeEvent(QResizeEvent* event)
{
    // Runs before the base class, so that its handling of the resize already finds the new cell
    // size.
    layoutColumns();
    QListView::resizeEvent(event);
}
