#pragma once

#include "agent/AgentProposal.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

class AgentState;

// The agent's open proposals as a list model, one row per proposal in the agent's
// order. The check state of a row is whether the proposal is ticked: reading it asks
// the agent's `chosen`, setting it adds or removes the id there. The model follows the
// agent: proposals appended at the end come in as inserted rows and proposals taken
// out leave as removed rows, so a long list keeps its place; a change of the ticks
// only redraws. The folder that holds all sources, and the names that more than one
// row has (whose rows then name their folder), are worked out once per change of the
// list.
class ProposalListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProposalListModel)

public:
    enum Role {
        // ProposalRow::target.
        TargetRole = Qt::UserRole + 1,
        ReasonRole,
        // AgentProposal::Kind as an int.
        KindRole,
        IsFolderRole,
        NeedsReviewRole,
        SourceRole,
        IdRole,
        // For a row whose name another listed row has too, the folder it lies in
        // (ProposalRow::sourceFolder); empty otherwise.
        FolderHintRole,
    };

    explicit ProposalListModel(AgentState& agent, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const AgentProposal& proposal(int row) const { return m_rows.at(row); }
    // The ids of every listed proposal.
    QSet<QUuid> ids() const;
    // ProposalRow::commonFolder of the listed proposals.
    const std::optional<QString>& commonFolder() const { return m_commonFolder; }

private:
    void handleProposalsChanged();
    void handleChosenChanged();
    // Brings the rows in line by removals and appends; false when the order changed.
    bool followEdits(const QList<AgentProposal>& next);

    // Works out the names that more than one row has; true when that changed.
    bool updateRepeatedNames();

    AgentState& m_agent;
    QList<AgentProposal> m_rows;
    std::optional<QString> m_commonFolder;
    QSet<QString> m_repeatedNames;
};
