/*
 * Exercises the agent's list of cleanup proposals from the outside: proposals go into the
 * fixture's agent, the view is shown on its cleanup page, and clicks, keys and menu actions are
 * sent to the real widgets. Results are read back on both sides, from the page (rows, count label,
 * enabled buttons) and from the agent (proposals, chosen ids, history, status). The agent holds
 * the shared state and the page follows it, so most checks come straight after a change, without
 * waiting. Where work finishes later, such as carrying out proposals or laying out a long list,
 * the QTRY macros or a signal spy wait for it.
 */
#include "agentui/AgentViewFixture.h"
#include "agentui/ProposalDelegate.h"
#include "agentui/ProposalListModel.h"
#include "agentui/ProposalsArea.h"
#include "platform/EmptyStateView.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/TextStyles.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

namespace {

using Kind = AgentProposal::Kind;

// Switches the view to the cleanup page and returns that page, or null if the page is of another
// type. Callers pass fixture.show(), so the window is already shown by the time the area is
// switched; the visibility checks depend on that.
ProposalsArea* openArea(AgentView& view)
{
    view.setArea(AgentArea::cleanup);
    return qobject_cast<ProposalsArea*>(view.page());
}

// Proposals to put count files of a fresh folder in the Trash; the files exist.
QList<AgentProposal> trashFiles(int count, const QString& folder = TestSupport::makeFolder(QStringLiteral("alt")))
{
    QList<AgentProposal> made;
    for (int i = 0; i < count; ++i) {
        // The number in the file name equals the position in the returned list, so proposals.at(3)
        // stands for Alt3.tmp. The default folder is made anew on each call, which keeps the files
        // of different tests apart.
        const QString path = TestSupport::writeFile(folder + QStringLiteral("/Alt%1.tmp").arg(i), "alt");
        made.append(AgentProposal(Kind::trash, path, std::nullopt, QStringLiteral("Temporäre Datei"), false));
    }
    return made;
}

// The agent keeps its ticks as a set of ids rather than as rows, so this is the form that
// setChosen() takes and chosen() returns.
QSet<QUuid> idsOf(const QList<AgentProposal>& proposals)
{
    QSet<QUuid> made;
    for (const AgentProposal& proposal : proposals)
        made.insert(proposal.id());
    return made;
}

// Clicks the tick of a row.
void clickTick(ProposalsArea& area, int row)
{
    // The delegate paints the tick, so there is no child widget to click. The point is taken from
    // the delegate's own layout of the row instead, which keeps the click right when the layout
    // changes. Nothing scrolls here: the row has to lie within the viewport already.
    QListView* list = area.list();
    const QModelIndex index = list->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.widget = list;
    const QPoint point = area.delegate()->layout(option, index).tick.center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
}

// Leaves separators out, so a comparison fixes the wording and the order of the entries but not
// how they are grouped.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

// Returns the first entry with exactly this text, or null if there is none. Callers trigger the
// result directly, so the text has to be in the menu.
QAction* action(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// Each test builds its own fixture, so no proposals or ticks carry over from one to the next. A
// slot ending in _data supplies the rows for the slot of the same name, which then runs once per
// row.
class tst_ProposalsArea : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void emptyState()
    {
        AgentViewFixture fixture;
        ProposalsArea* area = openArea(fixture.show());
        QVERIFY(area);
        // The page's own flag and the actual visibility are checked separately, because
        // isVisible() also needs the window and its parents to be shown.
        QVERIFY(area->isEmptyStateShown());
        QVERIFY(area->emptyState()->isVisible());
        QVERIFY(!area->list()->isVisible());
        QVERIFY(!area->executeButton()->isVisible());
        QCOMPARE(area->emptyState()->title(), QStringLiteral("Alles aufgeräumt"));
        QCOMPARE(area->emptyState()->text(),
                 QStringLiteral("Keine Vorschläge.\n\n„Jetzt prüfen“ schaut nur in die Ordner deiner Regeln (z. B. "
                                "Downloads).\nUm einen bestimmten Ordner wie „Eigene Dateien“ aufzuräumen, klicke "
                                "„Ordner analysieren …“."));
        // The button it names is the one this area's header carries.
        QVERIFY(TestSupport::buttonNamed(fixture.view.get(), QStringLiteral("Jetzt prüfen")));

        // Proposals that arrive replace it with the list, and the list goes with them.
        fixture.agent.setProposals(AgentTestSupport::trashProposals(2));
        // No wait here: the swap has to happen within setProposals(), and likewise the way back
        // within the click on "Alle verwerfen".
        QVERIFY(!area->isEmptyStateShown());
        QVERIFY(area->list()->isVisible());
        QCOMPARE(area->listModel()->rowCount(), 2);
        QVERIFY(!area->handOverButton()); // public edition
        TestSupport::buttonNamed(area, QStringLiteral("Alle verwerfen"))->click();
        QVERIFY(area->isEmptyStateShown());
        QVERIFY(fixture.agent.proposals().isEmpty());
    }

    // The reason column draws all of its text: underscores (and descenders) that reach
    // below a line's box are not cut off.
    void reasonShowsUnderscores()
    {
        AgentViewFixture fixture;
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/a.jpg"), "x");
        // Underscores only, because their ink sits at the very bottom of a line. If the text were
        // clipped there, almost no pixel of the column would differ from the background.
        fixture.agent.setProposals({AgentProposal(Kind::trash, file, std::nullopt, QStringLiteral("________"), false)});
        ProposalsArea* area = openArea(fixture.show());
        QListView* list = area->list();
        const QModelIndex index = list->model()->index(0, 0);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(index);
        option.widget = list;
        const QRect reason = area->delegate()->layout(option, index).reason;
        QVERIFY(!reason.isEmpty());
        const QImage image = list->viewport()->grab().toImage();
        // The background is sampled two pixels left of the reason column and one below the top of
        // the row, a spot that must stay free of text for the count below to mean anything.
        const QColor background = image.pixelColor(reason.left() - 2, option.rect.top() + 1);
        // Counts pixels that differ from the background over the full height of the row, but only
        // across the reason column, so the title and the tick add nothing. With a column 60 pixels
        // wide, at least 30 must differ; the margin allows for gaps and for side bearings.
        int ink = 0;
        for (int y = option.rect.top(); y <= option.rect.bottom(); ++y)
            for (int x = reason.left(); x <= reason.right(); ++x)
                ink += image.pixelColor(x, y) != background;
        // One line of underscores: about as many inked pixels as the line is wide.
        QVERIFY2(ink >= reason.width() / 2, qPrintable(QString::number(ink)));
    }

    // Each button is tried with nothing ticked and with everything ticked, always on three
    // proposals. "Alle" and "Keine" set a state rather than toggle it, so a second press would
    // change nothing. "Abgewählte verwerfen" drops what is not ticked: with no ticks 3 - 3 = 0
    // rows are left, with three ticks 3 - 0 = 3.
    void barButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("allTicked");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<int>("ticked");
        QTest::newRow("Alle, keiner angehakt") << "Alle" << false << 3 << 3;
        QTest::newRow("Alle, alle angehakt") << "Alle" << true << 3 << 3;
        QTest::newRow("Keine, keiner angehakt") << "Keine" << false << 3 << 0;
        QTest::newRow("Keine, alle angehakt") << "Keine" << true << 3 << 0;
        QTest::newRow("Alle verwerfen, keiner angehakt") << "Alle verwerfen" << false << 0 << 0;
        QTest::newRow("Alle verwerfen, alle angehakt") << "Alle verwerfen" << true << 0 << 0;
        QTest::newRow("Abgewählte verwerfen, keiner angehakt") << "Abgewählte verwerfen" << false << 0 << 0;
        QTest::newRow("Abgewählte verwerfen, alle angehakt") << "Abgewählte verwerfen" << true << 3 << 3;
    }

    void barButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, allTicked);
        QFETCH(int, rowsLeft);
        QFETCH(int, ticked);
        AgentViewFixture fixture;
        const QList<AgentProposal> proposals = AgentTestSupport::trashProposals(3);
        fixture.agent.setProposals(proposals);
        // The ticks are set after the proposals they refer to, and both before the page is opened,
        // so the page must also take over a state that existed before it did.
        fixture.agent.setChosen(allTicked ? idsOf(proposals) : QSet<QUuid>());
        ProposalsArea* area = openArea(fixture.show());
        QPushButton* pressed = TestSupport::buttonNamed(area, button);
        QVERIFY(pressed);
        // Holds for every data row: a button stays enabled even where pressing it changes nothing,
        // as with "Alle" when all three are ticked.
        QVERIFY(pressed->isEnabled());
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(fixture.agent.proposals().size(), rowsLeft);
        QCOMPARE(area->listModel()->rowCount(), rowsLeft);
        QCOMPARE(fixture.agent.chosen().size(), ticked);
        // With no rows left the page shows its empty state, so the count label is compared only
        // while there is a list.
        QCOMPARE(area->isEmptyStateShown(), rowsLeft == 0);
        if (rowsLeft > 0)
            QCOMPARE(area->countLabel()->text(), QString::number(ticked) + QStringLiteral(" ausgewählt"));
    }

    void tickAndCount()
    {
        AgentViewFixture fixture;
        const QList<AgentProposal> proposals = AgentTestSupport::trashProposals(3);
        fixture.agent.setProposals(proposals);
        ProposalsArea* area = openArea(fixture.show());
        QCOMPARE(area->countLabel()->text(), QStringLiteral("0 ausgewählt"));
        QVERIFY(!area->executeButton()->isEnabled());

        clickTick(*area, 1);
        QCOMPARE(fixture.agent.chosen(), QSet<QUuid>{proposals.at(1).id()});
        QCOMPARE(area->countLabel()->text(), QStringLiteral("1 ausgewählt"));
        QVERIFY(area->executeButton()->isEnabled());

        // Space on the current row toggles it as well; a click beside the tick does not.
        area->list()->setFocus();
        // Space acts on the current row, so row 1 is made current first. It is the row ticked by
        // the click above, which is why toggling it leaves nothing chosen.
        area->list()->setCurrentIndex(area->listModel()->index(1));
        QTest::keyClick(area->list(), Qt::Key_Space);
        QVERIFY(fixture.agent.chosen().isEmpty());
        // The centre of the row lies well away from the tick, so this click may make the row
        // current but must not tick it.
        const QRect row = area->list()->visualRect(area->listModel()->index(0));
        QTest::mouseClick(area->list()->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(fixture.agent.chosen().isEmpty());

        // While the agent works, nothing more is started from here.
        area->chooseAll();
        QVERIFY(area->executeButton()->isEnabled());
        // Running blocks only the execute button. Ticking stays possible, and the ticks survive,
        // so the button is enabled again as soon as the agent stops.
        fixture.agent.setRunning(true);
        QVERIFY(!area->executeButton()->isEnabled());
        QVERIFY(TestSupport::buttonNamed(area, QStringLiteral("Alle"))->isEnabled());
        fixture.agent.setRunning(false);
        QVERIFY(area->executeButton()->isEnabled());
    }

    void executeTwoOfFive()
    {
        AgentViewFixture fixture;
        const QList<AgentProposal> proposals = trashFiles(5);
        fixture.agent.setProposals(proposals);
        ProposalsArea* area = openArea(fixture.show());
        clickTick(*area, 1);
        clickTick(*area, 3);
        // Created after the page is open and before the click, so that it counts only the reload
        // that follows the execution.
        QSignalSpy loaded(&fixture.model, &BrowserModel::folderLoaded);

        QTest::mouseClick(area->executeButton(), Qt::LeftButton);
        // The two leave the list at once; the others stay unticked.
        QCOMPARE(area->listModel()->rowCount(), 3);
        // Maps the remaining rows back to the original list: with 1 and 3 gone, rows 0, 1 and 2
        // hold proposals 0, 2 and 4.
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = area->listModel()->index(row);
            QCOMPARE(index.data(ProposalListModel::IdRole).toUuid(), proposals.at(QList{0, 2, 4}.at(row)).id());
            QCOMPARE(index.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        }
        QCOMPARE(area->countLabel()->text(), QStringLiteral("0 ausgewählt"));
        QVERIFY(!area->executeButton()->isEnabled());

        // Exactly those two are carried out, then the pane lists its folder again.
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(!fixture.agent.running());
        // By now the folder has been loaded again, so the files have been dealt with: Alt1 and
        // Alt3 must be gone, while Alt0, Alt2 and Alt4 must still be there.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(TestSupport::exists(proposals.at(i).source()), i != 1 && i != 3);
        // One press of the button makes one history entry, with a step for each file, not one
        // entry per file.
        QCOMPARE(fixture.agent.history().size(), 1);
        QCOMPARE(fixture.agent.history().first().steps.size(), 2);
        QCOMPARE(fixture.agent.status(), QStringLiteral("2 erledigt."));
    }

    void executeAGoneSource()
    {
        AgentViewFixture fixture;
        const QList<AgentProposal> proposals = trashFiles(1);
        // The file goes before the agent is asked to move it. The proposal still leaves the list
        // and the folder is still reloaded, but as nothing was done, there is neither a history
        // entry nor a status text.
        QVERIFY(QFile::remove(proposals.first().source()));
        fixture.agent.setProposals(proposals);
        ProposalsArea* area = openArea(fixture.show());
        area->chooseAll();
        QSignalSpy loaded(&fixture.model, &BrowserModel::folderLoaded);
        area->executeChosen();
        QVERIFY(area->isEmptyStateShown());
        QTRY_COMPARE(loaded.size(), 1);
        QVERIFY(fixture.agent.history().isEmpty());
        QVERIFY(fixture.agent.status().isEmpty());
    }

    void rowMenu()
    {
        AgentViewFixture fixture;
        const QList<AgentProposal> proposals = trashFiles(2);
        fixture.agent.setProposals(proposals);
        // Puts the model on the agent screen, so that "In Kelvora zeigen" has something to leave
        // further down.
        fixture.model.setShowAgent(true);
        ProposalsArea* area = openArea(fixture.show());
        QMenu* menu = area->makeRowMenu(0);
        QCOMPARE(actionTexts(menu),
                 (QStringList{"In Kelvora zeigen", "Öffnen", "Vorschlag verwerfen"}));

        QStringList opened;
        // The handler is shared by the whole program and this one refers to a local list. The
        // previous one is put back before the comparison, because a failing QCOMPARE returns from
        // the test at once and would leave the lambda installed.
        const Opener::Handler previous = Opener::setHandler([&](const QString& path) { opened.append(path); });
        action(menu, QStringLiteral("Öffnen"))->trigger();
        Opener::setHandler(previous);
        QCOMPARE(opened, QStringList{proposals.at(0).source()});

        // Discarding the first proposal moves the second up to row 0, the row for which the next
        // menu is made.
        action(menu, QStringLiteral("Vorschlag verwerfen"))->trigger();
        QCOMPARE(fixture.agent.proposals(), QList<AgentProposal>{proposals.at(1)});
        delete menu;

        // Showing the item leaves the agent screen for its folder, with the item selected.
        QPointer<QMenu> shown = area->makeRowMenu(0);
        action(shown, QStringLiteral("In Kelvora zeigen"))->trigger();
        const QString source = proposals.at(1).source();
        QVERIFY(!fixture.model.showAgent());
        QCOMPARE(fixture.model.current(), Paths::parent(source));
        QCOMPARE(fixture.model.selection(), QSet<QString>{source});
        // Leaving the agent screen may already have taken the menu with it. The QPointer is null
        // in that case, and deleting null does nothing.
        delete shown.data();
    }

    void showInAGoneFolder()
    {
        AgentViewFixture fixture;
        const QString here = fixture.model.current();
        const QString kept = TestSupport::writeFile(here + QStringLiteral("/bleibt.txt"));
        // The file was written behind the model's back, so the folder is read again before the
        // file is selected.
        fixture.model.reload();
        fixture.model.setSelection({kept});
        fixture.model.setShowAgent(true);
        // The folder "Weg" is never created here, so there is no folder to change to.
        const QString gone = TestSupport::home() + QStringLiteral("/Weg/Datei.txt");
        ProposalsArea::showInPane(fixture.model, gone);
        // The pane says so and stays where it was, its selection untouched.
        QCOMPARE(fixture.model.current(), here);
        QVERIFY(fixture.model.errorMessage());
        QCOMPARE(fixture.model.selection(), QSet<QString>{kept});
    }

    void rowLayout()
    {
        AgentViewFixture fixture;
        const QString home = TestSupport::home();
        const QString longReason = QStringLiteral("Dieser Grund ist so lang, dass er in der Zeile nicht in eine Zeile "
                                                  "passt und auch nicht in zwei, denn er erzählt ausführlich, warum "
                                                  "der Agent diese Datei loswerden möchte, und hört danach noch lange "
                                                  "nicht auf zu erzählen, sondern redet weiter und weiter.");
        // The two proposals differ in their trailing flags. The seventh argument makes the first
        // one a whole folder, seen in its title and target text; the eighth puts the warning sign
        // before the title of the second.
        AgentProposal folder(Kind::trash, home + QStringLiteral("/Alt"), std::nullopt, longReason, false, false, true);
        AgentProposal review(Kind::move, home + QStringLiteral("/run.sh"),
                             home + QStringLiteral("/Skripte/") + QString(60, u'x') + QStringLiteral("/run.sh"),
                             QStringLiteral("kurz"), false, false, false, true);
        fixture.agent.setProposals({folder, review});
        ProposalsArea* area = openArea(fixture.show({900, 640}));
        QListView* list = area->list();
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.widget = list;
        option.rect = list->visualRect(area->listModel()->index(0));

        const QModelIndex first = area->listModel()->index(0);
        QCOMPARE(first.data().toString(), QStringLiteral("Alt  (Ordner)"));
        QCOMPARE(first.data(ProposalListModel::TargetRole).toString(), QStringLiteral("Ganzer Ordner in den Papierkorb"));
        // The reason wraps to three lines at most, and the last one ends in an ellipsis when text
        // is left over.
        const QStringList lines = area->delegate()->reasonLines(option, first);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(u'…'));
        const ProposalDelegate::Layout parts = area->delegate()->layout(option, first);
        // 360 pixels is the widest the reason column gets, and its right edge stays 8 short of the
        // row's. With a row ending at x = 879, the column would run from 512 to 871. The title has
        // to end before it.
        QCOMPARE(parts.reason.width(), 360);
        QCOMPARE(parts.reason.right(), option.rect.right() - 8);
        QVERIFY(parts.title.right() < parts.reason.left());
        QVERIFY(option.rect.height() >= 3 * QFontMetrics(TextStyles::font(TextStyle::caption)).lineSpacing());

        const QModelIndex second = area->listModel()->index(1);
        QCOMPARE(second.data().toString(), QStringLiteral("⚠️ run.sh"));
        // The option is reused, so it must get the second row's rectangle before the delegate is
        // asked about that row.
        option.rect = list->visualRect(second);
        QCOMPARE(area->delegate()->reasonLines(option, second), QStringList{"kurz"});
        QVERIFY(area->delegate()->layout(option, second).reason.width() < 360);
    }

    void manyProposals()
    {
        AgentViewFixture fixture;
        QList<AgentProposal> proposals = AgentTestSupport::trashProposals(3000);
        fixture.agent.setProposals(proposals);
        ProposalsArea* area = openArea(fixture.show());
        QListView* list = area->list();
        QCOMPARE(area->listModel()->rowCount(), 3000);
        // No widget per row.
        QVERIFY(list->viewport()->findChildren<QWidget*>().isEmpty());
        list->scrollToBottom();
        // Probes five pixels above the bottom edge, which must hit the last of the 3000 rows. It
        // is retried because the view may lay out its rows only once events are processed.
        QTRY_VERIFY(list->indexAt(QPoint(10, list->viewport()->height() - 5)).row() == 2999);
        // Discarding elsewhere keeps the list where it is.
        list->scrollTo(area->listModel()->index(1500), QAbstractItemView::PositionAtTop);
        QTRY_COMPARE(list->indexAt(QPoint(10, 1)).row(), 1500);
        // The discarded proposal is the last row, far below the visible part, so the row at the
        // top must still be number 1500. A list that was reset would jump back to row 0.
        fixture.agent.discard({proposals.last().id()});
        QCOMPARE(area->listModel()->rowCount(), 2999);
        QTRY_COMPARE(list->indexAt(QPoint(10, 1)).row(), 1500);
    }
};

// A class with Q_OBJECT inside a .cpp file needs the moc output included after its definition,
// hence the include that follows.
ORVALIS_TEST_MAIN(tst_ProposalsArea)
#include "tst_ProposalsArea.moc"
