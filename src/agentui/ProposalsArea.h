#pragma once

#include <QWidget>

class BrowserModel;
class CleanupAgent;
class EmptyStateView;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class ProposalDelegate;
class ProposalListModel;

// The cleanup area of the agent window: the agent's open proposals to tick, carry out
// or discard, or, with none, the note that everything is tidy. The list draws its rows
// itself (ProposalListModel, ProposalDelegate), so thousands of proposals scroll
// smoothly. Each row's menu shows the item in the window's first pane, opens it or
// discards the proposal; the bar below ticks and discards in bulk, hands the list to
// the outside assistant (in-house edition only) and carries out the ticked ones, after
// which the pane lists its folder again. Everything it shows and changes is the
// agent's.
class ProposalsArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProposalsArea)

public:
    ProposalsArea(BrowserModel& model, CleanupAgent& agent, QWidget* parent = nullptr);

    // --- What the bar's buttons do ---

    // Ticks every listed proposal, in place of the ticks before.
    void chooseAll();
    void chooseNone();
    void discardAll();
    // Discards the proposals without a tick.
    void discardUnchosen();
    // Carries out the ticked proposals, then lists the pane's folder again; the pane
    // reloads also when this area is gone by then.
    void executeChosen();
    void handOver();

    // The menu of a row; the caller shows it, and it deletes itself when closed. Its
    // first action works on the pane, which outlives this area: showing the item
    // leaves the agent screen.
    QMenu* makeRowMenu(int row);

    // Navigates the pane to the folder that holds source and selects exactly source
    // there; when the folder cannot be shown, the pane reports it and its selection
    // stays as it is.
    static void showInPane(BrowserModel& model, const QString& source);

    // "N ausgewählt", the same wording for every number.
    static QString countText(qsizetype count);

    // --- Parts, for tests ---

    QListView* list() const { return m_list; }
    ProposalListModel* listModel() const { return m_listModel; }
    ProposalDelegate* delegate() const { return m_delegate; }
    bool isEmptyStateShown() const;
    EmptyStateView* emptyState() const { return m_empty; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* executeButton() const { return m_execute; }
    QPushButton* handOverButton() const { return m_handOver; }

private:
    void setupModel();
    void setupViews();
    QWidget* makeBar(QWidget* parent);
    void updateContent();
    void updateBar();
    void handleContextMenu(const QPoint& position);

    BrowserModel& m_model;
    CleanupAgent& m_agent;
    ProposalListModel* m_listModel = nullptr;
    ProposalDelegate* m_delegate = nullptr;
    QStackedWidget* m_stack = nullptr;
    EmptyStateView* m_empty = nullptr;
    QWidget* m_listPage = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_handOver = nullptr;
};
