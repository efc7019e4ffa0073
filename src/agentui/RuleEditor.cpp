/*
 * Builds the form for one cleanup rule and writes each change straight into m_rule, so that saving
 * only has to hand that copy over. Condition rows are rebuilt from m_rule whenever one is added or
 * removed, while editing a row only changes its stored condition. The action picker, its block and
 * the target folder fields are kept in step by setAction() and setTargetPath(), which their own
 * signals call again until nothing differs any more. Saving and cancelling meet in report(), whose
 * flag m_reported also silences a folder choice that arrives late.
 */
#include "agentui/RuleEditor.h"

#include "agent/AgentAI.h"
#include "agentui/AgentStyle.h"
#include "core/FolderChooser.h"
#include "platform/FutureWatch.h"
#include "platform/TextStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One fixed orange for both notes, taken from no palette, so it is the same in a light and a dark
// theme.
const QColor kOrange(0xF0, 0x8C, 0x00);

QLabel* hint(const QString& text, QWidget* parent)
{
    return TextStyles::label(text, TextStyle::caption, parent, TextTone::secondary, true);
}

// Changes a copy of the label's palette and sets it back, since palette() gives read access only.
// Just the text colour is replaced; the rest stays as the label had it.
QLabel* orangeNote(const QString& text, QWidget* parent)
{
    QLabel* note = TextStyles::label(text, TextStyle::caption, parent, TextTone::primary, true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, kOrange);
    note->setPalette(palette);
    return note;
}

// The place of action in allRuleActions. It is also the action's row in the picker and its page in
// m_blocks, because both are filled from that list. The first listed action gives 0; one that is
// not listed would give the list's size, which is no valid row.
int actionIndex(RuleAction action)
{
    return int(std::find(allRuleActions.begin(), allRuleActions.end(), action) - allRuleActions.begin());
}

// The same for the kind picker of a condition row, which updateConditions() fills from
// allConditionKinds. The way back from a picker row to the kind is allConditionKinds.at(index), so
// picker and list must keep one order.
int kindIndex(ConditionKind kind)
{
    return int(std::find(allConditionKinds.begin(), allConditionKinds.end(), kind) - allConditionKinds.begin());
}

} // namespace

RuleEditor::RuleEditor(const CleanupRule& rule, Done onDone, QWidget* parent)
    : QDialog(parent)
    , m_rule(rule)
    , m_onDone(std::move(onDone))
{
    // Blocks the windows this sheet belongs to, while other windows of the application stay
    // usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Regel bearbeiten"));
    setFixedSize(640, 640);
    // Has to come first: the two calls below use m_addCondition, m_noConditions and m_save, which
    // are null until the views exist.
    setupViews();
    updateConditions();
    updateSave();
}

RuleEditor::~RuleEditor() = default;

// --- Views ---

void RuleEditor::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(TextStyles::heading(QStringLiteral("Regel bearbeiten"), TextStyle::title2, QFont::Bold, this));

    // The window has a fixed size but the form grows with each condition, so the form scrolls up
    // and down. Title and buttons are added to the outer layout and stay in sight.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(12);

    auto* nameRow = new QFormLayout;
    // The text goes in through the constructor, ahead of the connect. updateSave() needs m_save,
    // which makeButtons() creates last, so no textChanged may reach it while the form is still
    // being built.
    m_name = new QLineEdit(m_rule.name, form);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_rule.name = text;
        updateSave();
    });
    nameRow->addRow(QStringLiteral("Name"), m_name);
    column->addLayout(nameRow);
    column->addWidget(makeWhereSection());
    column->addWidget(makeConditionsSection());
    column->addWidget(makeThenSection());
    column->addStretch(1);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);
    layout->addWidget(makeButtons());
}

// Makes the pair of text field and "Wählen …" button. The caller places the row in its form, fills
// the field and connects it; choose runs on each click and is expected to write its answer back
// itself.
RuleEditor::FolderField RuleEditor::makeFolderField(const QString& label, QWidget* parent,
                                                     std::function<void()> choose)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(row);
    field->setAccessibleName(label);
    line->addWidget(field, 1);
    auto* button = new QPushButton(QStringLiteral("Wählen …"), row);
    // In a dialog a push button becomes the default one while it has the focus. Switching that off
    // here and on the other buttons leaves the Return key to "Sichern".
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, std::move(choose));
    line->addWidget(button);
    return {row, field};
}

// The group box is made without a parent; setupViews() adds it to the form's layout, which makes
// the form its parent. The other two sections work the same way.
QWidget* RuleEditor::makeWhereSection()
{
    auto* section = new QGroupBox(QStringLiteral("Wo?"));
    auto* form = new QFormLayout(section);
    const FolderField source = makeFolderField(QStringLiteral("Ordner"), section, [this] { chooseSource(); });
    m_source = source.field;
    m_source->setText(m_rule.sourcePath);
    connect(m_source, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_rule.sourcePath = text;
        updateSave();
    });
    form->addRow(QStringLiteral("Ordner"), source.row);
    m_subfolders = new QCheckBox(QStringLiteral("Auch Unterordner durchsuchen"), section);
    m_subfolders->setChecked(m_rule.includeSubfolders);
    connect(m_subfolders, &QCheckBox::toggled, this, [this](bool on) { m_rule.includeSubfolders = on; });
    form->addRow(m_subfolders);
    return section;
}

QWidget* RuleEditor::makeConditionsSection()
{
    auto* section = new QGroupBox(QStringLiteral("Wenn … (alle Bedingungen müssen passen)"));
    auto* column = new QVBoxLayout(section);
    // The rows get a layout of their own, so that rows rebuilt later still land above the button
    // and the note.
    m_conditionsLayout = new QVBoxLayout;
    m_conditionsLayout->setSpacing(6);
    column->addLayout(m_conditionsLayout);
    m_addCondition = AgentStyle::button(QStringLiteral("Bedingung hinzufügen"), QStringLiteral("plus"), section);
    m_addCondition->setAutoDefault(false);
    connect(m_addCondition, &QPushButton::clicked, this, &RuleEditor::addCondition);
    column->addWidget(m_addCondition, 0, Qt::AlignLeft);
    m_noConditions = orangeNote(QStringLiteral("Ohne Bedingung gilt die Regel für alle Dateien im Ordner."), section);
    column->addWidget(m_noConditions);
    return section;
}

// One page with a target folder, used for moving, copying and sorting by AI. The parameter is
// called hintText because a parameter named hint would hide the function hint() called below.
QWidget* RuleEditor::makeTargetBlock(const QString& label, const QString& hintText, bool withModelNote)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    const FolderField target = makeFolderField(label, block, [this] { chooseTarget(); });
    target.field->setText(m_rule.targetPath);
    connect(target.field, &QLineEdit::textChanged, this, &RuleEditor::setTargetPath);
    // setTargetPath() writes to the fields collected here, and targetField() searches them.
    m_targets.append(target.field);
    form->addRow(label, target.row);
    column->addLayout(form);
    column->addWidget(hint(hintText, block));
    if (withModelNote) {
        m_modelNote = orangeNote(AgentAI::statusText(), block);
        // Availability is asked once, while the sheet is built; nothing in this class updates the
        // note afterwards.
        m_modelNote->setVisible(!AgentAI::isAvailable());
        column->addWidget(m_modelNote);
    }
    return block;
}

QWidget* RuleEditor::makeThenSection()
{
    auto* section = new QGroupBox(QStringLiteral("Dann …"));
    auto* column = new QVBoxLayout(section);
    auto* form = new QFormLayout;
    m_action = new QComboBox(section);
    for (RuleAction action : allRuleActions)
        m_action->addItem(title(action));
    form->addRow(QStringLiteral("Aktion"), m_action);
    column->addLayout(form);

    // One block per action, in the picker's order; each keeps its values while hidden.
    m_blocks = new QStackedWidget(section);
    const QString pathHint =
        QStringLiteral("Platzhalter im Pfad: {Jahr} {Monat} {Tag} {Kategorie} – z. B. …/Bilder/{Jahr}-{Monat}");
    // Each pass must add exactly one page. If an action were left out, the pages after it would
    // move up by one and the picker would show the wrong block for them.
    for (RuleAction action : allRuleActions) {
        switch (action) {
        case RuleAction::move:
        case RuleAction::copy:
            m_blocks->addWidget(makeTargetBlock(QStringLiteral("Zielordner"), pathHint, false));
            break;
        case RuleAction::rename: {
            auto* block = new QWidget;
            auto* blockColumn = new QVBoxLayout(block);
            blockColumn->setContentsMargins(0, 0, 0, 0);
            auto* blockForm = new QFormLayout;
            m_rename = new QLineEdit(m_rule.renamePattern, block);
            connect(m_rename, &QLineEdit::textChanged, this, [this](const QString& text) { m_rule.renamePattern = text; });
            blockForm->addRow(QStringLiteral("Neuer Name"), m_rename);
            blockColumn->addLayout(blockForm);
            blockColumn->addWidget(hint(QStringLiteral("Platzhalter: {Datum} {Jahr} {Monat} {Tag} {Name} (bereinigt) "
                                                       "{Kategorie} – Endung bleibt erhalten."),
                                        block));
            m_blocks->addWidget(block);
            break;
        }
        case RuleAction::trash: {
            auto* block = new QWidget;
            auto* blockColumn = new QVBoxLayout(block);
            blockColumn->setContentsMargins(0, 0, 0, 0);
            blockColumn->addWidget(hint(QStringLiteral("Dateien kommen in den Papierkorb (nicht endgültig gelöscht)."),
                                        block));
            m_blocks->addWidget(block);
            break;
        }
        case RuleAction::aiSort:
            // The one call that asks for the model note. makeTargetBlock() keeps the note in
            // m_modelNote, so a second such call would replace the pointer to the first.
            m_blocks->addWidget(makeTargetBlock(
                QStringLiteral("Hauptordner"),
                QStringLiteral("Die KI wählt darin einen passenden Unterordner (z. B. „Rechnungen“, „Verträge“) "
                               "oder legt einen an."),
                true));
            break;
        }
    }
    column->addWidget(m_blocks);
    // The start values are set once entries and pages exist, as there is nothing to select before
    // that, and ahead of the connect, so that opening the sheet does not run setAction().
    m_action->setCurrentIndex(actionIndex(m_rule.action));
    m_blocks->setCurrentIndex(actionIndex(m_rule.action));
    connect(m_action, &QComboBox::currentIndexChanged, this, [this](int index) { setAction(allRuleActions.at(index)); });

    m_automatic = new QCheckBox(QStringLiteral("Automatisch ausführen (ohne Nachfrage)"), section);
    m_automatic->setChecked(m_rule.automatic);
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_rule.automatic = on; });
    column->addWidget(m_automatic);
    return section;
}

QWidget* RuleEditor::makeButtons()
{
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), buttons);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &RuleEditor::cancel);
    row->addWidget(m_cancel);
    m_save = AgentStyle::button(QStringLiteral("Sichern"), QString(), buttons, AgentStyle::ButtonKind::prominent);
    // Return in a text field presses this button; while updateSave() has it disabled, Return does
    // nothing.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &RuleEditor::save);
    row->addWidget(m_save);
    return buttons;
}

// Throws all rows away and builds them again from m_rule.conditions, so row n shows condition n.
// Called for a change in the number of conditions, not for an edit inside one: a rebuild would
// take the focus from the field being typed in.
void RuleEditor::updateConditions()
{
    // A row may go from a click of its own button.
    for (const ConditionRow& row : std::as_const(m_conditionRows))
        AgentStyle::retire(row.widget);
    m_conditionRows.clear();
    QWidget* section = m_addCondition->parentWidget();
    for (const RuleCondition& condition : std::as_const(m_rule.conditions)) {
        auto* widget = new QWidget(section);
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* kind = new QComboBox(widget);
        for (ConditionKind each : allConditionKinds)
            kind->addItem(title(each));
        kind->setFixedWidth(150);
        // Kind and value are filled in before their connects below, so that building a row does
        // not write back to the rule.
        kind->setCurrentIndex(kindIndex(condition.kind));
        kind->setAccessibleName(QStringLiteral("Bedingung"));
        row->addWidget(kind);
        auto* value = new QLineEdit(condition.value, widget);
        value->setPlaceholderText(placeholder(condition.kind));
        row->addWidget(value, 1);
        QToolButton* remove = AgentStyle::symbolButton(QStringLiteral("minus.circle"),
                                                       QStringLiteral("Bedingung entfernen"), TextStyle::body, widget);
        row->addWidget(remove);
        // Each control finds its condition by id, wherever it stands in the list now.
        const QUuid id = condition.id;
        // Holds the id by value and searches at the time of the change. A reference to condition
        // would dangle once the list has been changed by adding or removing. If the id is gone,
        // nothing happens.
        const auto edit = [this, id](auto&& change) {
            for (RuleCondition& stored : m_rule.conditions)
                if (stored.id == id)
                    change(stored);
        };
        // The value field sits in the same row widget as the picker and goes away with it, so the
        // captured pointer is good whenever this runs.
        connect(kind, &QComboBox::currentIndexChanged, this, [edit, value](int index) {
            const ConditionKind chosen = allConditionKinds.at(index);
            edit([chosen](RuleCondition& stored) { stored.kind = chosen; });
            value->setPlaceholderText(placeholder(chosen));
        });
        connect(value, &QLineEdit::textChanged, this,
                [edit](const QString& text) { edit([&text](RuleCondition& stored) { stored.value = text; }); });
        connect(remove, &QToolButton::clicked, this, [this, id] { removeCondition(id); });
        m_conditionsLayout->addWidget(widget);
        m_conditionRows.append({id, widget, kind, value});
    }
    m_noConditions->setVisible(m_rule.conditions.isEmpty());
}

// Runs after each change of name or source folder. The name "Bilder" with an empty folder keeps
// the button off; a single space as name together with a folder turns it on.
void RuleEditor::updateSave()
{
    m_save->setEnabled(!m_rule.name.isEmpty() && !m_rule.sourcePath.isEmpty());
}

QComboBox* RuleEditor::conditionKind(int row) const
{
    return m_conditionRows.at(row).kind;
}

QLineEdit* RuleEditor::conditionValue(int row) const
{
    return m_conditionRows.at(row).value;
}

bool RuleEditor::showsNoConditionNote() const
{
    // isHidden() tells only whether the note itself was switched off. isVisible() would also be
    // false as long as the sheet is not on screen.
    return !m_noConditions->isHidden();
}

QWidget* RuleEditor::actionBlock() const
{
    return m_blocks->currentWidget();
}

// Finds the collected field that lies inside the current page. The pages for renaming and the
// trash have none, so the search ends with null there.
QLineEdit* RuleEditor::targetField() const
{
    for (QLineEdit* field : m_targets)
        if (actionBlock()->isAncestorOf(field))
            return field;
    return nullptr;
}

// --- Actions ---

void RuleEditor::addCondition()
{
    // The condition is stored first and the rows follow from the rule; m_conditionRows is changed
    // nowhere but in updateConditions().
    m_rule.conditions.append(RuleCondition());
    updateConditions();
}

void RuleEditor::removeCondition(const QUuid& id)
{
    m_rule.conditions.removeIf([&id](const RuleCondition& condition) { return condition.id == id; });
    updateConditions();
}

void RuleEditor::setAction(RuleAction action)
{
    // Only the block shown changes; the target and the pattern keep their values.
    m_rule.action = action;
    // When called from code, this moves the picker, whose signal calls setAction() again with the
    // same action. The second call finds the index unchanged, so no further signal follows.
    m_action->setCurrentIndex(actionIndex(action));
    m_blocks->setCurrentIndex(actionIndex(action));
}

// Entered from typing in any target field and from the folder chooser. Typing "/a" in one field
// sets the others to "/a"; each of them calls back with the same path, finds no field that differs
// and stops. Without the comparison, fields would be written again for no change.
void RuleEditor::setTargetPath(const QString& path)
{
    m_rule.targetPath = path;
    // The blocks of the actions that have a target show the one path.
    for (QLineEdit* field : std::as_const(m_targets))
        if (field->text() != path)
            field->setText(path);
}

void RuleEditor::chooseSource()
{
    choose(QStringLiteral("Ordner"), m_rule.sourcePath, [this](const QString& folder) {
        m_rule.sourcePath = folder;
        // A new text also runs the field's textChanged handler, which stores the same folder
        // again.
        m_source->setText(folder);
        updateSave();
    });
}

void RuleEditor::chooseTarget()
{
    // Names the chooser after the label of the block shown. The answer goes to setTargetPath() and
    // not to one field, so it still fits when another action is picked while the chooser is open.
    const QString label = m_rule.action == RuleAction::aiSort ? QStringLiteral("Hauptordner")
                                                              : QStringLiteral("Zielordner");
    choose(label, m_rule.targetPath, [this](const QString& folder) { setTargetPath(folder); });
}

void RuleEditor::choose(const QString& label, const QString& text, std::function<void(const QString&)> apply)
{
    // An empty field means no starting folder, which is passed as nothing and not as an empty
    // path.
    const std::optional<QString> start = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    // The answer goes into the field that asked; an answer that arrives after the
    // editor has reported (or has gone) changes nothing.
    FutureWatch::whenFinished(this,
                              FolderChooser::chooseFolder(label + QStringLiteral(" wählen"), QStringLiteral("Wählen"),
                                                          start),
                              [this, apply = std::move(apply)](const QFuture<std::optional<QString>>& choice) {
                                  if (m_reported)
                                      return;
                                  // The chooser's own optional comes wrapped in a second one.
                                  // value_or() flattens the two, so nothing at either level leaves
                                  // the field as it was.
                                  if (const auto folder = FutureWatch::result(choice).value_or(std::nullopt))
                                      apply(*folder);
                              });
}

void RuleEditor::save()
{
    // save() can be called without the button, so the condition for saving is checked here again
    // through the button's state.
    if (!m_save->isEnabled())
        return;
    report(m_rule);
    accept();
}

void RuleEditor::cancel()
{
    report(std::nullopt);
    // Names the base class on purpose: the override below calls cancel(), so a plain reject()
    // would run in a circle.
    QDialog::reject();
}

void RuleEditor::reject()
{
    // Escape and closing the window cancel, like "Abbrechen".
    cancel();
}

void RuleEditor::withdraw()
{
    // Set before closing, so neither report() nor a folder choice still under way has any effect.
    // The base class's reject() skips cancel().
    m_reported = true;
    QDialog::reject();
}

void RuleEditor::report(const std::optional<CleanupRule>& rule)
{
    if (m_reported)
        return;
    // Set before the callback runs, so that a callback which calls cancel() or save() in turn does
    // not get a second report.
    m_reported = true;
    if (m_onDone)
        m_onDone(rule);
}
