/*
 * Presents the agent's history as a two-level tree, answering views from a copy of the runs that
 * is replaced as a whole inside a model reset. The parent link of a step lives in its index's
 * internal id, so `index` and `parent` must agree on that encoding. `hasChildren` announces steps
 * before they are rows; `canFetchMore` and `fetchMore` then turn them into rows, and `rowCount`
 * counts them from that point on. `data` finds the run through `run` and hands the wording to
 * static text functions.
 */
#include "agentui/HistoryModel.h"

#include "agent/AgentState.h"
#include "core/KnownFolders.h"
#include "platform/DateText.h"
#include "platform/Paths.h"

using Kind = AgentProposal::Kind;

namespace {
// The internal id of a run's rows; a step's rows carry its run's row + 1.
constexpr quintptr kRunRow = 0;
} // namespace

HistoryModel::HistoryModel(AgentState& agent, QObject* parent)
    : QAbstractItemModel(parent)
    , m_agent(agent)
    , m_runs(agent.history())
{
    connect(&m_agent, &AgentState::historyChanged, this, &HistoryModel::handleHistoryChanged);
}

void HistoryModel::handleHistoryChanged()
{
    // The copy and the set of fetched runs change together between begin and end, so no view sees
    // new runs with old step rows. Afterwards each run starts unfetched again.
    beginResetModel();
    m_runs = m_agent.history();
    m_fetched.clear();
    endResetModel();
}

QModelIndex HistoryModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex goes through rowCount, so a step gets no index until its run has been fetched.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, kRunRow);
    // The + 1 keeps run row 0 apart from kRunRow: steps below run row 2 carry 3, and parent()
    // turns 3 back into row 2.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex HistoryModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kRunRow)
        return {};
    return createIndex(int(child.internalId() - 1), 0, kRunRow);
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_runs.size());
    if (!isRun(parent) || parent.column() != 0)
        return 0;
    const JournalRun& run = m_runs.at(parent.row());
    return m_fetched.contains(run.id) ? int(run.steps.size()) : 0;
}

int HistoryModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool HistoryModel::hasChildren(const QModelIndex& parent) const
{
    // Deliberately differs from rowCount: an unfetched run with steps has 0 rows but answers true
    // here, which lets a view offer to expand it.
    if (!parent.isValid())
        return !m_runs.isEmpty();
    return isRun(parent) && !m_runs.at(parent.row()).steps.isEmpty();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    if (!isRun(parent))
        return false;
    const JournalRun& run = m_runs.at(parent.row());
    return !run.steps.isEmpty() && !m_fetched.contains(run.id) && run.id != m_fetching;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const JournalRun& run = m_runs.at(parent.row());
    // Views that ask again while the rows arrive get nothing more.
    m_fetching = run.id;
    // canFetchMore has ruled out a run without steps, so the last row is never below the first: 5
    // steps announce rows 0 to 4. The id joins m_fetched only after this call, because rowCount
    // must still say 0 when the insertion is announced.
    beginInsertRows(parent, 0, int(run.steps.size()) - 1);
    m_fetched.insert(run.id);
    m_fetching = QUuid();
    endInsertRows();
}

const JournalRun& HistoryModel::run(const QModelIndex& index) const
{
    // Needs a valid index of this model. The reference points into m_runs and must not be kept
    // across a change of the history.
    return m_runs.at(isRun(index) ? index.row() : int(index.internalId() - 1));
}

QModelIndex HistoryModel::indexOf(const QUuid& runId) const
{
    for (qsizetype row = 0; row < m_runs.size(); ++row)
        if (m_runs.at(row).id == runId)
            return index(int(row), 0);
    return {};
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const JournalRun& journal = run(index);
    if (isRun(index)) {
        switch (role) {
        case Qt::DisplayRole: return DateText::abbreviated(journal.date);
        case CountRole: return countText(journal);
        case StepsLeftRole: return stepsLeft(journal);
        case UndoneRole: return stepsLeft(journal) == 0;
        case RunIdRole: return journal.id;
        default: return {};
        }
    }
    const JournalStep& step = journal.steps.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return Paths::fileName(step.from);
    case Qt::ToolTipRole: return step.from;
    case TargetRole: return targetText(step);
    case SymbolRole: return symbol(step.kind);
    case UndoNoteRole: return undoNote(step);
    default: return {};
    }
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return isRun(index) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QString HistoryModel::countText(const JournalRun& run)
{
    return QString::number(run.steps.size()) + QStringLiteral(" Aktion(en)");
}

QString HistoryModel::targetText(const JournalStep& step, const QString& home)
{
    if (step.kind == Kind::trash)
        return QStringLiteral("Papierkorb");
    if (!step.to)
        return {};
    return Paths::shortenedHome(Paths::parent(*step.to), home);
}

QString HistoryModel::targetText(const JournalStep& step)
{
    return targetText(step, KnownFolders::home());
}

QString HistoryModel::undoNote(const JournalStep& step)
{
    // A step that was taken back counts as such even if it also carries a failure text.
    if (step.undone)
        return QStringLiteral("Zurückgelegt");
    if (step.undoFailure)
        return u"Nicht zurückgelegt: " + *step.undoFailure;
    return {};
}

QString HistoryModel::symbol(AgentProposal::Kind kind)
{
    switch (kind) {
    case Kind::move: return QStringLiteral("arrow.right.doc.on.clipboard");
    case Kind::copy: return QStringLiteral("doc.on.doc");
    case Kind::rename: return QStringLiteral("pencil");
    case Kind::trash: return QStringLiteral("trash");
    }
    return {};
}

int HistoryModel::stepsLeft(const JournalRun& run)
{
    return run.stepsLeft();
}
