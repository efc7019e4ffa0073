/*
 * Checks how AgentView turns its state into what is on screen: the area in the page, the sheet,
 * rule and profile dialogs above it, and the status line. Tests set state on the view or on the
 * fixture's agent and then read the widgets back, or answer a dialog and check what reached the
 * agent. State such as editing() changes at once, while a closed dialog may live a little longer,
 * so the disappearance of a dialog is often awaited with QTRY. The agent and the recipe book
 * belong to the fixture and outlive a view that is reset, which several tests use to open the
 * screen a second time.
 */
#include "agentui/AgentView.h"
#include "agentui/AgentViewFixture.h"
#include "agentui/AgentHeader.h"
#include "agentui/AgentHome.h"
#include "agentui/ProfileEditor.h"
#include "agentui/SheetFrame.h"
#include "recipes/RecipeBrowser.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// A rule with nothing but a name. Its ID comes from the default constructor, and ruleDone relies
// on it to tell the stored rules apart.
CleanupRule named(const QString& name)
{
    CleanupRule rule;
    rule.name = name;
    return rule;
}

QStringList names(const QList<CleanupRule>& rules)
{
    return AgentTestSupport::ruleNames(rules);
}

FolderProfile profileAt(const QString& root, const QString& name)
{
    return FolderProfile(root, name);
}

} // namespace

// Slots with the suffix _data feed the test of the same name, which runs once per row. The fixture
// is built anew inside the tests, so no state carries over from one to the next.
class tst_AgentView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheHomePage()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        QCOMPARE(view.area(), std::nullopt);
        QCOMPARE(view.sheet(), std::nullopt);
        QVERIFY(!view.showGuide());
        QVERIFY(!view.editing());
        QVERIFY(!view.editingProfile());
        QVERIFY(!view.sheetDialog());
        // The home page exists whether or not it is shown, so being inside the current page is
        // what counts.
        QVERIFY(view.page()->isAncestorOf(view.home()));
    }

    void areasReplaceThePage()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        // Opened before the loop, so that the check after it covers a switch to each area with a
        // sheet open.
        view.setSheet(AgentSheet::settings);
        for (AgentArea area : allAgentAreas) {
            view.setArea(area);
            QCOMPARE(view.area(), area);
            QCOMPARE(view.header()->area(), area);
            QVERIFY(!view.page()->isAncestorOf(view.home()));
        }
        QCOMPARE(view.sheet(), AgentSheet::settings); // changing the area closes no sheet
        view.setArea(std::nullopt);
        QVERIFY(view.page()->isAncestorOf(view.home()));
    }

    // The line shows when there is a text or the agent is working, and the spinner follows the
    // working state alone. Working without a text therefore still gives a line, with the spinner
    // and an empty text.
    void statusLine_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("spinner");
        QTest::newRow("nichts zu sagen") << false << QString() << false << false;
        QTest::newRow("nur Text") << false << QStringLiteral("12 Vorschläge.") << true << false;
        QTest::newRow("Text beim Arbeiten") << true << QStringLiteral("Prüfe Downloads …") << true << true;
        QTest::newRow("arbeitet ohne Text") << true << QString() << true << true;
    }

    void statusLine()
    {
        QFETCH(bool, running);
        QFETCH(QString, status);
        QFETCH(bool, shown);
        QFETCH(bool, spinner);
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        fixture.agent.setStatus(status);
        fixture.agent.setRunning(running);
        QCOMPARE(view.isStatusLineShown(), shown);
        QCOMPARE(view.isSpinnerShown(), spinner);
        QCOMPARE(view.statusText(), shown ? status : QString());
        // With neither work nor text left the line has to go again, whichever row came before.
        fixture.agent.setRunning(false);
        fixture.agent.setStatus(QString());
        QVERIFY(!view.isStatusLineShown());
    }

    // What "Alles prüfen" finds while the user looks at the agent is no news for the
    // badge; once the screen is gone, a scan counts again. The status line names the
    // proposals in the list and follows it when they are discarded.
    void shownScreenCountsNothingNew()
    {
        AgentViewFixture fixture;
        const QString root = TestSupport::makeFolder(QStringLiteral("Downloads"));
        TestSupport::writeFile(root + QStringLiteral("/a.log"), "a");
        // Two matching files, which give the two checked files and two proposals expected in the
        // status text.
        TestSupport::writeFile(root + QStringLiteral("/b.log"), "b");
        fixture.agent.setRules({AgentTestSupport::rule(QStringLiteral("Protokolle"), root, RuleAction::trash)});
        // No folders for the duplicate search, so the proposals come from the one rule and their
        // number stays predictable.
        fixture.agent.setDuplicateFolders({});
        AgentView& view = fixture.show();
        TestSupport::buttonNamed(&view, QStringLiteral("Alles prüfen"))->click();
        // The agent is also idle before the scan begins. Asking for a last run as well keeps the
        // wait from ending too early.
        QTRY_VERIFY(fixture.agent.lastRun() && !fixture.agent.running());
        QCOMPARE(fixture.agent.proposals().size(), 2);
        QCOMPARE(fixture.agent.newSinceViewed(), 0);
        QCOMPARE(view.statusText(), QStringLiteral("1 Regel aktiv · 2 Dateien geprüft · 2 Vorschläge"));

        view.setArea(AgentArea::cleanup);
        TestSupport::buttonNamed(&view, QStringLiteral("Alle verwerfen"))->click();
        // The files were still checked, so that number stays at 2 while the proposals drop to 0.
        QCOMPARE(view.statusText(), QStringLiteral("1 Regel aktiv · 2 Dateien geprüft · 0 Vorschläge"));

        // Hiding is enough to end the viewing; the view object is still alive during the next
        // scan.
        view.hide();
        QTRY_VERIFY(AgentTestSupport::finishes(fixture.agent.scan(true)));
        // Discarding left the files in place, so the second scan proposes both again, and now they
        // count as new.
        QCOMPARE(fixture.agent.newSinceViewed(), 2);
        // Destroying the hidden view must not mark the proposals as seen.
        fixture.view.reset();
        QCOMPARE(fixture.agent.newSinceViewed(), 2);
    }

    void longStatusTakesTwoLines()
    {
        AgentViewFixture fixture;
        // A narrow window, so that the forty names below cannot fit into two lines and the text
        // has to be cut.
        AgentView& view = fixture.show(QSize(500, 600));
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Datei%1 verschoben, ").arg(i);
        fixture.agent.setStatus(text);
        // The wrapping depends on the laid out width, which may not be final right after the text
        // is set.
        QTRY_COMPARE(view.statusLines().size(), 2);
        QVERIFY(view.statusLines().last().endsWith(u'…'));
        fixture.agent.setStatus(QStringLiteral("Kurz."));
        // The line shrinks back to one entry without an ellipsis, so nothing of the long text is
        // kept.
        QCOMPARE(view.statusLines(), QStringList{QStringLiteral("Kurz.")});
    }

    void ruleDone_data()
    {
        // For 1 the test hands back a changed copy of B, which keeps its ID and so replaces B
        // between A and C. For 99 it hands back a fresh rule whose ID matches none, so it is
        // appended.
        QTest::addColumn<int>("returned"); // -1 none, 0.. the stored rule with that index, 99 a new one
        QTest::addColumn<QStringList>("after");
        QTest::newRow("gleiche ID ersetzt an ihrer Stelle") << 1 << QStringList{"A", "B geändert", "C"};
        QTest::newRow("neue ID kommt ans Ende") << 99 << QStringList{"A", "B", "C", "Neu"};
        QTest::newRow("abgebrochen") << -1 << QStringList{"A", "B", "C"};
    }

    void ruleDone()
    {
        QFETCH(int, returned);
        QFETCH(QStringList, after);
        AgentViewFixture fixture;
        fixture.agent.setRules({named(QStringLiteral("A")), named(QStringLiteral("B")), named(QStringLiteral("C"))});
        AgentView& view = fixture.show();
        view.setSheet(AgentSheet::cleanupRules);
        // A stored rule is opened as itself. The new and the cancelled case open the editor with a
        // blank rule.
        view.setEditing(returned >= 0 && returned < 3 ? fixture.agent.rules().at(returned) : CleanupRule());
        QVERIFY(view.ruleEditorDialog());
        QCOMPARE(view.ruleEditorDialog()->parentWidget(), view.sheetDialog()); // over the rules sheet
        // Stays empty for the cancelled row, which is how the view learns that nothing is to be
        // stored.
        std::optional<CleanupRule> rule;
        if (returned == 99) {
            rule = named(QStringLiteral("Neu"));
        } else if (returned >= 0) {
            rule = fixture.agent.rules().at(returned);
            rule->name += QStringLiteral(" geändert");
        }
        // Called directly in place of the editor's own answer, so the row decides what comes back
        // without typing into the dialog.
        view.handleRuleDone(rule);
        QCOMPARE(names(fixture.agent.rules()), after);
        QVERIFY(!view.editing());
        // editing() is already empty by now, but the dialog itself may be removed only later by
        // the event loop.
        QTRY_VERIFY(!view.ruleEditorDialog());
        // Closing the editor leads back to the rules sheet it was opened from, also after a
        // cancel.
        QCOMPARE(view.sheet(), AgentSheet::cleanupRules);
    }

    // Unlike a rule, an edited profile that is no longer stored is not appended. With Webseite
    // deleted meanwhile, handing back its changed copy leaves just App, so saving does not bring a
    // deleted profile back.
    void editedProfileDone_data()
    {
        QTest::addColumn<QString>("returned"); // "same", "gone", "none"
        QTest::addColumn<QStringList>("after");
        QTest::newRow("gleiche ID ersetzt") << "same" << QStringList{"Webseite geändert", "App"};
        QTest::newRow("inzwischen gelöscht") << "gone" << QStringList{"App"};
        QTest::newRow("abgebrochen") << "none" << QStringList{"Webseite", "App"};
    }

    void editedProfileDone()
    {
        QFETCH(QString, returned);
        QFETCH(QStringList, after);
        AgentViewFixture fixture;
        const FolderProfile web = profileAt(QStringLiteral("/a/web"), QStringLiteral("Webseite"));
        fixture.agent.setProfiles({web, profileAt(QStringLiteral("/a/app"), QStringLiteral("App"))});
        AgentView& view = fixture.show();
        // The view gets a copy of the profile, and the match with the stored one is made when the
        // editor is done.
        view.setEditingProfile(web);
        QVERIFY(view.editedProfileEditor());
        QVERIFY(!view.editedProfileEditor()->isNew());
        if (returned == u"gone")
            fixture.agent.editProfiles([](QList<FolderProfile>& profiles) { profiles.removeFirst(); });
        std::optional<FolderProfile> edited;
        if (returned != u"none") {
            // Copying web keeps its ID; just the name differs from what is stored.
            edited = web;
            edited->name = QStringLiteral("Webseite geändert");
        }
        view.handleEditedProfileDone(edited);
        QStringList stored;
        for (const FolderProfile& profile : fixture.agent.profiles())
            stored.append(profile.name);
        QCOMPARE(stored, after);
        QVERIFY(!view.editingProfile());
        QTRY_VERIFY(!view.editedProfileEditor());
    }

    // Goes the whole way from the text field through the save button to the agent, where
    // editedProfileDone calls the handler itself.
    void editorSaveReachesTheAgent()
    {
        AgentViewFixture fixture;
        const FolderProfile web = profileAt(QStringLiteral("/a/web"), QStringLiteral("Webseite"));
        fixture.agent.setProfiles({web});
        AgentView& view = fixture.show();
        view.setEditingProfile(web);
        ProfileEditor* editor = view.editedProfileEditor();
        editor->groupsField()->setText(QStringLiteral("Belege"));
        editor->saveButton()->click();
        // The text of the field arrives as a list, here with one group. The editor is not touched
        // after the click, since saving closes it.
        QCOMPARE(fixture.agent.profiles().first().groups, QStringList{QStringLiteral("Belege")});
        QVERIFY(!view.editingProfile());
    }

    // Cancelling is an answer: the agent drops the proposal, stores no profile and says why the
    // project stays untouched. A withdrawn proposal, tested further down, leaves no such message.
    void proposedProfileCancelled()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        fixture.agent.setPendingProfile(profileAt(QStringLiteral("/a/web"), QStringLiteral("Webseite")));
        ProfileEditor* editor = view.proposedProfileEditor();
        QVERIFY(editor);
        QVERIFY(editor->isNew());
        QVERIFY(editor->isVisible());
        editor->cancelButton()->click();
        QVERIFY(!fixture.agent.pendingProfile());
        QCOMPARE(fixture.agent.status(),
                 QStringLiteral("Abgebrochen – ohne Schutzprofil wird ein Software-Projekt nicht aufgeräumt."));
        // The message comes from the agent, and the view has to show it although no work is
        // running.
        QCOMPARE(view.statusText(), fixture.agent.status());
        QVERIFY(fixture.agent.profiles().isEmpty());
        QCOMPARE(view.area(), std::nullopt);
        QTRY_VERIFY(!view.proposedProfileEditor());
    }

    // Confirming opens the cleanup area before the agent starts analysing the folder
    // again; the analysis of a folder with a repository proposes the profile first.
    void proposedProfileConfirmed()
    {
        AgentViewFixture fixture;
        const QString project = TestSupport::makeFolder(QStringLiteral("webseite"));
        // The .git entry makes the folder a repository, which is what leads the analysis to
        // propose a profile.
        TestSupport::makeTree(project, {QStringLiteral(".git/HEAD"), QStringLiteral("index.html"),
                                        QStringLiteral("alt.zip")});
        AgentView& view = fixture.show();
        fixture.agent.analyze(project);
        QTRY_VERIFY(view.proposedProfileEditor());
        // The first analysis must be over before the connection below is made, or its run could be
        // mistaken for the one that follows the confirmation.
        QTRY_VERIFY(!fixture.agent.running());

        // The outer optional tells whether a start was seen, the inner one is the area at that
        // moment. An inner nullopt would mean the home page was still open when the agent started.
        std::optional<std::optional<AgentArea>> areaAtStart;
        connect(&fixture.agent, &AgentState::runningChanged, &view, [&] {
            // runningChanged also comes when the agent stops, and a later start must not overwrite
            // the first, so both are checked.
            if (fixture.agent.running() && !areaAtStart)
                areaAtStart = view.area();
        });
        view.proposedProfileEditor()->saveButton()->click();
        QCOMPARE(view.area(), AgentArea::cleanup);
        QVERIFY(!fixture.agent.pendingProfile());
        QCOMPARE(fixture.agent.profiles().size(), 1);
        QCOMPARE(fixture.agent.profiles().first().rootPath, project);
        // The new analysis may start after the click has returned, so the start is awaited before
        // the recorded area is read.
        QTRY_VERIFY(areaAtStart.has_value());
        QCOMPARE(*areaAtStart, AgentArea::cleanup);
        QTRY_VERIFY(!fixture.agent.running());
        // The second analysis finds the profile just stored and does not propose it again.
        QVERIFY(!view.proposedProfileEditor());
    }

    // The open sheet is window modal, so the editor becomes its child. With the view as parent it
    // would sit behind or beside a dialog that blocks it.
    void proposalShowsOverTheOpenSheet()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setSheet(AgentSheet::settings);
        QDialog* settings = view.sheetDialog();
        QVERIFY(settings && settings->isVisible());
        fixture.agent.setPendingProfile(profileAt(QStringLiteral("/a/web"), QStringLiteral("Webseite")));
        QVERIFY(view.proposedProfileEditor());
        QCOMPARE(view.proposedProfileEditor()->parentWidget(), settings);
        QVERIFY(view.proposedProfileEditor()->isVisible());
        QVERIFY(settings->isVisible());
    }

    void withdrawnProposalClosesQuietly()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setArea(AgentArea::history);
        fixture.agent.setPendingProfile(profileAt(QStringLiteral("/a/web"), QStringLiteral("Webseite")));
        // The QPointer becomes null when the editor is deleted, which shows that it is really gone
        // and not just forgotten by the view.
        QPointer<ProfileEditor> editor = view.proposedProfileEditor();
        QVERIFY(editor);
        fixture.agent.setPendingProfile(std::nullopt); // answered in another window
        // The view lets go of the editor at once; the object may follow later, hence the retry on
        // the next check.
        QVERIFY(!view.proposedProfileEditor());
        QTRY_VERIFY(editor.isNull());
        // Neither the cancel message nor the jump to the cleanup area may follow, because the user
        // gave no answer here.
        QCOMPARE(fixture.agent.status(), QString());
        QCOMPARE(view.area(), AgentArea::history);
    }

    void proposalWaitsForTheScreen()
    {
        AgentViewFixture fixture;
        // Set before there is a view, so no change signal reaches it and it has to ask the agent
        // when it opens.
        fixture.agent.setPendingProfile(profileAt(QStringLiteral("/a/web"), QStringLiteral("Webseite")));
        AgentView& view = fixture.show();
        QVERIFY(view.proposedProfileEditor());
        // The proposal stays with the agent: a closed screen shows it again next time.
        fixture.view.reset();
        QVERIFY(fixture.agent.pendingProfile());
        QVERIFY(fixture.show().proposedProfileEditor());
    }

    // The size is fixed for these sheets: minimum, maximum and actual size have to agree.
    void sheets_data()
    {
        QTest::addColumn<AgentSheet>("sheet");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Aufräum-Regeln") << AgentSheet::cleanupRules << "Aufräum-Regeln" << QSize(820, 600);
        QTest::newRow("Belege") << AgentSheet::receiptRules << "Belege – Regeln und Ablage" << QSize(980, 720);
        QTest::newRow("Einstellungen") << AgentSheet::settings << "Einstellungen" << QSize(640, 600);
    }

    void sheets()
    {
        QFETCH(AgentSheet, sheet);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setSheet(sheet);
        auto* frame = qobject_cast<SheetFrame*>(view.sheetDialog());
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), title);
        QCOMPARE(frame->size(), size);
        QCOMPARE(frame->minimumSize(), size);
        QCOMPARE(frame->maximumSize(), size);
        QCOMPARE(frame->windowModality(), Qt::WindowModal);
        QVERIFY(frame->doneButton()->isDefault());
        // The key goes to the frame, not to the button. It closes the sheet because the done
        // button is the default one, checked just above.
        QTest::keyClick(frame, Qt::Key_Return);
        QCOMPARE(view.sheet(), std::nullopt);
        // The dialog has to be unreachable at once, so that a following sheet does not meet the
        // old one.
        QVERIFY(!view.sheetDialog());
    }

    // The frame already brings a done button, so the receipt rules must not add a second way back
    // inside the sheet.
    void receiptRulesHaveNoButtonOfTheirOwn()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setSheet(AgentSheet::receiptRules);
        QVERIFY(!TestSupport::buttonNamed(view.sheetDialog(), QStringLiteral("Fertig – zurück zu den Belegen")));
    }

    void recipeSheetAndGuide()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setSheet(AgentSheet::recipes);
        auto* browser = qobject_cast<RecipeBrowser*>(view.sheetDialog());
        QVERIFY(browser);
        // Recipes get a minimum size and not the fixed one of the other sheets, so the browser can
        // be enlarged.
        QVERIFY(browser->minimumWidth() >= 900 && browser->minimumHeight() >= 600);
        TestSupport::buttonNamed(browser, QStringLiteral("Fertig"))->click();
        QCOMPARE(view.sheet(), std::nullopt);

        view.setShowGuide(true);
        QVERIFY(view.guideDialog());
        QTest::keyClick(view.guideDialog(), Qt::Key_Escape);
        // Closing with Escape goes past setShowGuide(), so the view has to take the closing of the
        // dialog into its state; otherwise the guide would still count as open.
        QVERIFY(!view.showGuide());
    }

    // The spy sees recipesChanged after a load that finds nothing too, so it counts loads and not
    // recipes. The four shows give 1, 2, 3 and again 3 signals: the third finds the first recipe,
    // and from then on the book is no longer empty.
    void recipesLoadOnlyWhileEmpty()
    {
        AgentViewFixture fixture;
        // Connected before the first show, whose load would otherwise be missed.
        QSignalSpy loads(&fixture.recipes, &RecipeBook::recipesChanged);
        fixture.show();
        QCOMPARE(loads.size(), 1);
        QCOMPARE(fixture.recipes.status(), QStringLiteral("Noch keine Rezepte."));
        fixture.show(); // an empty book looks again
        QCOMPARE(loads.size(), 2);

        TestSupport::writeFile(fixture.recipes.folder() + QStringLiteral("/Kuchen/Zitronenkuchen.md"),
                               "# Zitronenkuchen\n\nKategorie: Kuchen\n");
        fixture.show();
        QCOMPARE(loads.size(), 3);
        QCOMPARE(fixture.recipes.recipes().size(), 1);
        TestSupport::writeFile(fixture.recipes.folder() + QStringLiteral("/Brot/Dinkelbrot.md"), "# Dinkelbrot\n");
        fixture.show(); // a loaded book is not read again
        QCOMPARE(loads.size(), 3);
        // The second recipe is on disk but not in the book, which confirms that the folder was
        // left unread.
        QCOMPARE(fixture.recipes.recipes().size(), 1);
    }

    void photosAreaShowsTheSorter()
    {
        AgentViewFixture fixture;
        AgentView& view = fixture.show();
        view.setArea(AgentArea::photos);
        // Asked by class name, which works through the meta object and needs no header of the
        // sorter.
        QVERIFY(view.page()->inherits("PhotoSorterView"));
    }
};

ORVALIS_TEST_MAIN(tst_AgentView)
#include "tst_AgentView.moc"
