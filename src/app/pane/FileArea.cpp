/*
 * Two views of one model are stacked, and the model's view mode picks the one in front. Above the
 * stack lie a text label and a drop outline, which belong to no layout, so they get their geometry
 * on every resize. Model signals drive the choice of view and the text. The views' drop signals
 * and the area's own drag events end in one setter that shows or hides the outline.
 */
#include "app/pane/FileArea.h"

#include "app/pane/DetailsView.h"
#include "app/pane/IconsView.h"
#include "app/pane/PaneDrops.h"
#include "app/pane/PaneStyle.h"
#include "core/BrowserModel.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The accent outline drawn over the area while a drag would drop into the pane's folder.
class DropOutline final : public QWidget {
public:
    explicit DropOutline(QWidget* parent)
        : QWidget(parent)
    {
        // The outline covers the whole area, so without this it would take the clicks meant for
        // the view below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(PaneStyle::accent(palette()), 3));
        painter.setBrush(Qt::NoBrush);
        // Inset 2 points; the 3-point line is centred on that edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 6, 6);
    }
};

} // namespace

FileArea::FileArea(BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The views come first: connecting the model also runs both updates at once, and these use the
    // stack, the label and the outline.
    setupViews();
    setupModel();
}

void FileArea::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_details = new DetailsView(m_model, m_stack);
    m_icons = new IconsView(m_model, m_stack);
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_icons);
    layout->addWidget(m_stack);

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, PaneStyle::secondaryText(palette));
    m_emptyLabel->setPalette(palette);

    m_outline = new DropOutline(this);
    m_outline->hide();
    setAcceptDrops(true);

    connect(m_details, &DetailsView::areaDropTargetedChanged, this, &FileArea::setDropTargeted);
    connect(m_icons, &IconsView::areaDropTargetedChanged, this, &FileArea::setDropTargeted);
}

void FileArea::setupModel()
{
    connect(&m_model, &BrowserModel::viewModeChanged, this, &FileArea::updateView);
    connect(&m_model, &BrowserModel::itemsChanged, this, &FileArea::updateEmptyText);
    connect(&m_model, &BrowserModel::searchTextChanged, this, &FileArea::updateEmptyText);
    connect(&m_model, &BrowserModel::searchingChanged, this, &FileArea::updateEmptyText);
    connect(&m_model, &BrowserModel::loadingChanged, this, &FileArea::updateEmptyText);
    // The signals report only later changes, so the state the model already has is taken over
    // here.
    updateView();
    updateEmptyText();
}

QWidget* FileArea::currentView() const
{
    return m_stack->currentWidget();
}

QString FileArea::emptyText(const BrowserModel& model)
{
    // Only the unfiltered list counts: entries hidden by a filter leave the area blank.
    // While a folder is read, the status bar says so; the folder is not empty yet.
    if (!model.items().isEmpty() || model.loading())
        return {};
    // Reached only with no items and no loading going on. With a search text the wording depends
    // on whether the search still runs, so a search without hits goes from "Suche …" to "Keine
    // Treffer.".
    if (model.searchText().isEmpty())
        return QStringLiteral("Dieser Ordner ist leer.");
    return model.searching() ? QStringLiteral("Suche …") : QStringLiteral("Keine Treffer.");
}

QString FileArea::shownEmptyText() const
{
    // isHidden() tells whether the label itself was hidden, so the answer is right even before the
    // window is shown; isVisible() would be false then.
    return m_emptyLabel->isHidden() ? QString() : m_emptyLabel->text();
}

void FileArea::updateView()
{
    QWidget* wanted = m_model.viewMode() == ViewMode::icons ? static_cast<QWidget*>(m_icons) : m_details;
    if (m_stack->currentWidget() == wanted)
        return;
    // Read before the switch, since a page that gets hidden loses the focus. It is handed on only
    // if the old view had it, so changing the mode does not pull the keyboard away from another
    // widget.
    const bool hadFocus = m_stack->currentWidget() && m_stack->currentWidget()->hasFocus();
    m_stack->setCurrentWidget(wanted);
    if (hadFocus)
        wanted->setFocus();
}

void FileArea::updateEmptyText()
{
    const QString text = emptyText(m_model);
    m_emptyLabel->setText(text);
    m_emptyLabel->setVisible(!text.isEmpty());
    // The order matters: the outline is raised last and stays above the text.
    m_emptyLabel->raise();
    m_outline->raise();
}

void FileArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_emptyLabel->setGeometry(rect());
    m_outline->setGeometry(rect());
}

void FileArea::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    m_outline->setVisible(targeted);
    m_outline->raise();
}

void FileArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (PaneDrops::acceptDrag(event))
        setDropTargeted(true);
}

void FileArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    event->accept();
}

void FileArea::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the outline has to be taken down here too.
    setDropTargeted(false);
    PaneDrops::drop(m_model, event, m_model.current());
}
