/*
 * Lists the agent's cleanup rules and turns what the user does there into changes of the agent's
 * rule list. Apart from what its rows display, the sheet keeps only the rule ids, in m_rowIds.
 * Switching, copying, deleting, dragging and adding examples go to the agent and leave the rows
 * alone; they follow when rulesChanged calls updateRows(). Editing a rule or starting a new one is
 * only announced through editRequested, with the rule as payload.
 */
#include "agentui/RulesSheet.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentStyle.h"
#include "platform/LinesLabel.h"
#include "agentui/SwitchButton.h"
#include "core/KnownFolders.h"
#include "platform/Divider.h"
#include "platform/Paths.h"
#include "platform/TextStyles.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The rules list: rows are dragged within it, and a drop moves the rules through the
// agent instead of moving the list's own items (whose row widgets Qt would drop).
class RuleList final : public QListWidget {
public:
    using Move = std::function<void(const QList<int>& rows, int offset)>;

    RuleList(Move move, QWidget* parent)
        : QListWidget(parent)
        , m_move(std::move(move))
    {
        // One row at a time can be selected, so a drag carries a single rule, although the code
        // below and moved() work for several.
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setContextMenuPolicy(Qt::CustomContextMenu);
    }

    // The offset a drop at pos means: the row whose upper half it hits, the row after
    // one whose lower half it hits, the end below the last row.
    int dropOffset(const QPoint& pos) const
    {
        // With a row 2 that covers y 80 to 119, the centre is 99: a drop at 98 gives 2, before the
        // row, and one at 99 gives 3, after it. An empty list gives 0.
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return count();
        return pos.y() < visualRect(index).center().y() ? index.row() : index.row() + 1;
    }

protected:
    void dropEvent(QDropEvent* event) override
    {
        // The row numbers below come from this list's own selection and would mean nothing for a
        // drag from elsewhere.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QList<int> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        const int offset = dropOffset(event->position().toPoint());
        // The list is not to move anything itself; the agent's list is rebuilt once the
        // drag has ended.
        event->setDropAction(Qt::IgnoreAction);
        // A Qt view removes the dragged rows itself when a drag ends as a move. The drop is
        // therefore accepted, but with the action set above.
        event->accept();
        if (!rows.isEmpty())
            QTimer::singleShot(0, this, [this, rows, offset] { m_move(rows, offset); });
    }

private:
    // Leads to RulesSheet::moveRows(). The sheet is the list's parent, so it is there as long as
    // the list can call it.
    Move m_move;
};

} // namespace

// --- One row ---

RuleRow::RuleRow(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(10);

    m_switch = new SwitchButton(QString(), this);
    // Connected to clicked, which Qt's buttons emit for a press and not for setChecked(). That way
    // setRule() can update the switch without sending a change back to the agent.
    connect(m_switch, &SwitchButton::clicked, this, &RuleRow::enabledToggled);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    m_name = TextStyles::heading(QString(), TextStyle::headline, QFont::DemiBold, this);
    title->addWidget(m_name);
    m_badge = TextStyles::label(QStringLiteral("automatisch"), TextStyle::caption2, this);
    m_badge->setContentsMargins(5, 1, 5, 1);
    // Half the height makes round ends: 17 pixels give a radius of 8. The size hint is taken after
    // the margins are set, because they are part of the height.
    m_badge->setStyleSheet(QStringLiteral("background: rgba(255, 149, 0, 64); border-radius: %1px;")
                               .arg(m_badge->sizeHint().height() / 2));
    title->addWidget(m_badge);
    title->addStretch(1);
    column->addLayout(title);
    m_summary = new LinesLabel(2, this);
    TextStyles::apply(m_summary, TextStyle::caption, TextTone::secondary);
    column->addWidget(m_summary);
    row->addLayout(column, 1);

    m_edit = new QPushButton(QStringLiteral("Bearbeiten"), this);
    m_edit->setAutoDefault(false);
    connect(m_edit, &QPushButton::clicked, this, &RuleRow::editClicked);
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
}

// Fills a fresh row and also refreshes one that stays in the list, so it must set everything that
// depends on the rule. The switch has no text of its own and gets the rule's name for screen
// readers.
void RuleRow::setRule(const CleanupRule& rule)
{
    m_id = rule.id;
    m_switch->setChecked(rule.enabled);
    m_switch->setAccessibleName(rule.name);
    m_name->setText(rule.name);
    m_badge->setVisible(rule.automatic);
    m_summary->setText(RulesSheet::summary(rule));
}

QString RuleRow::name() const
{
    return m_name->text();
}

bool RuleRow::showsBadge() const
{
    // Asks for the badge's own setting, which holds even while the sheet is not on screen;
    // isVisible() would be false then.
    return !m_badge->isHidden();
}

QString RuleRow::summary() const
{
    return m_summary->text();
}

// --- The sheet ---

RulesSheet::RulesSheet(CleanupAgent& agent, QWidget* parent)
    : QWidget(parent)
    , m_agent(agent)
{
    // Creates m_list, which updateRows() fills, so it has to run before the first update.
    setupViews();
    connect(&m_agent, &AgentState::rulesChanged, this, &RulesSheet::updateRows);
    updateRows();
}

RulesSheet::~RulesSheet() = default;

void RulesSheet::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list = new RuleList([this](const QList<int>& rows, int offset) { moveRows(rows, offset); }, this);
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QListWidgetItem* item = m_list->itemAt(pos);
        if (!item)
            return;
        // The menu is given the rule's id and not the row number, so its actions still meet the
        // right rule if the list changes while the menu is open.
        QMenu* menu = makeRowMenu(m_rowIds.value(m_list->row(item)));
        // popup() returns at once, so the menu has to outlive this handler and deletes itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(m_list, 1);
    layout->addWidget(Divider::make(this));
    layout->addWidget(makeBottomBar());
}

QWidget* RulesSheet::makeBottomBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    m_new = AgentStyle::button(QStringLiteral("Neue Regel"), QStringLiteral("plus"), bar);
    m_new->setAutoDefault(false);
    connect(m_new, &QPushButton::clicked, this, &RulesSheet::addNew);
    row->addWidget(m_new);

    m_examples = new QPushButton(QStringLiteral("Beispielregeln hinzufügen"), bar);
    m_examples->setAutoDefault(false);
    m_examples->setFixedWidth(220);
    auto* examples = new QMenu(m_examples);
    const QList<CleanupRule> rules = CleanupAgent::exampleRules();
    // The menu is filled once and remembers only the place in the example list; addExample()
    // fetches that list again and checks the place.
    for (int index = 0; index < rules.size(); ++index)
        examples->addAction(rules.at(index).name, this, [this, index] { addExample(index); });
    m_examples->setMenu(examples);
    row->addWidget(m_examples);

    row->addStretch(1);
    row->addWidget(TextStyles::label(
        QStringLiteral("Regeln werden von oben nach unten geprüft. Jede Datei wird nur von einer Regel erfasst."),
        TextStyle::caption, bar, TextTone::secondary));
    return bar;
}

QMenu* RulesSheet::makeRowMenu(const QUuid& id)
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Bearbeiten"), this, [this, id] { edit(id); });
    menu->addAction(QStringLiteral("Duplizieren"), this, [this, id] { duplicate(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Löschen"), this, [this, id] { remove(id); });
    return menu;
}

void RulesSheet::updateRows()
{
    const QList<CleanupRule>& rules = m_agent.rules();
    QList<QUuid> ids;
    for (const CleanupRule& rule : rules)
        ids.append(rule.id);
    // The same rules in the same order (a switch, an edited rule): the rows stay and
    // show the new values, so the list keeps its place and the clicked switch lives on.
    if (ids == m_rowIds) {
        for (int index = 0; index < rules.size(); ++index)
            row(index)->setRule(rules.at(index));
        // An edited rule can have a longer or shorter summary, which may need another number of
        // lines.
        updateRowHeights();
        return;
    }
    // Has to be read before clear(), since an empty list has nothing to scroll.
    const int scrolled = m_list->verticalScrollBar()->value();
    // The row widgets go once the current event is over (a row may be deleted from its
    // own menu).
    m_list->clear();
    // Replaced together with the rows: the context menu looks up a row's rule here, and the next
    // update compares against it.
    m_rowIds = ids;
    for (const CleanupRule& rule : rules) {
        // Creating the item with the list as its parent also appends it. The row widget is made
        // without a parent, because setItemWidget() hands it to the list.
        auto* item = new QListWidgetItem(m_list);
        auto* rowWidget = new RuleRow;
        rowWidget->setRule(rule);
        // The id is captured by value, as the loop's reference does not outlast this method.
        connect(rowWidget, &RuleRow::enabledToggled, this,
                [this, id = rule.id](bool enabled) { setRuleEnabled(id, enabled); });
        connect(rowWidget, &RuleRow::editClicked, this, [this, id = rule.id] { edit(id); });
        m_list->setItemWidget(item, rowWidget);
    }
    updateRowHeights();
    m_list->verticalScrollBar()->setValue(scrolled);
}

// A list item does not ask its row widget for a height, so it is worked out here from the width
// and set as the item's size hint. Each item must already have its widget, which is why
// updateRows() calls this after its loop.
void RulesSheet::updateRowHeights()
{
    const int width = m_list->viewport()->width();
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem* item = m_list->item(index);
        const QWidget* rowWidget = m_list->itemWidget(item);
        item->setSizeHint(QSize(width, rowWidget->heightForWidth(width)));
    }
}

void RulesSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Another width can break a summary into a different number of lines.
    updateRowHeights();
}

int RulesSheet::rowCount() const
{
    return m_list->count();
}

RuleRow* RulesSheet::row(int index) const
{
    // The cast holds because updateRows() gives the items no other kind of widget. The index must
    // lie below rowCount().
    return static_cast<RuleRow*>(m_list->itemWidget(m_list->item(index)));
}

// --- Actions ---

void RulesSheet::edit(const QUuid& id)
{
    for (const CleanupRule& rule : m_agent.rules()) {
        if (rule.id == id) {
            Q_EMIT editRequested(rule);
            // Leaves right after the signal, so the loop does not go on over a list that a handler
            // may have changed. An unknown id emits nothing.
            return;
        }
    }
}

void RulesSheet::addNew()
{
    // The empty rule is only handed out for editing; the agent's list does not change here.
    Q_EMIT editRequested(CleanupRule());
}

void RulesSheet::duplicate(const QUuid& id)
{
    m_agent.editRules([&id](QList<CleanupRule>& rules) {
        for (const CleanupRule& rule : std::as_const(rules)) {
            if (rule.id == id) {
                // Copied before the append, which may move the list's memory and leave rule
                // dangling; for the same reason the loop ends right after it. "Bilder" becomes
                // "Bilder (Kopie)" at the end of the list, so it is the last in the order of
                // checking.
                CleanupRule copy = rule;
                // Switching, editing and deleting find a rule by id; with a shared id they would
                // hit the original as well.
                copy.id = QUuid::createUuid();
                copy.name += QStringLiteral(" (Kopie)");
                rules.append(copy);
                return;
            }
        }
    });
}

void RulesSheet::remove(const QUuid& id)
{
    m_agent.editRules([&id](QList<CleanupRule>& rules) {
        rules.removeIf([&id](const CleanupRule& rule) { return rule.id == id; });
    });
}

void RulesSheet::addExample(int index)
{
    const QList<CleanupRule> examples = CleanupAgent::exampleRules();
    if (index < 0 || index >= examples.size())
        return;
    CleanupRule copy = examples.at(index);
    // A fresh id lets the same example be added more than once and still be told apart.
    copy.id = QUuid::createUuid();
    m_agent.editRules([&copy](QList<CleanupRule>& rules) { rules.append(copy); });
}

void RulesSheet::setRuleEnabled(const QUuid& id, bool enabled)
{
    m_agent.editRules([&id, enabled](QList<CleanupRule>& rules) {
        for (CleanupRule& rule : rules)
            if (rule.id == id)
                rule.enabled = enabled;
    });
}

void RulesSheet::moveRows(const QList<int>& rows, int offset)
{
    // Works on a copy of the agent's list and hands the result over as a whole.
    m_agent.setRules(moved(m_agent.rules(), rows, offset));
}

// --- Pure functions ---

QList<CleanupRule> RulesSheet::moved(QList<CleanupRule> rules, QList<int> rows, int offset)
{
    // Brings the rows into ascending order without duplicates or numbers outside the list. A
    // duplicate would take a neighbouring rule the second time, since the first is already gone.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([&rules](int row) { return row < 0 || row >= rules.size(); });
    // With five rules an offset of 9 becomes 5, the end, and a negative one becomes 0.
    offset = std::clamp(offset, 0, int(rules.size()));
    // The offset counts rows of the list as it was; every moved row above it shifts
    // the place where the moved rows go one up.
    int insertAt = offset;
    QList<CleanupRule> taken;
    // Goes from the bottom up, so taking a rule leaves the numbers above it valid; prepend()
    // restores the order. For A B C D E with rows 1 and 3 and offset 4, D and B are taken,
    // insertAt falls from 4 to 2, and A C E becomes A C B D E. Dropping row 2 at offset 2 or 3
    // gives 2 both times and changes nothing.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        taken.prepend(rules.takeAt(*row));
        if (*row < offset)
            --insertAt;
    }
    for (int index = 0; index < taken.size(); ++index)
        rules.insert(insertAt + index, taken.at(index));
    return rules;
}

QString RulesSheet::summary(const CleanupRule& rule)
{
    // The other overload takes the home folder as a parameter, so a summary can be made for any
    // home, not just the current user's.
    return summary(rule, KnownFolders::home());
}

QString RulesSheet::summary(const CleanupRule& rule, const QString& home)
{
    // Put together from left to right: folder, subfolders, conditions, action. A trash rule with
    // subfolders, no conditions and a folder titled "Downloads" reads: In „Downloads“ (mit
    // Unterordnern) → In den Papierkorb.
    QString text = QStringLiteral("In „") + KnownFolders::title(rule.sourcePath) + u'“';
    if (rule.includeSubfolders)
        text += QStringLiteral(" (mit Unterordnern)");
    if (!rule.conditions.isEmpty()) {
        QStringList conditions;
        for (const RuleCondition& condition : rule.conditions)
            conditions.append(title(condition.kind) + u' ' + condition.value);
        text += QStringLiteral(", wenn ") + conditions.join(QStringLiteral(" und "));
    }
    // Trash and rename return here with their own wording, as they use no target folder. The
    // others leave the switch for the shared ending, which adds the action's title and the target
    // path.
    switch (rule.action) {
    case RuleAction::trash: return text + QStringLiteral(" → In den Papierkorb");
    case RuleAction::rename: return text + QStringLiteral(" → Umbenennen in „") + rule.renamePattern + u'“';
    case RuleAction::move:
    case RuleAction::copy:
    case RuleAction::aiSort: break;
    }
    return text + QStringLiteral(" → ") + title(rule.action) + u' ' + Paths::shortenedHome(rule.targetPath, home);
}
