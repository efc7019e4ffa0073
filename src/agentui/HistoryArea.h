#pragma once

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

struct JournalRun;
class BrowserModel;
class CleanupAgent;
class EmptyStateView;
class HistoryModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;

// The history area of the agent window: the agent's executed runs, newest first, each
// a row with its date, its number of actions and "Rückgängig" (or "rückgängig
// gemacht" once nothing is left to take back), which opens to the run's single steps.
// An undo runs in the agent without stopping the window; the agent's status line
// tells the outcome, and the window's first pane lists its folder again once it is
// done. "Rückgängig" waits while the agent is at work, so an undo never meets an
// execution. Which runs are open is kept by run across changes of the journal.
class HistoryArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryArea)

public:
    HistoryArea(BrowserModel& model, CleanupAgent& agent, QWidget* parent = nullptr);

    // Takes the run back through the agent, then reloads the pane; the pane reloads
    // also when this area is gone by then.
    void undo(const JournalRun& run);

    // --- Parts, for tests ---
    QTreeView* tree() const { return m_tree; }
    HistoryModel* historyModel() const { return m_model; }
    bool isEmptyStateShown() const;
    EmptyStateView* emptyState() const { return m_empty; }
    // The label row of the run in this top-level row, and its undo button (null once
    // the run is undone).
    QWidget* runLabel(int row) const;
    QPushButton* undoButton(int row) const;

private:
    void setupViews();
    void handleReset();
    void makeRunLabels(int first, int last);
    QWidget* makeRunLabel(int row);
    void updateButtons();

    BrowserModel& m_pane;
    CleanupAgent& m_agent;
    HistoryModel* m_model = nullptr;
    QStackedWidget* m_stack = nullptr;
    EmptyStateView* m_empty = nullptr;
    QTreeView* m_tree = nullptr;
    QSet<QUuid> m_expanded;
};
