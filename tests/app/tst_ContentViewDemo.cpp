#include "app/ContentView.h"
#include "app/OrvalisCommands.h"
#include "core/KnownFolders.h"
#include "places/SidebarView.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QAction>
#include <QMenuBar>

// The demo edition keeps the machine's volumes out of sight and greets nobody.
class tst_ContentViewDemo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsNoVolumesAndShowsNoFirstRunSheet()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("demo"));
        ContentView window(folder);
        window.show();
        QVERIFY(window.volumes().isEmpty());
        QVERIFY(window.sidebar()->volumes().isEmpty());
        QVERIFY(!window.onboardingSheet());
        // No root holds a folder outside the demo home: the selection stays as it was.
        QCOMPARE(window.sidebarSelection(), std::nullopt);
    }

    // "Benutzerordner" opens the presenter's own home, while the standard folders, as
    // "Downloads", lie in the persona's.
    void goMenuOpensTheRealHomeAndThePersonasDownloads()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("demo-menu"));
        ContentView window(folder);
        window.show();
        BrowserModel* pane = &window.activeModel();
        OrvalisCommands commands({[pane] { return pane; }, {}, {}, {}, [pane] { return pane; }});
        QMenuBar bar;
        commands.populate(&bar);

        QAction* home = commands.action(QStringLiteral("Benutzerordner"));
        QCOMPARE(home->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+H")));
        home->trigger();
        QCOMPARE(pane->current(), Paths::home());
        QVERIFY(!Paths::isInside(pane->current(), KnownFolders::home(), true));
        QVERIFY(pane->canGoBack());

        commands.action(QStringLiteral("Downloads"))->trigger();
        QCOMPARE(pane->current(), KnownFolders::downloads());
        QVERIFY(Paths::isInside(pane->current(), KnownFolders::home()));
    }
};

ORVALIS_TEST_MAIN(tst_ContentViewDemo)
#include "tst_ContentViewDemo.moc"
