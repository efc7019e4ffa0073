#pragma once

#include "agent/CleanupRule.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class CleanupAgent;
class LinesLabel;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class RuleRow;
class SwitchButton;

// The content of the sheet "Aufräum-Regeln": the agent's rules in the order the agent
// tests them, each row with its switch, name, the badge "automatisch", a summary and
// "Bearbeiten"; rows can be dragged to a new place. A bottom bar adds a new rule
// (through the rule editor) or a copy of an example rule. It keeps no state of its
// own: every change is written through the agent, which saves it at once, and editing
// is asked of the agent window, which opens the rule editor.
class RulesSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RulesSheet)

public:
    explicit RulesSheet(CleanupAgent& agent, QWidget* parent = nullptr);
    ~RulesSheet() override;

    // One rule as a German sentence: its folder, its conditions and what it does
    // ("In „Downloads“, wenn Endung ist pdf → Verschieben nach ~/Dokumente/PDF").
    // Target folders show the home folder as "~".
    static QString summary(const CleanupRule& rule, const QString& home);
    static QString summary(const CleanupRule& rule);

    // The list with the rules at the given rows taken out and put back, in their
    // order, before the rule that stood at offset (0 … count; count is the end).
    static QList<CleanupRule> moved(QList<CleanupRule> rules, QList<int> rows, int offset);

    // --- The actions of the rows and the bottom bar ---

    // Asks for the rule editor on the stored rule, or on a new rule.
    void edit(const QUuid& id);
    void addNew();
    // Appends a copy with a new id and " (Kopie)" after its name.
    void duplicate(const QUuid& id);
    // Removes every rule with that id.
    void remove(const QUuid& id);
    // Appends a copy of the example rule with that index.
    void addExample(int index);
    void setRuleEnabled(const QUuid& id, bool enabled);
    // Moves the rules at the rows before the rule at offset and writes the list once.
    void moveRows(const QList<int>& rows, int offset);

    // --- Parts shown, for tests ---

    QListWidget* list() const { return m_list; }
    int rowCount() const;
    RuleRow* row(int index) const;
    QPushButton* newButton() const { return m_new; }
    QPushButton* examplesButton() const { return m_examples; }
    // The context menu of a row, made anew; the caller owns it.
    QMenu* makeRowMenu(const QUuid& id);

Q_SIGNALS:
    // The rule editor is asked for on this rule.
    void editRequested(const CleanupRule& rule);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    QWidget* makeBottomBar();
    void updateRows();
    void updateRowHeights();

    CleanupAgent& m_agent;
    QListWidget* m_list = nullptr;
    QList<QUuid> m_rowIds;
    QPushButton* m_new = nullptr;
    QPushButton* m_examples = nullptr;
};

// One row of the rules sheet: the switch, the name with the badge, the summary and
// "Bearbeiten". It shows a rule and reports what the user does with it.
class RuleRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleRow)

public:
    explicit RuleRow(QWidget* parent = nullptr);

    void setRule(const CleanupRule& rule);
    const QUuid& id() const { return m_id; }

    SwitchButton* enabledSwitch() const { return m_switch; }
    QString name() const;
    bool showsBadge() const;
    QString summary() const;
    QPushButton* editButton() const { return m_edit; }

Q_SIGNALS:
    void enabledToggled(bool enabled);
    void editClicked();

private:
    QUuid m_id;
    SwitchButton* m_switch = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_badge = nullptr;
    LinesLabel* m_summary = nullptr;
    QPushButton* m_edit = nullptr;
};
