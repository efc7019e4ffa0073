#pragma once

#include "agent/JournalRun.h"

#include <QAbstractItemModel>
#include <QList>
#include <QSet>
#include <QUuid>

class AgentState;

// The agent's journal as a tree: one top-level row per executed run, newest first as
// the agent keeps them, and below it one row per step, in the order the steps ran.
// A run's steps become rows only when a view expands the run (fetchMore), so a long
// journal costs one row per run. A change of the journal starts the model afresh;
// the view keeps which runs are open. The texts are pure functions of the records.
class HistoryModel final : public QAbstractItemModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryModel)

public:
    enum Role {
        // Of a run: countText, stepsLeft, whether nothing is left to undo, the id.
        CountRole = Qt::UserRole + 1,
        StepsLeftRole,
        UndoneRole,
        RunIdRole,
        // Of a step: targetText, the kind's symbol and undoNote.
        TargetRole,
        SymbolRole,
        UndoNoteRole,
    };

    explicit HistoryModel(AgentState& agent, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The run of a top-level row, or of the row a step row belongs to.
    const JournalRun& run(const QModelIndex& index) const;
    // The top-level row of the run with this id; invalid when it is not listed.
    QModelIndex indexOf(const QUuid& runId) const;
    bool isRun(const QModelIndex& index) const { return index.isValid() && index.internalId() == 0; }

    // --- Texts ---

    // The number of steps and " Aktion(en)", the same wording for every number.
    static QString countText(const JournalRun& run);
    // "Papierkorb" for a trash step; else the folder that holds `to`, with the home
    // folder written as "~"; empty without a `to`.
    static QString targetText(const JournalStep& step, const QString& home);
    static QString targetText(const JournalStep& step);
    // What undo did with the step: "Zurückgelegt", or "Nicht zurückgelegt: " and the
    // reason; empty before any undo.
    static QString undoNote(const JournalStep& step);
    // The symbol of a step's kind.
    static QString symbol(AgentProposal::Kind kind);
    // How many steps of the run an undo would still take back: those it has not taken
    // back yet (a partly failed undo leaves the others open), none once the run is undone.
    static int stepsLeft(const JournalRun& run);

private:
    void handleHistoryChanged();

    AgentState& m_agent;
    QList<JournalRun> m_runs;
    // Runs whose steps are rows, and the run whose rows are being added.
    QSet<QUuid> m_fetched;
    QUuid m_fetching;
};
