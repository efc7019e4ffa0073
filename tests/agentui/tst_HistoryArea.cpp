/*
 * Checks the history page: the runs and their steps, the undo buttons, and how undo and execution
 * keep out of each other's way. Some tests put made-up runs into the agent's journal, others
 * execute real moves in a fresh folder so that an undo has files to bring back. The page follows
 * the agent, so tests change the agent and read labels, buttons and model rows by row number. A
 * change of the journal moves rows, and a change of area replaces the page, so indexes and page
 * pointers have to be fetched again afterwards.
 */
#include "agentui/AgentViewFixture.h"
#include "agentui/HistoryArea.h"
#include "agentui/HistoryModel.h"
#include "agentui/ProposalsArea.h"
#include "platform/DateText.h"
#include "platform/EmptyStateView.h"
#include "support/WidgetTestMain.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTreeView>

#include <memory>

namespace {

using Kind = AgentProposal::Kind;

// Gives null when the page is something else, so emptyState checks the result. The pointer holds
// only until the view changes its area.
HistoryArea* openHistory(AgentView& view)
{
    view.setArea(AgentArea::history);
    return qobject_cast<HistoryArea*>(view.page());
}

// The flag is set on the run alone, its steps stay unmarked. The paths do not exist, so such a run
// serves for display and must not really be undone.
JournalRun journalRun(int steps, bool undone = false)
{
    JournalRun made;
    for (int i = 0; i < steps; ++i)
        made.steps.append(JournalStep{Kind::move, QStringLiteral("/home/al/Downloads/%1.pdf").arg(i),
                                      QStringLiteral("/home/al/Dokumente/%1.pdf").arg(i), std::nullopt});
    made.undone = undone;
    return made;
}

// The texts come in the order of the child widgets, and runsAndSteps compares the whole list, so
// an extra label or another order fails there.
QStringList historyLabelTexts(const QWidget* label)
{
    QStringList texts;
    for (const QLabel* text : label->findChildren<QLabel*>())
        texts.append(text->text());
    return texts;
}

// A proposal to move a new file of the folder "Downloads" into "Archiv", both in a
// fresh folder.
AgentProposal moveProposal()
{
    const QString root = TestSupport::makeFolder(QStringLiteral("verlauf"));
    const QString file = TestSupport::writeFile(root + QStringLiteral("/Downloads/Bericht.pdf"), "bericht");
    // The target folder is created up front; the file itself must not exist there yet.
    QDir().mkpath(root + QStringLiteral("/Archiv"));
    return AgentProposal(Kind::move, file, root + QStringLiteral("/Archiv/Bericht.pdf"), QStringLiteral("Regel"),
                         false);
}

} // namespace

class tst_HistoryArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyState()
    {
        AgentViewFixture fixture;
        HistoryArea* area = openHistory(fixture.show());
        QVERIFY(area);
        QVERIFY(area->isEmptyStateShown());
        QCOMPARE(area->emptyState()->title(), QStringLiteral("Noch nichts erledigt"));
        QCOMPARE(area->emptyState()->text(),
                 QStringLiteral("Hier erscheint jede Aufräum-Aktion – und lässt sich rückgängig machen."));
        fixture.agent.setHistory({journalRun(1)});
        QVERIFY(!area->isEmptyStateShown());
    }

    void runsAndSteps()
    {
        AgentViewFixture fixture;
        // Row 0 can still be undone, row 1 has been undone already. Together they cover both looks
        // of a run.
        const QList<JournalRun> runs{journalRun(1), journalRun(3, true)};
        fixture.agent.setHistory(runs);
        HistoryArea* area = openHistory(fixture.show());
        QCOMPARE(area->historyModel()->rowCount(), 2);

        QCOMPARE(historyLabelTexts(area->runLabel(0)),
                 (QStringList{DateText::abbreviated(runs.at(0).date), QStringLiteral("1 Aktion(en)")}));
        QVERIFY(area->undoButton(0));
        QCOMPARE(area->undoButton(0)->text(), QStringLiteral("Rückgängig"));
        QCOMPARE(historyLabelTexts(area->runLabel(1)),
                 (QStringList{DateText::abbreviated(runs.at(1).date), QStringLiteral("3 Aktion(en)"),
                              QStringLiteral("rückgängig gemacht")}));
        // A run that was undone has no button at all, not a disabled one.
        QVERIFY(!area->undoButton(1));

        // Closed at first; the steps become rows when the run is opened.
        QTreeView* tree = area->tree();
        const QModelIndex older = area->historyModel()->index(1, 0);
        QVERIFY(!tree->isExpanded(older));
        QCOMPARE(area->historyModel()->rowCount(older), 0);
        // Expanding makes the view ask the model for the steps, which takes the row count from 0
        // to 3.
        tree->expand(older);
        QCOMPARE(area->historyModel()->rowCount(older), 3);
        QCOMPARE(area->historyModel()->index(0, 0, older).data(HistoryModel::TargetRole).toString(),
                 QStringLiteral("/home/al/Dokumente"));

        // A new run at the front keeps that run open and arrives closed.
        fixture.agent.editHistory([](QList<JournalRun>& history) { history.prepend(journalRun(2)); });
        QCOMPARE(area->historyModel()->rowCount(), 3);
        QVERIFY(!tree->isExpanded(area->historyModel()->index(0, 0)));
        QVERIFY(!tree->isExpanded(area->historyModel()->index(1, 0)));
        // The run has moved from row 1 to row 2, and the index taken before is stale. It is looked
        // up by ID, which is also the one thing that can carry the open state across the change.
        QVERIFY(tree->isExpanded(area->historyModel()->indexOf(runs.at(1).id)));
        // The steps have to be fetched again after the change, which may happen a little later.
        QTRY_COMPARE(area->historyModel()->rowCount(area->historyModel()->indexOf(runs.at(1).id)), 3);
        QVERIFY(area->undoButton(0));
        // The labels and buttons must exist for the moved rows too, not just for the rows there
        // were before.
        QVERIFY(area->runLabel(2));

        // Closed runs stay closed.
        tree->collapse(area->historyModel()->indexOf(runs.at(1).id));
        // Setting the same history again makes the page rebuild its rows, which must not reopen
        // the collapsed run.
        fixture.agent.setHistory(fixture.agent.history());
        QVERIFY(!tree->isExpanded(area->historyModel()->indexOf(runs.at(1).id)));
    }

    void undoARealRun()
    {
        AgentViewFixture fixture;
        const AgentProposal proposal = moveProposal();
        // The move is really carried out, so the journal entry and the files on disk match.
        QVERIFY(AgentTestSupport::executeAll(fixture.agent, {proposal}));
        QVERIFY(!TestSupport::exists(proposal.source()));
        QCOMPARE(fixture.agent.history().size(), 1);
        HistoryArea* area = openHistory(fixture.show());
        // Set up after the execution, so it counts just the reload of the folder that the undo
        // brings about.
        QSignalSpy loaded(&fixture.model, &BrowserModel::folderLoaded);

        QTest::mouseClick(area->undoButton(0), Qt::LeftButton);
        // The undo holds the agent, so nothing else starts meanwhile.
        QVERIFY(fixture.agent.running());
        // The button is still there but disabled; it disappears once the run is marked as undone.
        QVERIFY(!area->undoButton(0)->isEnabled());

        QTRY_VERIFY(historyLabelTexts(area->runLabel(0)).contains(QStringLiteral("rückgängig gemacht")));
        // The browser behind the agent has to reload once, or it would not show the returned file.
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(!area->undoButton(0));
        QVERIFY(!fixture.agent.running());
        QVERIFY(fixture.agent.history().first().undone);
        QCOMPARE(fixture.agent.status(), QStringLiteral("Rückgängig gemacht."));
        QVERIFY(TestSupport::exists(proposal.source()));
        QVERIFY(!TestSupport::exists(*proposal.destination()));
    }

    void nothingStartsWhileAnExecutionRuns()
    {
        AgentViewFixture fixture;
        const JournalRun done = journalRun(1);
        fixture.agent.setHistory({done});
        // An execution across volumes whose copy waits until the test lets it go.
        auto gate = std::make_shared<QSemaphore>();
        // However the test ends, the copy is let go.
        const std::shared_ptr<void> open(nullptr, [gate](void*) { gate->release(8); });
        AgentVerify::FileOperations operations = AgentTestSupport::otherVolumeEverywhere();
        // The capture takes the former copy function before the member is overwritten, so the call
        // below reaches that one and not this lambda again.
        operations.copy = [gate, copy = operations.copy](const QString& src, const QString& dst) {
            gate->acquire();
            return copy(src, dst);
        };
        fixture.agent.setFileOperations(operations);
        const AgentProposal held = moveProposal();
        const AgentProposal waiting = moveProposal();
        fixture.agent.setProposals({held, waiting});
        // Just the first proposal is executed. The second stays in the list, so that there is
        // something left to choose while the agent is busy.
        fixture.agent.setChosen({held.id()});
        AgentView& view = fixture.show();
        HistoryArea* area = openHistory(view);
        QVERIFY(area->undoButton(0)->isEnabled());

        QFuture<void> execution = fixture.agent.executeChosen();
        QVERIFY(fixture.agent.running());
        QVERIFY(!area->undoButton(0)->isEnabled());
        // Asked anyway, the agent leaves the run alone.
        QVERIFY(fixture.agent.undo(done).isFinished());
        QVERIFY(!fixture.agent.history().last().undone);

        view.setArea(AgentArea::cleanup);
        auto* proposals = qobject_cast<ProposalsArea*>(view.page());
        // With a proposal chosen, the running execution is the one reason left for the button to
        // be disabled.
        proposals->chooseAll();
        QVERIFY(!proposals->executeButton()->isEnabled());

        // One permit is enough for the single file being copied.
        gate->release();
        QVERIFY(AgentTestSupport::finishes(execution));
        QVERIFY(!fixture.agent.running());
        // The choice made during the execution is still there, so the button comes alive without
        // choosing again.
        QVERIFY(proposals->executeButton()->isEnabled());
        QCOMPARE(fixture.agent.history().size(), 2);
        // The earlier pointer belongs to a page that was replaced when the area changed.
        area = openHistory(view);
        QVERIFY(area->undoButton(0)->isEnabled());
        QVERIFY(area->undoButton(1)->isEnabled());
    }
};

ORVALIS_TEST_MAIN(tst_HistoryArea)
#include "tst_HistoryArea.moc"
