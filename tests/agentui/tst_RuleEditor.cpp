/*
 * Checks the dialog in which a cleanup rule is edited: rules go in through the constructor, fields
 * and buttons are operated as a user would, and the outcome arrives through a callback. That
 * callback gets the edited rule on saving and nothing on cancelling, and it must come once per
 * editor. Folder choosers are scripted, so their answers can be given late, after the rows have
 * changed or even after the editor has gone. Tests read either the editor's current rule() or the
 * rule that was reported.
 */
#include "agent/AgentAI.h"
#include "agent/AgentTestSupport.h"
#include "agentui/RuleEditor.h"
#include "support/ScriptedChooser.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace {

using AgentTestSupport::condition;

// An editor and what it reported.
struct RuleEditing {
    // Tells "not finished yet" from "cancelled", since result is empty in both cases.
    int reports = 0;
    std::optional<CleanupRule> result;
    // Declared last and therefore destroyed first, while the two members that its callback writes
    // to still exist.
    std::unique_ptr<RuleEditor> editor;

    // The callback captures this, so the object has to stay where it was built for as long as the
    // editor lives.
    explicit RuleEditing(const CleanupRule& rule = CleanupRule())
        : editor(std::make_unique<RuleEditor>(rule, [this](const std::optional<CleanupRule>& done) {
            ++reports;
            result = done;
        }))
    {
        editor->show();
    }
};

QStringList values(const QList<RuleCondition>& conditions)
{
    QStringList made;
    for (const RuleCondition& each : conditions)
        made.append(each.value);
    return made;
}

// A row has no accessor of its own, so its button is reached through the parent of its value
// field. This relies on each row being a widget of its own; with a common parent, the first row's
// button would be found every time.
QToolButton* minusOfRow(RuleEditor& editor, int row)
{
    return editor.conditionValue(row)->parentWidget()->findChild<QToolButton*>();
}

} // namespace

class tst_RuleEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshRuleCanBeSavedAtOnce()
    {
        RuleEditing editing;
        RuleEditor& editor = *editing.editor;
        QCOMPARE(editor.size(), QSize(640, 640));
        QCOMPARE(editor.nameField()->text(), QStringLiteral("Neue Regel"));
        // A rule starts out with a name and a source, the two things saving needs, so it can be
        // saved without typing anything.
        QCOMPARE(editor.sourceField()->text(), CleanupRule::defaultSourcePath());
        QVERIFY(editor.saveButton()->isEnabled());
        QVERIFY(editor.saveButton()->isDefault());
        QVERIFY(editor.showsNoConditionNote());
        QCOMPARE(editor.actionPicker()->currentText(), QStringLiteral("Verschieben nach"));
    }

    void saveEnabled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("leerer Name") << "" << "/a" << false;
        // Only a truly empty text blocks saving. A single space counts as a name and is kept as it
        // is.
        QTest::newRow("ein Leerzeichen als Name") << " " << "/a" << true;
        QTest::newRow("leere Quelle") << "Regel" << "" << false;
        QTest::newRow("beides gesetzt") << "Regel" << "/a" << true;
    }

    void saveEnabled()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(bool, enabled);
        RuleEditing editing;
        editing.editor->nameField()->setText(name);
        editing.editor->sourceField()->setText(source);
        QCOMPARE(editing.editor->saveButton()->isEnabled(), enabled);
        // Return in the name field presses the default button, so it must obey the same condition
        // as a click: one report when saving is allowed, none otherwise.
        QTest::keyClick(editing.editor->nameField(), Qt::Key_Return);
        QCOMPARE(editing.reports, enabled ? 1 : 0);
        if (enabled) {
            QCOMPARE(editing.result->name, name); // nothing trimmed
            QCOMPARE(editing.result->sourcePath, source);
        }
    }

    void hiddenFieldsKeepTheirValues()
    {
        CleanupRule rule;
        rule.targetPath = QStringLiteral("/ziel/Bilder");
        RuleEditing editing(rule);
        RuleEditor& editor = *editing.editor;
        QCOMPARE(editor.targetField()->text(), QStringLiteral("/ziel/Bilder"));
        editor.actionPicker()->setCurrentIndex(2); // "Umbenennen"
        // The field exists only while the chosen action uses it, so targetField() must be fetched
        // again after each change of action and may be null.
        QVERIFY(!editor.targetField());
        editor.renameField()->setText(QStringLiteral("{Jahr} {Name}"));
        editor.actionPicker()->setCurrentIndex(0);
        QCOMPARE(editor.targetField()->text(), QStringLiteral("/ziel/Bilder"));
        editor.actionPicker()->setCurrentIndex(2);
        editor.saveButton()->click();
        QCOMPARE(editing.result->action, RuleAction::rename);
        QCOMPARE(editing.result->renamePattern, QStringLiteral("{Jahr} {Name}"));
        // The saved rule keeps the target although renaming does not show it, so switching back
        // later does not lose the path.
        QCOMPARE(editing.result->targetPath, QStringLiteral("/ziel/Bilder"));
    }

    void modelNoteUnderAiSort()
    {
        RuleEditing editing;
        RuleEditor& editor = *editing.editor;
        editor.actionPicker()->setCurrentIndex(4);
        QCOMPARE(editor.actionPicker()->currentText(), QStringLiteral("Mit KI einsortieren in"));
        QVERIFY(editor.targetField());
        QCOMPARE(editor.modelNote()->text(), AgentAI::statusText());
        // isVisibleTo() asks whether the note would show along with the editor, whatever the
        // window's state. Comparing with isAvailable() lets the test pass on machines with and
        // without a model.
        QCOMPARE(editor.modelNote()->isVisibleTo(&editor), !AgentAI::isAvailable());
    }

    void cancelReportsNothing()
    {
        RuleEditing editing;
        editing.editor->nameField()->setText(QStringLiteral("Anders"));
        editing.editor->addCondition();
        // Escape must take the same way out as the cancel button: one report without a rule, in
        // spite of the changed name and the added condition.
        QTest::keyClick(editing.editor.get(), Qt::Key_Escape);
        QCOMPARE(editing.reports, 1);
        QCOMPARE(editing.result, std::nullopt);
        editing.editor->cancelButton()->click(); // reports only once
        QCOMPARE(editing.reports, 1);
    }

    void conditionsKeyedById()
    {
        CleanupRule rule;
        rule.conditions = {condition(ConditionKind::nameContains, QStringLiteral("a")),
                           condition(ConditionKind::extensionIs, QStringLiteral("b")),
                           condition(ConditionKind::olderThanDays, QStringLiteral("c"))};
        RuleEditing editing(rule);
        RuleEditor& editor = *editing.editor;
        QVERIFY(!editor.showsNoConditionNote());
        // Removing the middle row must take "b" with it and move "c" up to row 1, value and kind
        // together.
        minusOfRow(editor, 1)->click();
        QCOMPARE(editor.conditionRowCount(), 2);
        QCOMPARE(editor.conditionValue(1)->text(), QStringLiteral("c"));
        QCOMPARE(values(editor.rule().conditions), (QStringList{"a", "c"}));

        // A kind change keeps the value; only the placeholder follows the kind.
        editor.conditionKind(1)->setCurrentIndex(4);
        QCOMPARE(editor.conditionValue(1)->placeholderText(), QStringLiteral("z. B. 500"));
        QCOMPARE(editor.rule().conditions.at(1).kind, ConditionKind::largerThanMB);
        QCOMPARE(editor.rule().conditions.at(1).value, QStringLiteral("c"));

        editor.addConditionButton()->click();
        QCOMPARE(editor.rule().conditions.last().kind, ConditionKind::extensionIs);
        QCOMPARE(editor.conditionValue(2)->placeholderText(), QStringLiteral("z. B. pdf, jpg, png"));
        // Goes from the last row to the first, so that the rows still to be removed keep their
        // numbers.
        for (int row = 2; row >= 0; --row)
            minusOfRow(editor, row)->click();
        QVERIFY(editor.showsNoConditionNote());
    }

    void chooserWritesTheFieldThatAsked()
    {
        // Must exist before the editor asks for a folder. It records the request and holds it open
        // until answer() is called.
        TestSupport::ScriptedChooser chooser;
        RuleEditing editing;
        RuleEditor& editor = *editing.editor;
        editor.chooseTarget();
        QCOMPARE(chooser.title, QStringLiteral("Zielordner wählen"));
        QCOMPARE(chooser.prompt, QStringLiteral("Wählen"));
        QCOMPARE(chooser.start, std::nullopt); // empty field: no start folder
        // The rows change while the chooser is open; the answer still goes to the target.
        editor.addCondition();
        editor.addCondition();
        chooser.answer(QStringLiteral("/ablage/Bilder"));
        QTRY_COMPARE(editor.targetField()->text(), QStringLiteral("/ablage/Bilder"));
        QCOMPARE(editor.rule().targetPath, QStringLiteral("/ablage/Bilder"));
        QCOMPARE(editor.sourceField()->text(), CleanupRule::defaultSourcePath());

        editor.chooseSource();
        QCOMPARE(chooser.title, QStringLiteral("Ordner wählen"));
        QCOMPARE(chooser.start, std::optional<QString>(CleanupRule::defaultSourcePath()));
        chooser.answer(std::nullopt); // cancelled: the text stays
        // That nothing changed can be shown only after the queued answer has been delivered;
        // checking earlier would pass in any case.
        TestSupport::drainQueue();
        QCOMPARE(editor.sourceField()->text(), CleanupRule::defaultSourcePath());
    }

    void answerAfterClosingChangesNothing()
    {
        TestSupport::ScriptedChooser chooser;
        RuleEditing editing;
        editing.editor->chooseSource();
        editing.editor->cancelButton()->click();
        chooser.answer(QStringLiteral("/anderswo"));
        TestSupport::drainQueue();
        // The cancelled editor is still owned by the test, so its field can be read. The late
        // answer must neither change it nor cause a second report.
        QCOMPARE(editing.editor->sourceField()->text(), CleanupRule::defaultSourcePath());
        QCOMPARE(editing.reports, 1);

        // Nor once the editor has gone.
        editing.editor->chooseTarget();
        // Destroys the editor while its request is still open. There is nothing left to compare:
        // the test passes if delivering the answer does not touch the deleted object.
        editing.editor.reset();
        chooser.answer(QStringLiteral("/anderswo"));
        TestSupport::drainQueue();
    }
};

ORVALIS_TEST_MAIN(tst_RuleEditor)
#include "tst_RuleEditor.moc"
