#include "agent/AgentSettings.h"
#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/OrvalisApp.h"
#include "app/OrvalisPanel.h"
#include "app/WindowToolbar.h"
#include "app/pane/AddressBar.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "recipes/RecipeBook.h"
#include "recipes/RecipeBrowser.h"
#include "support/Buttons.h"
#include "support/MenuCapture.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

#include <optional>
#include <tuple>

namespace {

void activate(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// One window holding two tabs, the second opened while the window is active.
struct TwoTabs {
    OrvalisApp app;
    ContentView* first = nullptr;
    BrowserWindow* window = nullptr;
    ContentView* second = nullptr;

    TwoTabs(const std::optional<TabTarget>& one, const std::optional<TabTarget>& two)
    {
        first = app.openWindow(one);
        window = app.windows().constFirst();
        activate(window);
        second = app.openWindow(two);
    }
};

// The middle of the details view's row showing the entry at url; nothing when none does.
std::optional<QPoint> rowCentre(const BrowserModel& model, DetailsView* view, const QString& url)
{
    const QList<FileItem> shown = model.displayedItems();
    const auto row = std::find_if(shown.cbegin(), shown.cend(), [&](const FileItem& item) { return item.url() == url; });
    if (row == shown.cend())
        return std::nullopt;
    return view->visualRect(view->model()->index(int(row - shown.cbegin()), 0)).center();
}

} // namespace

class tst_BrowserWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ContentView::setOnboardingDone(true);
        // No scan of the test home at launch.
        Defaults::shared().setValue(AgentSettings::intervalKey, 0);
    }

    // The chooser of a copy stays open while its window goes; it is closed only when
    // the program ends, after the application object, and must not crash then.
    void aChooserStillOpenAtExitIsHarmless()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("Projekte"));
        const QString f = TestSupport::writeFile(Paths::appending(root, QStringLiteral("Notizen.txt")), "x");
        OrvalisApp app;
        app.openWindow(TabTarget(root));
        BrowserWindow* window = app.windows().constFirst();
        OrvalisPanel::installAsFolderChooser();
        window->tab(0)->model().chooseFolderAndTransfer({f}, false);
        QVERIFY(QTest::qWaitForWindowExposed(OrvalisPanel::openWindows().constFirst()));
    }

    void launchOpensOneWindowAtHome()
    {
        OrvalisApp app;
        app.launch();
        QCOMPARE(app.windows().size(), 1);
        BrowserWindow* window = app.windows().constFirst();
        QVERIFY(window->isVisible());
        QCOMPARE(window->tabCount(), 1);
        QCOMPARE(window->currentTab()->model().current(), KnownFolders::home());
        QVERIFY(!window->target(window->currentTab()));
        QCOMPARE(window->windowTitle(), window->currentTab()->model().title());
        QVERIFY(!window->tabs()->tabBar()->isVisible());
    }

    void requestsWhileAWindowIsActiveBecomeTabs()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("tabs"));
        TwoTabs tabs{TabTarget(folder), TabTarget(folder)};
        auto [first, window, second] = std::tuple(tabs.first, tabs.window, tabs.second);
        QCOMPARE(tabs.app.windows().size(), 1);
        QCOMPARE(window->tabCount(), 2);
        QVERIFY(window->tabs()->tabBar()->isVisible());
        QCOMPARE(window->currentTab(), second);
        // The keys go to the new tab's files.
        QTRY_COMPARE(QApplication::focusWidget(), second->fileArea()->currentView());
        QCOMPARE(second->model().current(), folder);
        // Two tabs on one folder carry two different values.
        QVERIFY(window->target(first) != window->target(second));
        QCOMPARE(window->target(first)->path, window->target(second)->path);
    }

    void aRequestWithoutAnActiveWindowOpensANewOne()
    {
        OrvalisApp app;
        app.openWindow();
        app.windows().constFirst()->hide();
        QVERIFY(!app.activeWindow());
        app.openWindow();
        QCOMPARE(app.windows().size(), 2);
    }

    void titlesFollowTheShownTab()
    {
        TwoTabs tabs{TabTarget(TestSupport::makeFolder(QStringLiteral("Alpha"))),
                     TabTarget(TestSupport::makeFolder(QStringLiteral("Beta")))};
        auto [first, window] = std::pair(tabs.first, tabs.window);
        QCOMPARE(window->tabs()->tabText(0), first->model().title());
        QCOMPARE(window->windowTitle(), window->currentTab()->model().title());
        window->setCurrentTab(first);
        QCOMPARE(window->windowTitle(), first->model().title());
        first->model().setShowAgent(true);
        QCOMPARE(window->windowTitle(), QStringLiteral("Aufräum-Agent"));
        QCOMPARE(window->tabs()->tabText(0), QStringLiteral("Aufräum-Agent"));
    }

    // A folder's name is shown as it is written: its "&" marks no shortcut, from the
    // tab's first text on.
    void aTabShowsAnAmpersandAsItIs()
    {
        const QString folder = TestSupport::makeFolder() + QStringLiteral("/Tom & Jerry");
        QVERIFY(QDir().mkpath(folder));
        const QString other = TestSupport::makeFolder() + QStringLiteral("/Fix & Foxi");
        QVERIFY(QDir().mkpath(other));
        TwoTabs tabs{TabTarget(folder), std::nullopt};
        QCOMPARE(tabs.window->tabs()->tabText(0), QStringLiteral("Tom && Jerry"));
        tabs.first->model().navigate(other);
        QCOMPARE(tabs.window->tabs()->tabText(0), QStringLiteral("Fix && Foxi"));
    }

    void eachTabShowsItsOwnToolbar()
    {
        const QString a = TestSupport::makeFolder(QStringLiteral("links"));
        const QString b = TestSupport::makeFolder(QStringLiteral("rechts"));
        TwoTabs tabs{TabTarget(a), TabTarget(b)};
        auto [first, window, second] = std::tuple(tabs.first, tabs.window, tabs.second);
        QVERIFY(window->toolbar(second)->isVisible());
        QVERIFY(!window->toolbar(first)->isVisible());
        window->setCurrentTab(first);
        QVERIFY(window->toolbar(first)->isVisible());
        QVERIFY(!window->toolbar(second)->isVisible());
        window->toolbar(first)->newFolderAction()->trigger();
        QVERIFY(QFileInfo(Paths::appending(a, QStringLiteral("Neuer Ordner"))).isDir());
        QVERIFY(!TestSupport::exists(Paths::appending(b, QStringLiteral("Neuer Ordner"))));
        first->model().setRenameTarget(std::nullopt);
    }

    void closingTheLastTabClosesTheWindow()
    {
        TwoTabs tabs{std::nullopt, std::nullopt};
        OrvalisApp& app = tabs.app;
        QPointer<BrowserWindow> window = tabs.window;
        window->closeTab(0);
        QCOMPARE(window->tabCount(), 1);
        window->closeTab(0);
        QTRY_VERIFY(!window);
        QVERIFY(app.windows().isEmpty());
        // With no window left the program ends (outside the event loop of a test).
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    }

    void revealOpensATabWithTheItemSelected()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("zeigen"));
        const QString file = TestSupport::writeFile(Paths::appending(folder, QStringLiteral("Bericht.pdf")));
        OrvalisApp app;
        app.launch();
        BrowserWindow* window = app.windows().constFirst();
        activate(window);
        // From another part of the program, and from a pane.
        Opener::reveal(file);
        QCOMPARE(window->tabCount(), 2);
        QCOMPARE(window->model()->current(), folder);
        QCOMPARE(window->model()->selection(), QSet<QString>({file}));
        window->tab(0)->model().reveal({file});
        QCOMPARE(window->tabCount(), 3);
        QCOMPARE(window->model()->selection(), QSet<QString>({file}));
    }

    // A folder that is not there, shown from another part of the program (a receipt
    // area nothing was filed into yet, an item revealed after it went): no tab, and one
    // message, as a pane gives for a folder typed in.
    void aMissingFolderOpensNoTab_data()
    {
        QTest::addColumn<bool>("revealItem");
        QTest::newRow("Ordner zeigen") << false;
        QTest::newRow("Element im Ordner zeigen") << true;
    }
    void aMissingFolderOpensNoTab()
    {
        QFETCH(bool, revealItem);
        const QString missing = Paths::appending(TestSupport::makeFolder(QStringLiteral("Belege")),
                                                 QStringLiteral("Geschäftlich"));
        OrvalisApp app;
        app.launch();
        BrowserWindow* window = app.windows().constFirst();
        activate(window);
        if (revealItem)
            Opener::reveal(Paths::appending(missing, QStringLiteral("Rechnung.pdf")));
        else
            Opener::showFolder(missing);
        QMessageBox* alert = nullptr;
        QTRY_VERIFY((alert = window->findChild<QMessageBox*>()) != nullptr);
        QCOMPARE(alert->text(), u'„' + missing + QStringLiteral("“ wurde nicht gefunden."));
        QCoreApplication::processEvents();
        QCOMPARE(window->tabCount(), 1);
        QCOMPARE(window->findChildren<QMessageBox*>().size(), 1);
    }

    // A home on another disk ("/home → /var/home"): the Trash at its real path is the
    // Trash to the window as well, in its title, the tab's and the search field's.
    void theTrashAtItsRealPathIsTitledPapierkorb()
    {
        TestSupport::ReachedHome reached(TestSupport::ReachedHome::Way::link);
        QVERIFY2(reached.isReady(), qPrintable(reached.reason()));
        const QString other = TestSupport::makeFolder(QStringLiteral("anderswo"));
        TwoTabs tabs{TabTarget(other), TabTarget(other)};
        tabs.second->model().navigate(reached.realTrash() + QStringLiteral("/files"));
        QTRY_COMPARE(tabs.window->windowTitle(), QStringLiteral("Papierkorb"));
        QCOMPARE(tabs.window->tabs()->tabText(1), QStringLiteral("Papierkorb"));
        QCOMPARE(tabs.second->addressBar()->searchField()->placeholderText(), QStringLiteral("„Papierkorb“ durchsuchen"));
    }

    // The recipe book's "Ordner" shows the recipe folder in a tab of the program's own
    // window; no other file manager is started.
    void theRecipeFolderOpensInATab()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("Rezepte"));
        RecipeBook book(folder);
        QStringList desktopOpened;
        const Opener::Handler previous = Opener::setHandler([&](const QString& path) { desktopOpened.append(path); });
        auto restore = qScopeGuard([&] { Opener::setHandler(previous); });
        OrvalisApp app;
        app.launch();
        BrowserWindow* window = app.windows().constFirst();
        activate(window);
        RecipeBrowser* sheet = RecipeBrowser::openSheet(book, window);
        TestSupport::buttonNamed(sheet, QStringLiteral("Ordner"))->click();
        QCOMPARE(desktopOpened, QStringList());
        QCOMPARE(window->tabCount(), 2);
        QCOMPARE(window->currentTab()->model().current(), folder);
        sheet->close();
    }

    void quittingKeepsTheWindowsForTheNextLaunch()
    {
        const QString a = TestSupport::makeFolder(QStringLiteral("eins"));
        const QString b = TestSupport::makeFolder(QStringLiteral("zwei"));
        QList<std::optional<TabTarget>> kept;
        {
            OrvalisApp app;
            app.openWindow();
            BrowserWindow* window = app.windows().constFirst();
            activate(window);
            app.openWindow(TabTarget(a));
            window->hide();
            app.openWindow(TabTarget(b));
            QCOMPARE(app.windows().size(), 2);
            for (BrowserWindow* open : app.windows())
                for (int index = 0; index < open->tabCount(); ++index)
                    kept.append(open->target(open->tab(index)));
            app.quit();
            QTRY_VERIFY(app.windows().isEmpty());
        }
        OrvalisApp app;
        app.launch();
        QCOMPARE(app.windows().size(), 2);
        QCOMPARE(app.windows().at(0)->tabCount(), 2);
        QList<std::optional<TabTarget>> restored;
        for (BrowserWindow* open : app.windows())
            for (int index = 0; index < open->tabCount(); ++index)
                restored.append(open->target(open->tab(index)));
        // The same values, so each tab opens on the folder it was opened with.
        QCOMPARE(restored, kept);
        QCOMPARE(app.windows().at(0)->tab(1)->model().current(), a);
        // Kept for one launch only.
        QVERIFY(!QFileInfo::exists(OrvalisApp::savedWindowsFile()));
    }

    void aDamagedWindowListOpensHome()
    {
        QDir().mkpath(QFileInfo(OrvalisApp::savedWindowsFile()).absolutePath());
        TestSupport::writeFile(OrvalisApp::savedWindowsFile(), R"([[{"id":"kaputt","path":3}], 7, []])");
        OrvalisApp app;
        app.launch();
        QCOMPARE(app.windows().size(), 1);
        QCOMPARE(app.windows().constFirst()->tabCount(), 1);
        QCOMPARE(app.windows().constFirst()->model()->current(), KnownFolders::home());
    }

    // A share whose server went away while a window shows it: clicking a file there,
    // the menus asking what they may do, and a window restored in a folder there ask
    // the share nothing on the window's thread; reading and watching it wait on workers.
    void aShareThatStopsAnsweringNeverHoldsTheWindow()
    {
        TestSupport::StoppingShare share({QStringLiteral("Projekte")},
                                         {QStringLiteral("Bericht.txt"), QStringLiteral("Notizen.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        QVERIFY(Volumes::mayHang(share.path()));
        OrvalisApp app;
        ContentView* content = app.openWindow(TabTarget(share.path()));
        BrowserWindow* window = app.windows().constFirst();
        activate(window);
        BrowserModel& model = content->model();
        model.setViewMode(ViewMode::details);
        QTRY_COMPARE(model.items().size(), 3);
        const QString report = share.path() + QStringLiteral("/Bericht.txt");
        DetailsView* view = content->fileArea()->detailsView();
        QTRY_VERIFY(view->isVisible());
        const std::optional<QPoint> reportRow = rowCentre(model, view, report);
        QVERIFY(reportRow);
        const QPoint where = *reportRow;
        const QString projects = share.path() + QStringLiteral("/Projekte");
        const std::optional<QPoint> folderRow = rowCentre(model, view, projects);
        QVERIFY(folderRow);
        const QPoint folderWhere = *folderRow;
        share.stopAnswering();

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
        QCOMPARE(model.selection(), QSet<QString>{report});
        // The menus ask what they may do as they open.
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
            Q_EMIT menu->aboutToShow();
        QVERIFY(model.canTrashSelection());
        QVERIFY(model.receivesNewItems());

        // Entering a folder there does not ask first: its listing, on a worker, tells.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, folderWhere);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, folderWhere);
        QCOMPARE(model.current(), projects);
        QVERIFY(model.loading());

        // A window restored in a folder of the share lists and watches it on workers.
        ContentView* restored = app.openWindow(TabTarget(projects));
        QVERIFY(restored->model().loading());
        QTRY_VERIFY(share.waiting() >= 4);
        QCoreApplication::processEvents();
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // The item menu of a file on a share that stopped answering: its file type, the
    // programs that open it, its tags and whether it can be shared are found without
    // asking the share on the window's thread.
    void anItemMenuOnAStoppedShareAsksItNothing()
    {
        TestSupport::StoppingShare share({QStringLiteral("Projekte")}, {QStringLiteral("Bericht.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        OrvalisApp app;
        ContentView* content = app.openWindow(TabTarget(share.path()));
        activate(app.windows().constFirst());
        BrowserModel& model = content->model();
        model.setViewMode(ViewMode::details);
        QTRY_COMPARE(model.items().size(), 2);
        DetailsView* view = content->fileArea()->detailsView();
        QTRY_VERIFY(view->isVisible());
        const std::optional<QPoint> where = rowCentre(model, view, share.path() + QStringLiteral("/Bericht.txt"));
        QVERIFY(where);
        share.stopAnswering();

        const QStringList texts = TestSupport::contextMenuTexts(view->viewport(), *where);
        QVERIFY(texts.contains(QStringLiteral("Öffnen mit")));
        QVERIFY(texts.contains(QStringLiteral("Markierung")));
        QCoreApplication::processEvents();
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    void paneDialogsShowOverTheWindow()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("neu"));
        OrvalisApp app;
        ContentView* content = app.openWindow(TabTarget(folder));
        BrowserWindow* window = app.windows().constFirst();
        content->model().newFolder();
        QInputDialog* prompt = nullptr;
        QTRY_VERIFY((prompt = window->findChild<QInputDialog*>()) != nullptr);
        QCOMPARE(prompt->textValue(), QStringLiteral("Neuer Ordner"));
        prompt->setTextValue(QStringLiteral("Projekte"));
        prompt->accept();
        QTRY_VERIFY(QFileInfo(Paths::appending(folder, QStringLiteral("Projekte"))).isDir());

        content->model().navigate(QStringLiteral("/gibt/es/nicht"));
        QMessageBox* alert = nullptr;
        QTRY_VERIFY((alert = window->findChild<QMessageBox*>()) != nullptr);
        QCOMPARE(alert->text(), QStringLiteral("„/gibt/es/nicht“ wurde nicht gefunden."));
    }
};

ORVALIS_TEST_MAIN(tst_BrowserWindow)
#include "tst_BrowserWindow.moc"
