/*
 * Tests the sheet that lists the cleanup rules, from the one-line summary of a rule to editing it
 * in a dialog over the sheet. The agent owns the rules: the sheet's buttons, switches and menus
 * change them there, and the rows follow. Rules are addressed by id, so equal names do no harm,
 * while reordering works on row numbers. The sheet never edits a rule itself but asks for an
 * editor by signal; the last test runs that path through the whole view.
 */
#include "AgentViewFixture.h"
#include "agent/AgentTestSupport.h"
#include "agentui/RuleEditor.h"
#include "agentui/RulesSheet.h"
#include "agentui/SwitchButton.h"
#include "support/WidgetTestMain.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using AgentTestSupport::condition;
using AgentTestSupport::rule;
using AgentTestSupport::ruleNames;

namespace {

// A fixed home folder, handed to summary() by the data tests, makes the shortened paths the same
// for every account that runs them.
const QString kHome = QStringLiteral("/home/anna");
const QString kDownloads = QStringLiteral("/home/anna/Downloads");

QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A sheet over an agent of its own.
struct Sheet {
    // The sheet is built on the fixture's agent, so the fixture has to be declared first: it is
    // then created before the sheet and destroyed after it.
    AgentViewFixture fixture;
    RulesSheet sheet{fixture.agent};

    Sheet(const QList<CleanupRule>& rules = {})
    {
        // The rules arrive after the sheet has been built, so its rows must come from following
        // the agent and not just from the constructor.
        fixture.agent.setRules(rules);
        sheet.resize(820, 500);
        sheet.show();
    }

    void fromMenu(const QUuid& id, const QString& text)
    {
        // makeRowMenu() hands the menu to the caller, so it is freed here once the action has run.
        std::unique_ptr<QMenu> menu(sheet.makeRowMenu(id));
        actionNamed(menu.get(), text)->trigger();
    }
};

} // namespace

class tst_RulesSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summary_data()
    {
        QTest::addColumn<CleanupRule>("rule");
        QTest::addColumn<QString>("expected");
        const QString pdf = kHome + QStringLiteral("/Dokumente/PDF");
        QTest::newRow("keine Bedingung") << rule(QStringLiteral("R"), kDownloads, RuleAction::move, pdf)
                                         << "In „Downloads“ → Verschieben nach ~/Dokumente/PDF";
        QTest::newRow("zwei Bedingungen")
            << rule(QStringLiteral("R"), kDownloads, RuleAction::move, pdf,
                    {condition(ConditionKind::extensionIs, QStringLiteral("pdf")),
                     condition(ConditionKind::nameContains, QStringLiteral("Rechnung, Beleg"))})
            << "In „Downloads“, wenn Endung ist pdf und Name enthält Rechnung, Beleg → Verschieben nach ~/Dokumente/PDF";
        // The target is set but must not appear, since renaming uses the pattern instead. The row
        // for the trash below checks the same for an action without any target.
        CleanupRule renaming = rule(QStringLiteral("R"), kDownloads, RuleAction::rename, pdf);
        renaming.includeSubfolders = true;
        QTest::newRow("Umbenennen, mit Unterordnern")
            << renaming << "In „Downloads“ (mit Unterordnern) → Umbenennen in „{Datum} {Name}“";
        QTest::newRow("Papierkorb mit Ziel") << rule(QStringLiteral("R"), kDownloads, RuleAction::trash, pdf)
                                             << "In „Downloads“ → In den Papierkorb";
        QTest::newRow("Ziel außerhalb von Home")
            << rule(QStringLiteral("R"), kDownloads, RuleAction::copy, QStringLiteral("/mnt/Sicherung"))
            << "In „Downloads“ → Kopieren nach /mnt/Sicherung";
        // The home path is replaced wherever it occurs, not just at the start: "/mnt/kopie" +
        // "/home/anna" + "/Belege" turns into "/mnt/kopie~/Belege".
        QTest::newRow("Home mitten im Pfad")
            << rule(QStringLiteral("R"), kDownloads, RuleAction::aiSort, QStringLiteral("/mnt/kopie/home/anna/Belege"))
            << "In „Downloads“ → Mit KI einsortieren in /mnt/kopie~/Belege";
        // "/home/annabel" begins with the characters of the home path, but the folder name goes
        // on, so it has to stay unshortened.
        QTest::newRow("anderer Nutzer mit gleichem Anfang")
            << rule(QStringLiteral("R"), kDownloads, RuleAction::move, QStringLiteral("/home/annabel/Bilder"))
            << "In „Downloads“ → Verschieben nach /home/annabel/Bilder";
    }

    void summary()
    {
        QFETCH(CleanupRule, rule);
        QFETCH(QString, expected);
        QCOMPARE(RulesSheet::summary(rule, kHome), expected);
    }

    void rowsShowTheRules()
    {
        CleanupRule automatic = rule(QStringLiteral("Bildschirmfotos"), kDownloads, RuleAction::trash);
        automatic.automatic = true;
        CleanupRule off = rule(QStringLiteral("Aus"), kDownloads, RuleAction::trash);
        off.enabled = false;
        Sheet sheet({automatic, off});
        QCOMPARE(sheet.sheet.rowCount(), 2);
        RuleRow* first = sheet.sheet.row(0);
        QCOMPARE(first->name(), QStringLiteral("Bildschirmfotos"));
        QVERIFY(first->showsBadge());
        QVERIFY(first->enabledSwitch()->isChecked());
        QCOMPARE(first->summary(), RulesSheet::summary(automatic));
        QVERIFY(!sheet.sheet.row(1)->showsBadge());
        QVERIFY(!sheet.sheet.row(1)->enabledSwitch()->isChecked());

        // Switching a rule off writes it and leaves the row where it is.
        first->enabledSwitch()->click();
        QVERIFY(!sheet.fixture.agent.rules().at(0).enabled);
        // Compares the pointers: the row widget must be the same one, updated in place. A rebuilt
        // row would also leave the local first dangling.
        QCOMPARE(sheet.sheet.row(0), first);
        QCOMPARE(ruleNames(sheet.fixture.agent.rules()), (QStringList{"Bildschirmfotos", "Aus"}));
        QVERIFY(!first->enabledSwitch()->isChecked());
    }

    void emptyListStillOffersTheBar()
    {
        Sheet sheet;
        QCOMPARE(sheet.sheet.rowCount(), 0);
        QVERIFY(sheet.sheet.newButton()->isVisible());
        QCOMPARE(sheet.sheet.examplesButton()->width(), 220);
        QStringList names;
        for (const QAction* action : sheet.sheet.examplesButton()->menu()->actions())
            names.append(action->text());
        // The menu is built from exampleRules(), in that order, which lets a test pick an example
        // by its position.
        QCOMPARE(names, ruleNames(CleanupAgent::exampleRules()));
    }

    void rowMenuOffersItsActions()
    {
        Sheet sheet({rule(QStringLiteral("A"), kDownloads, RuleAction::trash)});
        std::unique_ptr<QMenu> menu(sheet.sheet.makeRowMenu(sheet.fixture.agent.rules().at(0).id));
        QStringList texts;
        // Separators are written as a dash here, so the comparison also fixes where "Löschen" is
        // set apart.
        for (const QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(texts, (QStringList{"Bearbeiten", "Duplizieren", "—", "Löschen"}));
    }

    void duplicateTwiceAndACopy()
    {
        Sheet sheet({rule(QStringLiteral("A"), kDownloads, RuleAction::trash)});
        const QUuid original = sheet.fixture.agent.rules().at(0).id;
        sheet.fromMenu(original, QStringLiteral("Duplizieren"));
        sheet.fromMenu(original, QStringLiteral("Duplizieren"));
        sheet.fromMenu(sheet.fixture.agent.rules().at(1).id, QStringLiteral("Duplizieren"));
        const QList<CleanupRule>& rules = sheet.fixture.agent.rules();
        // Copies go to the end of the list, not next to their original. After two copies of "A"
        // the list is A, A (Kopie), A (Kopie); copying the rule at position 1 then adds "A (Kopie)
        // (Kopie)" as the fourth. Names may repeat, only the ids have to differ.
        QCOMPARE(ruleNames(rules), (QStringList{"A", "A (Kopie)", "A (Kopie)", "A (Kopie) (Kopie)"}));
        QSet<QUuid> ids;
        for (const CleanupRule& each : rules)
            ids.insert(each.id);
        QCOMPARE(ids.size(), 4);
        QCOMPARE(sheet.sheet.rowCount(), 4);
        QCOMPARE(sheet.sheet.row(3)->name(), QStringLiteral("A (Kopie) (Kopie)"));
    }

    void exampleTwiceThenOneDeleted()
    {
        Sheet sheet;
        QAction* example = sheet.sheet.examplesButton()->menu()->actions().at(2);
        example->trigger();
        example->trigger();
        // A copy of the list, because the ids of both rules are still needed after the deletion
        // has shortened the agent's own list.
        const QList<CleanupRule> rules = sheet.fixture.agent.rules();
        QCOMPARE(rules.size(), 2);
        QCOMPARE(rules.at(0).name, CleanupAgent::exampleRules().at(2).name);
        QCOMPARE(rules.at(1).name, rules.at(0).name);
        QVERIFY(rules.at(0).id != rules.at(1).id);
        sheet.fromMenu(rules.at(0).id, QStringLiteral("Löschen"));
        QCOMPARE(sheet.fixture.agent.rules().size(), 1);
        QCOMPARE(sheet.fixture.agent.rules().at(0).id, rules.at(1).id);
        // The agent's list is shorter at once, whereas the row may take a turn of the event loop
        // to go, so this check waits.
        QTRY_COMPARE(sheet.sheet.rowCount(), 1);
    }

    void moved_data()
    {
        QTest::addColumn<QList<int>>("rows");
        // The offset is a gap in the list as it was before the move: 0 lies before the first of
        // four rules and 4 behind the last.
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("letzte nach oben") << QList<int>{3} << 0 << QStringList{"D", "A", "B", "C"};
        QTest::newRow("erste ans Ende") << QList<int>{0} << 4 << QStringList{"B", "C", "D", "A"};
        QTest::newRow("erste vor die zweite: bleibt") << QList<int>{0} << 1 << QStringList{"A", "B", "C", "D"};
        QTest::newRow("erste hinter die zweite") << QList<int>{0} << 2 << QStringList{"B", "A", "C", "D"};
        // Rows 0 and 3 go into the gap between B and C. Taking A out from above the gap must not
        // shift it: B stays before it, then come A and D in their old order, then C.
        QTest::newRow("zwei über und unter dem Ziel") << QList<int>{0, 3} << 2 << QStringList{"B", "A", "D", "C"};
    }

    void moved()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, offset);
        QFETCH(QStringList, expected);
        QList<CleanupRule> rules;
        for (const QString& name : QStringList{"A", "B", "C", "D"})
            rules.append(rule(name, kDownloads, RuleAction::trash));
        QCOMPARE(ruleNames(RulesSheet::moved(rules, rows, offset)), expected);
    }

    void reorderSurvivesARestart()
    {
        Sheet sheet;
        sheet.fixture.agent.setRules({rule(QStringLiteral("A"), kDownloads, RuleAction::trash),
                                      rule(QStringLiteral("B"), kDownloads, RuleAction::trash),
                                      rule(QStringLiteral("C"), kDownloads, RuleAction::trash)});
        // Set up after the rules are filled in, so that it counts only what the move writes.
        QSignalSpy written(&sheet.fixture.agent, &AgentState::rulesChanged);
        sheet.sheet.moveRows({2}, 0);
        QCOMPARE(written.size(), 1); // the whole list, once
        QCOMPARE(sheet.sheet.row(0)->name(), QStringLiteral("C"));
        // A second agent on the same settings object stands in for a restart: it can know the new
        // order only if the first one wrote it there.
        CleanupAgent restarted(*sheet.fixture.settings);
        QCOMPARE(ruleNames(restarted.rules()), (QStringList{"C", "A", "B"}));
    }

    void editAndNewAskForTheEditor()
    {
        Sheet sheet({rule(QStringLiteral("A"), kDownloads, RuleAction::trash)});
        QSignalSpy asked(&sheet.sheet, &RulesSheet::editRequested);
        sheet.sheet.row(0)->editButton()->click();
        sheet.sheet.newButton()->click();
        QCOMPARE(asked.size(), 2);
        // A signal's arguments are kept as variants. The edit button must send the complete rule
        // as the agent holds it, not just its id.
        QCOMPARE(asked.at(0).at(0).value<CleanupRule>(), sheet.fixture.agent.rules().at(0));
        const auto fresh = asked.at(1).at(0).value<CleanupRule>();
        QCOMPARE(fresh.name, QStringLiteral("Neue Regel"));
        QVERIFY(fresh.id != sheet.fixture.agent.rules().at(0).id);
        QCOMPARE(sheet.fixture.agent.rules().size(), 1); // a new rule enters only from the editor
    }

    void editorOverTheSheetSavesThroughTheWindow()
    {
        AgentViewFixture fixture;
        fixture.agent.setRules({rule(QStringLiteral("A"), kDownloads, RuleAction::trash),
                                rule(QStringLiteral("B"), kDownloads, RuleAction::trash)});
        AgentView& view = fixture.show();
        view.setSheet(AgentSheet::cleanupRules);
        auto* sheet = view.sheetDialog()->findChild<RulesSheet*>();
        QVERIFY(sheet);
        sheet->row(1)->editButton()->click();
        auto* editor = qobject_cast<RuleEditor*>(view.ruleEditorDialog());
        QVERIFY(editor);
        // The editor has to be a child of the sheet's dialog and not of the main view, so that it
        // opens over the sheet.
        QCOMPARE(editor->parentWidget(), view.sheetDialog());
        QCOMPARE(editor->size(), QSize(640, 640));
        editor->nameField()->setText(QStringLiteral("B neu"));
        QCOMPARE(fixture.agent.rules().at(1).name, QStringLiteral("B")); // unchanged until saved
        editor->saveButton()->click();
        QCOMPARE(ruleNames(fixture.agent.rules()), (QStringList{"A", "B neu"}));
        // Editing ends with the click, but the dialog itself goes later, hence the wait below.
        // Without it, the next call of ruleEditorDialog() could still return the old editor.
        QVERIFY(!view.editing());
        QTRY_VERIFY(!view.ruleEditorDialog());
        QCOMPARE(sheet->row(1)->name(), QStringLiteral("B neu"));

        // A new rule from "Neue Regel" is appended when saved.
        sheet->newButton()->click();
        // The new rule has an id the agent does not know yet, so saving appends it, whereas the
        // save above replaced the rule with the same id in place.
        qobject_cast<RuleEditor*>(view.ruleEditorDialog())->saveButton()->click();
        QCOMPARE(ruleNames(fixture.agent.rules()), (QStringList{"A", "B neu", "Neue Regel"}));
    }
};

ORVALIS_TEST_MAIN(tst_RulesSheet)
#include "tst_RulesSheet.moc"
