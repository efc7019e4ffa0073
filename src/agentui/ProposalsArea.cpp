/*
 * Shows the agent's proposals as a list with a bar of actions below it, or an explanation while
 * there are none. Proposals reach the view through m_listModel and the delegate; the buttons and
 * the row menu call the agent and do not touch rows themselves, so the display follows from the
 * agent's signals. updateContent() depends on the number of rows, updateBar() on the ticks and on
 * whether the agent is running. The constructor creates the model before the views that use it and
 * then calls both updates once, as no signal has described the starting state.
 */
#include "agentui/ProposalsArea.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentStyle.h"
#include "agentui/ProposalDelegate.h"
#include "agentui/ProposalListModel.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "platform/Divider.h"
#include "platform/EmptyStateView.h"
#include "platform/FutureWatch.h"
#include "platform/OpenNotice.h"
#include "platform/Paths.h"
#include "platform/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kEmptyText = QStringLiteral(
    "Keine Vorschläge.\n\n„Jetzt prüfen“ schaut nur in die Ordner deiner Regeln (z. B. Downloads).\nUm einen "
    "bestimmten Ordner wie „Eigene Dateien“ aufzuräumen, klicke „Ordner analysieren …“.");

// About 20 ms of layout on the main thread.
constexpr int kRowsLaidOutAtOnce = 3000;

} // namespace

ProposalsArea::ProposalsArea(BrowserModel& model, CleanupAgent& agent, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_agent(agent)
{
    setObjectName(QStringLiteral("cleanup"));
    setupModel();
    setupViews();
    updateContent();
    updateBar();
}

void ProposalsArea::setupModel()
{
    m_listModel = new ProposalListModel(m_agent, this);
    // Both signals have the same signature, which lets one loop connect them. dataChanged is left
    // out because it does not alter the number of rows, the only thing updateContent() looks at.
    for (auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_listModel, rowsChanged, this, &ProposalsArea::updateContent);
    connect(m_listModel, &QAbstractItemModel::modelReset, this, &ProposalsArea::updateContent);
    connect(&m_agent, &AgentState::chosenChanged, this, &ProposalsArea::updateBar);
    connect(&m_agent, &AgentState::runningChanged, this, &ProposalsArea::updateBar);
}

void ProposalsArea::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_empty = new EmptyStateView(QStringLiteral("checkmark.seal"), QStringLiteral("Alles aufgeräumt"), kEmptyText,
                                 m_stack);
    m_stack->addWidget(m_empty);

    m_listPage = new QWidget(m_stack);
    auto* page = new QVBoxLayout(m_listPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_list = new QListView(m_listPage);
    m_list->setFrameShape(QFrame::NoFrame);
    // A row is picked by its tick; a selection beside it would be a second mark with no meaning
    // for the actions.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A list of a few thousand proposals is laid out at once; a longer one in parts,
    // one after the other, so the window keeps answering while it opens or fills.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(kRowsLaidOutAtOnce);
    // The delegate fits the reason to the viewport's width and cuts long titles and action lines,
    // so there is nothing to scroll to sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_delegate = new ProposalDelegate(m_list);
    // The view takes ownership of neither delegate nor model: the delegate is a child of the list,
    // the model a child of this area.
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_listModel);
    connect(m_list, &QWidget::customContextMenuRequested, this, &ProposalsArea::handleContextMenu);
    page->addWidget(m_list, 1);
    page->addWidget(Divider::make(m_listPage));
    page->addWidget(makeBar(m_listPage));
    m_stack->addWidget(m_listPage);
}

QWidget* ProposalsArea::makeBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    // Taking the action as a pointer to a member lets one helper create, connect and append each
    // plain button; they stand in the order of the calls.
    const auto add = [&](const QString& title, void (ProposalsArea::*action)()) {
        QPushButton* button = AgentStyle::button(title, QString(), bar);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
        return button;
    };
    add(QStringLiteral("Alle"), &ProposalsArea::chooseAll);
    add(QStringLiteral("Keine"), &ProposalsArea::chooseNone);
    add(QStringLiteral("Alle verwerfen"), &ProposalsArea::discardAll);
    add(QStringLiteral("Abgewählte verwerfen"), &ProposalsArea::discardUnchosen);
    // Pushes what follows to the right edge, away from the buttons that change the ticks or
    // discard.
    row->addStretch(1);
    // m_handOver is assigned only in this branch, so code that uses it has to allow for an edition
    // without the button.
    if (!Edition::kelvora()) {
        m_handOver = AgentStyle::button(QStringLiteral("Prüfung an Claude übergeben"),
                                        QStringLiteral("person.badge.shield.checkmark"), bar);
        m_handOver->setToolTip(QStringLiteral("Erstellt einen Prüfbericht, kopiert eine Anfrage und öffnet Claude"));
        connect(m_handOver, &QPushButton::clicked, this, &ProposalsArea::handOver);
        row->addWidget(m_handOver);
    }
    // Starts without text; updateBar() fills it, and so must not run before the bar has been made.
    m_count = TextStyles::label(QString(), TextStyle::body, bar, TextTone::secondary);
    row->addWidget(m_count);
    m_execute = AgentStyle::button(QStringLiteral("Ausgewählte ausführen"), QString(), bar,
                                   AgentStyle::ButtonKind::prominent);
    connect(m_execute, &QPushButton::clicked, this, &ProposalsArea::executeChosen);
    row->addWidget(m_execute);
    return bar;
}

// One change of the agent's list can lead here several times, once for each removed run and once
// for the appended rows. Choosing the page that is already current does nothing, so the repeats
// cost little.
void ProposalsArea::updateContent()
{
    m_stack->setCurrentWidget(m_listModel->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_listPage);
}

void ProposalsArea::updateBar()
{
    m_count->setText(countText(m_agent.chosen().size()));
    // Needs at least one tick and an agent that is not running. As both signals lead here, the
    // button goes grey when a run begins and returns after it only if something is still ticked.
    m_execute->setEnabled(!m_agent.chosen().isEmpty() && !m_agent.running());
}

bool ProposalsArea::isEmptyStateShown() const
{
    return m_stack->currentWidget() == m_empty;
}

QString ProposalsArea::countText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" ausgewählt");
}

// --- Actions ---

void ProposalsArea::chooseAll()
{
    // Replaces the agent's whole set with the ids listed now; the ticks and the count then follow
    // from chosenChanged.
    m_agent.setChosen(m_listModel->ids());
}

void ProposalsArea::chooseNone()
{
    m_agent.setChosen({});
}

void ProposalsArea::discardAll()
{
    // ids() returns a set of its own, so rows that leave the model during the discarding do not
    // disturb it.
    m_agent.discard(m_listModel->ids());
}

void ProposalsArea::discardUnchosen()
{
    // A set difference: with A, B and C listed and only B ticked, A and C are discarded. With
    // nothing ticked this does the same as discardAll().
    m_agent.discard(m_listModel->ids() - m_agent.chosen());
}

void ProposalsArea::executeChosen()
{
    // Awaited by the pane, which stays when the agent screen goes meanwhile.
    BrowserModel* model = &m_model;
    // The callback captures the browser model and not this, since the area may be gone when the
    // run ends. The reload lets the pane show the folder as the run left it.
    FutureWatch::whenFinished(model, m_agent.executeChosen(), [model](const QFuture<void>&) { model->reload(); });
}

void ProposalsArea::handOver()
{
    // Hands over no folder when the sources have only "/" in common or the list is empty.
    m_agent.handOverToClaude(m_listModel->commonFolder());
}

// Works with its arguments alone, so the menu can call it without capturing the area. Navigation
// has to come before the selection, which refers to the folder shown; the two paths are
// standardized for the comparison because one folder can be written in several ways.
void ProposalsArea::showInPane(BrowserModel& model, const QString& source)
{
    const QString folder = Paths::parent(source);
    model.navigate(folder);
    // A folder that is gone leaves the pane where it was: selecting the item there
    // would select something the pane does not show.
    if (Paths::standardized(model.current()) == Paths::standardized(folder))
        model.setSelection({source});
}

QMenu* ProposalsArea::makeRowMenu(int row)
{
    // A copy, because the list may change while the menu is open and the row number could then
    // mean another proposal. The actions below likewise capture the source or the id, not the row.
    const AgentProposal proposal = m_listModel->proposal(row);
    auto* menu = new QMenu(this);
    // The area is the menu's parent and would otherwise keep each closed menu until its own end.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString source = proposal.source();
    QAction* show = menu->addAction(QStringLiteral("In ") + Edition::appName() + QStringLiteral(" zeigen"));
    // Showing the item ends the agent screen, and this area with it.
    BrowserModel* model = &m_model;
    connect(show, &QAction::triggered, model, [model, source] { showInPane(*model, source); });
    // This action is tied to the area, which serves as the widget for the notice, and is
    // disconnected when the area goes. The other two are tied to the browser model and the agent.
    connect(menu->addAction(QStringLiteral("Öffnen")), &QAction::triggered, this, [this, source] { OpenNotice::open(source, this); });
    menu->addSeparator();
    CleanupAgent* agent = &m_agent;
    const QUuid id = proposal.id();
    connect(menu->addAction(QStringLiteral("Vorschlag verwerfen")), &QAction::triggered, agent,
            [agent, id] { agent->discard({id}); });
    return menu;
}

// The position is in the viewport's coordinates, as scroll areas report it, so indexAt() takes it
// unchanged and the viewport, not the list, maps it to the screen. A click beside the rows gives
// an invalid index and no menu. popup() returns at once, while the menu lives on until it is
// closed.
void ProposalsArea::handleContextMenu(const QPoint& position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    makeRowMenu(index.row())->popup(m_list->viewport()->mapToGlobal(position));
}
