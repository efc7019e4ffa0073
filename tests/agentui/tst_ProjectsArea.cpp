/*
 * Checks the list of projects inside an AgentView: the wording of its rows and what their buttons
 * and menu do to the agent, the stored settings and the view. The wording is tested directly on
 * profiles, without a window. The other tests use an AgentViewFixture and reach the area through
 * openProjects(). They never hand profiles to the area itself; they set them on the agent and
 * expect the rows to follow, also while the area is open.
 */
#include "agentui/AgentViewFixture.h"
#include "agentui/ProfileEditor.h"
#include "agentui/ProjectsArea.h"
#include "platform/ElidedLabel.h"
#include "platform/EmptyStateView.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

#include <QLabel>
#include <QMenu>

namespace {

// Returns null if the page shown is not a ProjectsArea. A click on „Analysieren“ leaves this area,
// so the test calls this again before the next click instead of keeping the earlier pointer.
ProjectsArea* openProjects(AgentView& view)
{
    view.setArea(AgentArea::projects);
    return qobject_cast<ProjectsArea*>(view.page());
}

// The entries are called teil0, teil1 and so on; for the row text only their number counts. Their
// ids are new on each call, so a test keeps the profile it built for later comparisons instead of
// building it again.
FolderProfile profile(const QString& root, int protectedCount, bool tidyAllowed, const QStringList& groups)
{
    QList<ProtectedEntry> entries;
    for (int i = 0; i < protectedCount; ++i)
        entries.append(ProtectedEntry{QUuid::createUuid(), QStringLiteral("teil%1").arg(i), QStringLiteral("Grund")});
    return FolderProfile(root, QStringLiteral("Projekt"), entries, tidyAllowed, groups);
}

// The order is by type, not by position: first the QLabels with text, at any depth, then the
// ElidedLabels. An expected list has to follow that order. Labels without text are skipped so that
// they don't add empty entries.
QStringList labelTexts(const QWidget* row)
{
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    for (const ElidedLabel* label : row->findChildren<ElidedLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

class tst_ProjectsArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tidying that is off wins over the groups: the second row has two groups and still names
    // none. With tidying on and no groups, the text ends after the colon and its space, and a
    // count of zero is written out.
    void line_data()
    {
        QTest::addColumn<int>("protectedCount");
        QTest::addColumn<bool>("tidyAllowed");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("line");
        QTest::newRow("zwei geschützt, Sammelordner")
            << 2 << true << QStringList{"Archiv", "Medien"} << "2 geschützt · Rest darf in Sammelordner: Archiv, Medien";
        QTest::newRow("Aufräumen aus") << 2 << false << QStringList{"Archiv", "Medien"} << "2 geschützt · Aufräumen aus";
        QTest::newRow("keine Sammelordner") << 0 << true << QStringList() << "0 geschützt · Rest darf in Sammelordner: ";
        QTest::newRow("ein Eintrag, aus, ohne Gruppen") << 1 << false << QStringList() << "1 geschützt · Aufräumen aus";
    }

    void line()
    {
        QFETCH(int, protectedCount);
        QFETCH(bool, tidyAllowed);
        QFETCH(QStringList, groups);
        QFETCH(QString, line);
        QCOMPARE(ProjectsArea::line(profile(QStringLiteral("/home/al/web"), protectedCount, tidyAllowed, groups)), line);
    }

    // The home folder is passed in, so the result does not depend on who runs the test: below
    // "/home/al" the start becomes "~", while "/srv/web" stays whole.
    void pathText()
    {
        QCOMPARE(ProjectsArea::pathText(profile("/home/al/Projekte/web", 0, true, {}), "/home/al"),
                 QStringLiteral("~/Projekte/web"));
        QCOMPARE(ProjectsArea::pathText(profile("/srv/web", 0, true, {}), "/home/al"), QStringLiteral("/srv/web"));
    }

    void emptyState()
    {
        AgentViewFixture fixture;
        ProjectsArea* area = openProjects(fixture.show());
        // Ends the test before a null area is used.
        QVERIFY(area);
        QVERIFY(area->isEmptyStateShown());
        QCOMPARE(area->emptyState()->title(), QStringLiteral("Noch keine Projekte"));
        QCOMPARE(area->emptyState()->text(),
                 QStringLiteral("Wenn du mit „Ordner analysieren …“ einen Software-Projektordner wählst, erkennt der "
                                "Agent das, schlägt vor, was geschützt werden muss, und fragt dich."));
        QVERIFY(area->rows().isEmpty());
    }

    void rowsFollowTheProfiles()
    {
        AgentViewFixture fixture;
        // One profile lies below the home folder and one outside, so both forms of the path appear
        // in real rows.
        const QString home = TestSupport::home();
        const FolderProfile web = profile(home + QStringLiteral("/Projekte/web"), 2, true, {"Archiv", "Medien"});
        const FolderProfile app = profile(QStringLiteral("/srv/app"), 1, false, {});
        fixture.agent.setProfiles({web, app});
        ProjectsArea* area = openProjects(fixture.show());
        QCOMPARE(area->rows().size(), 2);
        QCOMPARE(labelTexts(area->rows().at(0)),
                 (QStringList{"Projekt", "2 geschützt · Rest darf in Sammelordner: Archiv, Medien",
                              "~/Projekte/web"}));
        QVERIFY(labelTexts(area->rows().at(1)).contains(QStringLiteral("/srv/app")));
        QVERIFY(TestSupport::buttonNamed(area->rows().at(0), QStringLiteral("Analysieren")));

        // Deleting a profile leaves its folder alone.
        const QString file = TestSupport::writeFile(web.rootPath + QStringLiteral("/index.html"), "<html>");
        // The action is triggered without opening the menu, because an open popup would wait for a
        // click.
        QMenu* menu = area->makeRowMenu(web);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Profil löschen"));
        menu->actions().first()->trigger();
        // The menu is the caller's to delete.
        delete menu;
        QCOMPARE(fixture.agent.profiles(), QList<FolderProfile>{app});
        // The agent's list has changed as soon as the action returns; the rows are given time to
        // catch up.
        QTRY_COMPARE(area->rows().size(), 1);
        QVERIFY(TestSupport::exists(file));
        // Deleting must reach the settings too, or the profile would be back on the next load.
        // Missing settings count as an empty list here, which fails the comparison instead of
        // dereferencing an empty optional.
        QCOMPARE(AgentSettings::profiles(*fixture.settings).value_or(QList<FolderProfile>()), QList<FolderProfile>{app});

        // Emptying the list while the area is open has to bring back the empty state.
        fixture.agent.setProfiles({});
        QVERIFY(area->isEmptyStateShown());
    }

    void editOpensTheProfileEditor()
    {
        AgentViewFixture fixture;
        const FolderProfile web = profile(TestSupport::makeFolder(QStringLiteral("web")), 0, true, {});
        fixture.agent.setProfiles({web});
        AgentView& view = fixture.show();
        ProjectsArea* area = openProjects(view);
        TestSupport::buttonNamed(area->rows().first(), QStringLiteral("Bearbeiten"))->click();
        QCOMPARE(view.editingProfile(), web);
        QVERIFY(view.editedProfileEditor());
        // Editing happens without leaving the projects area, unlike analysing.
        QCOMPARE(view.area(), AgentArea::projects);
    }

    void analyzeSwitchesToTheCleanupArea()
    {
        AgentViewFixture fixture;
        const FolderProfile web = profile(TestSupport::makeFolder(QStringLiteral("web")), 0, true, {});
        fixture.agent.setProfiles({web});
        AgentView& view = fixture.show();

        // While the agent runs: the area changes, no second run starts.
        fixture.agent.setRunning(true);
        // Serves as a marker: as long as this text stands, no run has written its own status.
        fixture.agent.setStatus(QStringLiteral("Prüfe …"));
        TestSupport::buttonNamed(openProjects(view)->rows().first(), QStringLiteral("Analysieren"))->click();
        QCOMPARE(view.area(), AgentArea::cleanup);
        QCOMPARE(fixture.agent.status(), QStringLiteral("Prüfe …"));
        // Nothing really runs yet, so the flag has to be taken back by hand before the second
        // click can start a run.
        fixture.agent.setRunning(false);

        // Otherwise the folder is analysed under its profile.
        TestSupport::buttonNamed(openProjects(view)->rows().first(), QStringLiteral("Analysieren"))->click();
        QCOMPARE(view.area(), AgentArea::cleanup);
        // The run has begun when the click returns and ends later, hence the wait. That the marker
        // is gone afterwards shows that the run wrote a status of its own.
        QVERIFY(fixture.agent.running());
        QTRY_VERIFY(!fixture.agent.running());
        QVERIFY(fixture.agent.status() != QStringLiteral("Prüfe …"));
    }
};

ORVALIS_TEST_MAIN(tst_ProjectsArea)
#include "tst_ProjectsArea.moc"
