/*
 * Shows the agent's journal as a tree in which run rows carry real widgets and step rows are
 * painted by a delegate. The model announces changes by a reset, upon which handleReset() picks
 * the empty state or the tree, builds a label for each run and reopens the runs remembered by id.
 * The undo buttons in those labels follow the agent's running state. A click goes to the agent,
 * and the file pane reloads once the returned future has finished.
 */
#include "agentui/HistoryArea.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentStyle.h"
#include "agentui/HistoryModel.h"
#include "core/BrowserModel.h"
#include "platform/EmptyStateView.h"
#include "platform/FutureWatch.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The symbol column has a fixed width, so the names of the steps line up whatever their symbol.
constexpr int kSymbolFrame = 18;
constexpr int kSpacing = 6;
// Used above and below both a step's text and a run's label.
constexpr int kPadding = 3;

// One step of a run, drawn in the callout font: the kind's symbol in a frame of its
// own, the item's name, an arrow and the target, cut in the middle when too long.
// Run rows carry a widget of their own (the label with its button).
class StepDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // A run row asks for no space itself; the tree also considers the size of the row's
        // widget, so the label decides the height. A step with a font height of 16 gets 16 + 2 * 3
        // = 22 pixels.
        if (!index.parent().isValid())
            return {0, 0};
        return {200, QFontMetrics(TextStyles::font(TextStyle::callout)).height() + 2 * kPadding};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.parent().isValid())
            return;
        painter->save();
        const QFont font = TextStyles::font(TextStyle::callout);
        const QFontMetrics metrics(font);
        const QColor text = option.palette.color(QPalette::Text);
        const QColor secondary = TextStyles::secondary(option.palette);
        const QRect row = option.rect;
        const int size = metrics.height();
        const int middle = row.center().y();
        int x = row.left();

        const QRect frame(x, middle - size / 2, kSymbolFrame, size);
        // Centres a square symbol in the frame. With size 16 and a frame from 0 to 17, the centre
        // is 8 and the symbol starts at 8 - 8 + 1 = 1, which leaves one pixel on either side.
        const QRect symbol(frame.center().x() - size / 2 + 1, frame.top(), size, size);
        SymbolIcons::icon(index.data(HistoryModel::SymbolRole).toString(), text).paint(painter, symbol);
        x += kSymbolFrame + kSpacing;

        painter->setFont(font);
        painter->setPen(text);
        const QString name = index.data().toString();
        // The name takes what it needs, at most half the row; only a longer one is cut.
        const int natural = metrics.horizontalAdvance(name) + 1;
        // In a row from 0 to 299 the name starts at 24 and may take (299 - 24) / 2 = 137 pixels:
        // one needing 90 is drawn whole, one needing 200 is cut to 137. The lower bound keeps a
        // very narrow row from producing a negative width.
        const int nameWidth = std::min(natural, std::max(0, (row.right() - x) / 2));
        painter->drawText(QRect(x, row.top(), nameWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameWidth < natural ? metrics.elidedText(name, Qt::ElideRight, nameWidth) : name);
        x += nameWidth + kSpacing;

        SymbolIcons::icon(QStringLiteral("arrow.right"), secondary).paint(painter, QRect(x, middle - size / 2, size, size));
        x += size + kSpacing;

        painter->setPen(secondary);
        // The target gets what the name left over. After a name of 90 pixels and an arrow of 16 it
        // starts at 142 and has 299 - 142 = 157 pixels, so short names leave more room for the
        // path.
        const int targetWidth = std::max(0, row.right() - x);
        painter->drawText(QRect(x, row.top(), targetWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(index.data(HistoryModel::TargetRole).toString(), Qt::ElideMiddle,
                                             targetWidth));
        painter->restore();
    }
};

} // namespace

HistoryArea::HistoryArea(BrowserModel& model, CleanupAgent& agent, QWidget* parent)
    : QWidget(parent)
    , m_pane(model)
    , m_agent(agent)
{
    setObjectName(QStringLiteral("history"));
    // Has to exist before setupViews(), which gives it to the tree.
    m_model = new HistoryModel(m_agent, this);
    setupViews();
    // Connected after the tree has received the model, because slots run in the order of their
    // connection: the tree first drops its old row widgets on a reset, and only then may
    // handleReset() set new ones.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryArea::handleReset);
    connect(&m_agent, &AgentState::runningChanged, this, &HistoryArea::updateButtons);
    // Shows the runs the model already holds, for which no reset will be heard.
    handleReset();
}

void HistoryArea::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_empty = new EmptyStateView(QStringLiteral("clock"), QStringLiteral("Noch nichts erledigt"),
                                 QStringLiteral("Hier erscheint jede Aufräum-Aktion – und lässt sich rückgängig "
                                                "machen."),
                                 m_stack);
    m_stack->addWidget(m_empty);

    m_tree = new QTreeView(m_stack);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setItemDelegate(new StepDelegate(m_tree));
    m_tree->setModel(m_model);
    m_tree->header()->setStretchLastSection(true);
    // Remembers the run's id and not its index, since a reset makes indexes invalid. The reset
    // itself folds the tree without emitting collapsed(), so the set survives it.
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_expanded.insert(m_model->run(index).id); });
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_expanded.remove(m_model->run(index).id); });
    m_stack->addWidget(m_tree);
}

void HistoryArea::handleReset()
{
    const int runs = m_model->rowCount();
    m_stack->setCurrentWidget(runs == 0 ? static_cast<QWidget*>(m_empty) : m_tree);
    // Without runs the range is 0 to -1, so no label is made.
    makeRunLabels(0, runs - 1);
    // The runs that were open stay open; expanding one makes its step rows.
    for (const QUuid& id : std::as_const(m_expanded)) {
        // An id whose run is no longer in the journal yields an invalid index and is passed over.
        const QModelIndex index = m_model->indexOf(id);
        if (index.isValid())
            m_tree->expand(index);
    }
}

void HistoryArea::makeRunLabels(int first, int last)
{
    // Both ends are included. The tree takes ownership of the label and deletes it when it is
    // replaced or the model is reset.
    for (int row = first; row <= last; ++row)
        m_tree->setIndexWidget(m_model->index(row, 0), makeRunLabel(row));
    // Fresh buttons start out enabled, so labels built while the agent is at work need this to be
    // blocked.
    updateButtons();
}

QWidget* HistoryArea::makeRunLabel(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    const JournalRun run = m_model->run(index);
    auto* label = new QWidget;
    label->setObjectName(run.id.toString(QUuid::WithoutBraces));
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, kPadding, 8, kPadding);
    layout->setSpacing(8);
    layout->addWidget(TextStyles::heading(index.data().toString(), TextStyle::headline, QFont::DemiBold, label));
    layout->addWidget(TextStyles::label(HistoryModel::countText(run), TextStyle::body, label, TextTone::secondary));
    layout->addStretch(1);
    // Decides between three forms. For a run of 5 steps, 5 left shows just the button, 2 left adds
    // "noch 2 Aktion(en)" before it, and 0 left shows the closing note without a button.
    const int left = HistoryModel::stepsLeft(run);
    if (left == 0) {
        layout->addWidget(
            TextStyles::label(QStringLiteral("rückgängig gemacht"), TextStyle::body, label, TextTone::secondary));
        return label;
    }
    // A run of which some steps are back already tells how many remain.
    if (left < run.steps.size())
        layout->addWidget(TextStyles::label(QStringLiteral("noch ") + QString::number(left)
                                                + QStringLiteral(" Aktion(en)"),
                                            TextStyle::body, label, TextTone::secondary));
    QPushButton* button = AgentStyle::button(QStringLiteral("Rückgängig"), QString(), label);
    // undoButton() finds the button by this name, so the two must be changed together.
    button->setObjectName(QStringLiteral("undo"));
    // The run is captured by value, so the button still refers to the right one should rows move
    // before it is clicked.
    connect(button, &QPushButton::clicked, this, [this, run] { undo(run); });
    layout->addWidget(button);
    return label;
}

void HistoryArea::updateButtons()
{
    const bool free = !m_agent.running();
    // Runs that are fully undone have no button and are skipped.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (QPushButton* button = undoButton(row))
            button->setEnabled(free);
}

QWidget* HistoryArea::runLabel(int row) const
{
    return m_tree->indexWidget(m_model->index(row, 0));
}

QPushButton* HistoryArea::undoButton(int row) const
{
    QWidget* label = runLabel(row);
    // Null for a row without a label as well as for a run with nothing left to undo, so callers
    // have to check.
    return label ? label->findChild<QPushButton*>(QStringLiteral("undo")) : nullptr;
}

bool HistoryArea::isEmptyStateShown() const
{
    return m_stack->currentWidget() == m_empty;
}

void HistoryArea::undo(const JournalRun& run)
{
    // Awaited by the pane, which stays when the agent screen goes meanwhile.
    BrowserModel* pane = &m_pane;
    // The callback captures the pane and not this area, and the pane is also the context of the
    // wait, so neither depends on the area still existing. The pane reloads without looking at the
    // future's outcome.
    FutureWatch::whenFinished(pane, m_agent.undo(run), [pane](const QFuture<void>&) { pane->reload(); });
}
