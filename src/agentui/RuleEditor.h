#pragma once

#include "agent/CleanupRule.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The sheet in which the user edits one cleanup rule: its name, the folder it looks
// at, the conditions a file must meet and what happens to matching files. It works on
// its own copy of the rule and reports once through onDone: with the edited rule for
// "Sichern", with nothing for "Abbrechen", Escape or closing the window. Values of
// controls that the chosen action hides are kept and saved as they are. Only an empty
// name or source folder blocks saving; nothing is trimmed or checked beyond that.
class RuleEditor final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleEditor)

public:
    using Done = std::function<void(const std::optional<CleanupRule>&)>;

    RuleEditor(const CleanupRule& rule, Done onDone, QWidget* parent = nullptr);
    ~RuleEditor() override;

    // The edited copy.
    const CleanupRule& rule() const { return m_rule; }

    // The actions of the sheet's controls.
    void save();
    void cancel();
    void addCondition();
    // Removes every condition with that id; the others keep their order.
    void removeCondition(const QUuid& id);
    void setAction(RuleAction action);
    // "Wählen …" of the source folder field and of the target folder fields.
    void chooseSource();
    void chooseTarget();

    // Closes the sheet without reporting (the window no longer wants it).
    void withdraw();

    void reject() override;

    // --- Parts shown, for tests ---

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* sourceField() const { return m_source; }
    QCheckBox* subfoldersToggle() const { return m_subfolders; }
    // The condition rows in their order: the kind picker, the value field and the
    // minus button of each.
    int conditionRowCount() const { return int(m_conditionRows.size()); }
    QComboBox* conditionKind(int row) const;
    QLineEdit* conditionValue(int row) const;
    QPushButton* addConditionButton() const { return m_addCondition; }
    bool showsNoConditionNote() const;
    QComboBox* actionPicker() const { return m_action; }
    // The block shown for the chosen action.
    QWidget* actionBlock() const;
    // The target folder field of the block shown ("Zielordner" or "Hauptordner"), or null.
    QLineEdit* targetField() const;
    QLineEdit* renameField() const { return m_rename; }
    // The orange note on the language model under "Mit KI einsortieren in".
    QLabel* modelNote() const { return m_modelNote; }
    QCheckBox* automaticToggle() const { return m_automatic; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    struct ConditionRow {
        QUuid id;
        QWidget* widget;
        QComboBox* kind;
        QLineEdit* value;
    };
    struct FolderField {
        QWidget* row;
        QLineEdit* field;
    };

    void setupViews();
    QWidget* makeWhereSection();
    QWidget* makeConditionsSection();
    QWidget* makeThenSection();
    QWidget* makeButtons();
    QWidget* makeTargetBlock(const QString& label, const QString& hint, bool withModelNote);
    FolderField makeFolderField(const QString& label, QWidget* parent, std::function<void()> choose);
    void updateConditions();
    void updateSave();
    void setTargetPath(const QString& path);
    // Asks the chooser for a folder, starting at the text, and hands the answer to
    // apply while this editor still reports.
    void choose(const QString& label, const QString& text, std::function<void(const QString&)> apply);
    void report(const std::optional<CleanupRule>& rule);

    CleanupRule m_rule;
    Done m_onDone;
    bool m_reported = false;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_source = nullptr;
    QCheckBox* m_subfolders = nullptr;
    QVBoxLayout* m_conditionsLayout = nullptr;
    QList<ConditionRow> m_conditionRows;
    QPushButton* m_addCondition = nullptr;
    QLabel* m_noConditions = nullptr;
    QComboBox* m_action = nullptr;
    QStackedWidget* m_blocks = nullptr;
    QList<QLineEdit*> m_targets;
    QLineEdit* m_rename = nullptr;
    QLabel* m_modelNote = nullptr;
    QCheckBox* m_automatic = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
