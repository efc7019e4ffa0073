/*
 * Checks HistoryModel without a view: the texts for runs and steps, and the two-level tree with
 * runs at the top and their steps below. The text functions are static and are fed with hand-made
 * runs. The tree tests put runs into a CleanupAgent, which the model reads and follows. Steps
 * become rows after fetchMore() and are dropped again when the journal changes, since that resets
 * the model, so indexes have to be taken anew after a change.
 */
#include "agent/AgentTestSupport.h"
#include "agentui/HistoryModel.h"
#include "platform/DateText.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

using Kind = AgentProposal::Kind;
using OptionalPath = std::optional<QString>;

// Handed to targetText() as the home folder, so the expected texts do not depend on who runs the
// test.
const QString kHistoryHome = QStringLiteral("/home/al");

JournalStep step(Kind kind, const QString& from, const OptionalPath& to)
{
    return JournalStep{kind, from, to, std::nullopt};
}

// An undone run made here carries the mark on itself, not on its steps. runTexts and
// stepsOnlyWhenExpanded need exactly that difference.
JournalRun run(int steps, bool undone = false)
{
    JournalRun made;
    for (int i = 0; i < steps; ++i)
        made.steps.append(step(Kind::move, QStringLiteral("/home/al/Downloads/%1.pdf").arg(i),
                               QStringLiteral("/home/al/Dokumente/%1.pdf").arg(i)));
    made.undone = undone;
    return made;
}

} // namespace

class tst_HistoryModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The target is the folder of the destination, with the home folder shortened to a tilde:
    // /home/al/Documents/Archiv/a.pdf gives ~/Documents/Archiv, and a file directly in the home
    // gives the tilde alone. Trash has a fixed text whether or not the place is known; another
    // kind without a destination gives an empty text.
    void targetText_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<OptionalPath>("to");
        QTest::addColumn<QString>("target");
        QTest::newRow("Papierkorb mit Ort im Papierkorb")
            << Kind::trash << OptionalPath("/home/al/.local/share/Trash/files/a.pdf") << "Papierkorb";
        QTest::newRow("Papierkorb ohne Ort") << Kind::trash << OptionalPath() << "Papierkorb";
        QTest::newRow("verschoben im Home")
            << Kind::move << OptionalPath("/home/al/Documents/Archiv/a.pdf") << "~/Documents/Archiv";
        QTest::newRow("verschoben ins Home selbst") << Kind::move << OptionalPath("/home/al/a.pdf") << "~";
        QTest::newRow("verschoben außerhalb") << Kind::move << OptionalPath("/srv/ablage/a.pdf") << "/srv/ablage";
        QTest::newRow("kopiert außerhalb") << Kind::copy << OptionalPath("/media/stick/a.pdf") << "/media/stick";
        // A rename names the folder too, not the new file name.
        QTest::newRow("umbenannt") << Kind::rename << OptionalPath("/home/al/Downloads/b.pdf") << "~/Downloads";
        QTest::newRow("verschoben ohne Ziel") << Kind::move << OptionalPath() << "";
    }

    void targetText()
    {
        QFETCH(Kind, kind);
        QFETCH(OptionalPath, to);
        QFETCH(QString, target);
        QCOMPARE(HistoryModel::targetText(step(kind, QStringLiteral("/home/al/Downloads/a.pdf"), to), kHistoryHome), target);
    }

    void runTexts()
    {
        QCOMPARE(HistoryModel::countText(run(1)), QStringLiteral("1 Aktion(en)"));
        QCOMPARE(HistoryModel::countText(run(3)), QStringLiteral("3 Aktion(en)"));
        QCOMPARE(HistoryModel::stepsLeft(run(3)), 3);
        // The steps themselves are not marked, so the mark on the run has to be enough to leave
        // nothing open.
        QCOMPARE(HistoryModel::stepsLeft(run(3, true)), 0);
        // An undo that took back only some steps leaves the others open.
        JournalRun partly = run(3);
        partly.steps[0].undone = true;
        partly.steps[2].undone = true;
        // Three steps with the first and the last undone leave one.
        QCOMPARE(HistoryModel::stepsLeft(partly), 1);
        partly.steps[1].undoFailure = QStringLiteral("Nicht mehr am Ziel");
        QCOMPARE(HistoryModel::undoNote(partly.steps[0]), QStringLiteral("Zurückgelegt"));
        QCOMPARE(HistoryModel::undoNote(partly.steps[1]), QStringLiteral("Nicht zurückgelegt: Nicht mehr am Ziel"));
        // A step nobody tried to undo has neither mark nor failure and gets no note.
        QCOMPARE(HistoryModel::undoNote(run(1).steps[0]), QString());
        partly.steps[1].undone = true;
        // The failure text is still set, but the mark decides: 3 steps, 3 undone, 0 left.
        QCOMPARE(HistoryModel::stepsLeft(partly), 0);
        QCOMPARE(HistoryModel::symbol(Kind::move), QStringLiteral("arrow.right.doc.on.clipboard"));
        QCOMPARE(HistoryModel::symbol(Kind::copy), QStringLiteral("doc.on.doc"));
        QCOMPARE(HistoryModel::symbol(Kind::rename), QStringLiteral("pencil"));
        QCOMPARE(HistoryModel::symbol(Kind::trash), QStringLiteral("trash"));
    }

    void stepsOnlyWhenExpanded()
    {
        // Declared first because the agent works on these settings, and the model in turn on the
        // agent; they are destroyed in reverse order.
        auto settings = AgentTestSupport::quietDefaults();
        CleanupAgent agent(*settings);
        HistoryModel model(agent);
        // The newest run comes first, and the rows keep the order of the journal.
        const QList<JournalRun> runs{run(2), run(1, true)};
        agent.setHistory(runs);
        QCOMPARE(model.rowCount(), 2);

        const QModelIndex newest = model.index(0, 0);
        QCOMPARE(newest.data().toString(), DateText::abbreviated(runs.at(0).date));
        QCOMPARE(newest.data(HistoryModel::CountRole).toString(), QStringLiteral("2 Aktion(en)"));
        QCOMPARE(newest.data(HistoryModel::UndoneRole).toBool(), false);
        QCOMPARE(model.index(1, 0).data(HistoryModel::UndoneRole).toBool(), true);
        QCOMPARE(newest.data(HistoryModel::RunIdRole).toUuid(), runs.at(0).id);

        // The steps are there to be had, but rows only once asked for.
        QVERIFY(model.hasChildren(newest));
        QCOMPARE(model.rowCount(newest), 0);
        QVERIFY(model.canFetchMore(newest));
        model.fetchMore(newest);
        QCOMPARE(model.rowCount(newest), 2);
        QVERIFY(!model.canFetchMore(newest));
        const QModelIndex first = model.index(0, 0, newest);
        QCOMPARE(first.parent(), newest);
        QCOMPARE(first.data().toString(), QStringLiteral("0.pdf"));
        QCOMPARE(first.data(HistoryModel::SymbolRole).toString(), QStringLiteral("arrow.right.doc.on.clipboard"));
        // The index of a step leads to the run it belongs to, so callers need not climb to the
        // parent first.
        QCOMPARE(model.run(first).id, runs.at(0).id);
        QCOMPARE(model.indexOf(runs.at(1).id), model.index(1, 0));

        // A change of the journal starts afresh.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        agent.editHistory([](QList<JournalRun>& history) { history[0].undone = true; });
        QCOMPARE(resets.size(), 1);
        // The two fetched steps are gone after the reset. The index is taken again, as the old one
        // is no longer valid.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.index(0, 0).data(HistoryModel::UndoneRole).toBool(), true);
        // An unknown ID gives an invalid index instead of some row.
        QVERIFY(!model.indexOf(QUuid::createUuid()).isValid());
    }

    void modelIsSound()
    {
        auto settings = AgentTestSupport::quietDefaults();
        CleanupAgent agent(*settings);
        // Set before the model exists, so the model has to read the journal when it is built. The
        // run without steps in the middle is the edge case: it must not claim children that can
        // never be fetched.
        agent.setHistory({run(2), run(0), run(3, true)});
        HistoryModel model(agent);
        // The tester fetches every run's steps itself. (Not across a reset: it fetches
        // before it counts the reset as over.)
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // These counts are reached without a fetchMore() here, because the tester has done the
        // fetching.
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);
        QCOMPARE(model.rowCount(model.index(1, 0)), 0);
        QVERIFY(!model.hasChildren(model.index(1, 0)));
        QCOMPARE(model.rowCount(model.index(2, 0)), 3);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_HistoryModel)
#include "tst_HistoryModel.moc"
