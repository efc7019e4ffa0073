/*
 * Turns the agent's proposals into rows and tells the views what changed. m_rows is the model's
 * own copy of the list, so that rows change exactly between the begin and end calls; the ticks are
 * not copied but read from the agent each time. A tick goes from setData() to the agent and comes
 * back through chosenChanged. A changed list arrives through proposalsChanged and is followed by
 * followEdits(), or by a reset when that refuses. m_commonFolder and m_repeatedNames derive from
 * m_rows and are worked out again after it changes.
 */
#include "agentui/ProposalListModel.h"

#include "agent/AgentState.h"
#include "agentui/ProposalRow.h"
#include "core/KnownFolders.h"
#include "places/IconStore.h"
#include "platform/Paths.h"

#include <QHash>

// Members are initialised in the order the class declares them, so m_rows has to stay declared
// before m_commonFolder, which is worked out from it.
ProposalListModel::ProposalListModel(AgentState& agent, QObject* parent)
    : QAbstractListModel(parent)
    , m_agent(agent)
    , m_rows(agent.proposals())
    , m_commonFolder(ProposalRow::commonFolder(m_rows))
{
    updateRepeatedNames();
    connect(&m_agent, &AgentState::proposalsChanged, this, &ProposalListModel::handleProposalsChanged);
    connect(&m_agent, &AgentState::chosenChanged, this, &ProposalListModel::handleChosenChanged);
}

int ProposalListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProposalListModel::data(const QModelIndex& index, int role) const
{
    // Turns away an index that is invalid, out of range, from another model or below a parent, so
    // at() is reached only with an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AgentProposal& proposal = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return ProposalRow::title(proposal);
    case Qt::CheckStateRole: return m_agent.chosen().contains(proposal.id()) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole: return IconStore::shared().icon(proposal.source(), proposal.isFolder);
    case Qt::ToolTipRole: return proposal.source();
    case TargetRole: return ProposalRow::target(proposal);
    case ReasonRole: return proposal.reason();
    case KindRole: return int(proposal.kind());
    case IsFolderRole: return proposal.isFolder;
    case NeedsReviewRole: return proposal.needsReview;
    case SourceRole: return proposal.source();
    case IdRole: return proposal.id();
    // Looked up by the bare file name, as updateRepeatedNames() collects it, and not by the title,
    // which may carry a sign or a suffix.
    case FolderHintRole:
        return m_repeatedNames.contains(Paths::fileName(proposal.source()))
            ? ProposalRow::sourceFolder(proposal, KnownFolders::home())
            : QString();
    default: return {};
    }
}

bool ProposalListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const QUuid id = m_rows.at(index.row()).id();
    // Any value other than Checked, a partly checked one included, takes the tick away.
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    // The agent announces the change; the row redraws from there.
    m_agent.editChosen([&](QSet<QUuid>& chosen) {
        if (ticked)
            chosen.insert(id);
        else
            chosen.remove(id);
    });
    // True means that the request was valid and passed on, even when the tick already stood that
    // way.
    return true;
}

Qt::ItemFlags ProposalListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QSet<QUuid> ProposalListModel::ids() const
{
    QSet<QUuid> made;
    made.reserve(m_rows.size());
    for (const AgentProposal& proposal : m_rows)
        made.insert(proposal.id());
    return made;
}

// followEdits() signals the removals and appends itself, so its answer only decides what is left:
// a reset, or a redraw where the contents still differ. The derived values come last, when m_rows
// is final.
void ProposalListModel::handleProposalsChanged()
{
    const QList<AgentProposal>& next = m_agent.proposals();
    if (!followEdits(next)) {
        beginResetModel();
        m_rows = next;
        endResetModel();
    } else if (m_rows != next) {
        // Same proposals in the same order, but a mark changed.
        m_rows = next;
        // The range cannot be empty: after followEdits() both lists have the same length, and two
        // empty lists would be equal.
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
    m_commonFolder = ProposalRow::commonFolder(m_rows);
    // A name can start or stop being repeated because of a row elsewhere, so rows that did not
    // change themselves may need their hint redrawn.
    if (updateRepeatedNames() && !m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {FolderHintRole});
}

// The first sight of a name goes into seen, a later one into repeated: a.txt, b.txt, a.txt leaves
// only a.txt in repeated.
bool ProposalListModel::updateRepeatedNames()
{
    QSet<QString> seen;
    seen.reserve(m_rows.size());
    QSet<QString> repeated;
    for (const AgentProposal& proposal : std::as_const(m_rows)) {
        const QString name = Paths::fileName(proposal.source());
        if (seen.contains(name))
            repeated.insert(name);
        else
            seen.insert(name);
    }
    if (repeated == m_repeatedNames)
        return false;
    m_repeatedNames = repeated;
    return true;
}

// Each refusal comes before the first row is touched, so false leaves m_rows whole for the reset.
// When A B C D becomes A C E, A and C are found at 0 and 1 as expected; D and then B are removed,
// and E is appended from index 2.
bool ProposalListModel::followEdits(const QList<AgentProposal>& next)
{
    // The agent takes proposals out (discarding, executing) and appends new ones at
    // the end; anything else is a new list.
    QHash<QUuid, qsizetype> nextRow;
    nextRow.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        nextRow.insert(next.at(i).id(), i);
    qsizetype kept = 0;
    for (const AgentProposal& row : std::as_const(m_rows)) {
        const auto found = nextRow.constFind(row.id());
        if (found == nextRow.cend())
            continue;
        // The rows that stay must stand at 0, 1, 2 and so on in the new list; a swap, or a new
        // proposal in front of one of them, breaks that.
        if (*found != kept)
            return false;
        ++kept;
    }
    // Removed runs of rows, from the end so that the rows before keep their numbers.
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (nextRow.contains(m_rows.at(end - 1).id())) {
            --end;
            continue;
        }
        // Extends the run upwards over its neighbours so that they leave in one removal.
        // beginRemoveRows() takes both ends inclusive, hence end - 1.
        qsizetype first = end - 1;
        while (first > 0 && !nextRow.contains(m_rows.at(first - 1).id()))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_rows.remove(first, end - first);
        endRemoveRows();
        end = first;
    }
    if (kept < next.size()) {
        beginInsertRows({}, int(kept), int(next.size() - 1));
        m_rows.append(next.mid(kept));
        endInsertRows();
    }
    return true;
}

// The handler is not told which ticks changed, so it announces the whole list, limited to the
// check state. The test keeps an empty list from producing invalid indexes.
void ProposalListModel::handleChosenChanged()
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
}
