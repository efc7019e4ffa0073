/*
 * Drives a real toolbar on a shown main window and checks what its actions do to the models of the
 * two panes, the dialogs and the settings shared by all windows. Each test builds its own window
 * over folders that are made once, triggers actions, and reads the outcome from the model, the
 * dialogs or the disk. Dual-pane mode, pins and tint outlive a window: init() resets the first,
 * and the tests that change the other two put them back before they end. State that changes at
 * once is compared directly, while dialogs and layout are awaited with the QTRY macros.
 */
#include "app/AgentToolbarButton.h"
#include "app/ContentView.h"
#include "app/WindowToolbar.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "places/FolderColors.h"
#include "places/IconStore.h"
#include "platform/Defaults.h"
#include "support/WidgetTestMain.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>

#include <memory>

namespace {

// A browser window as the application builds it: the content with the toolbar above.
struct Window {
    QMainWindow frame;
    ContentView* content;
    // Must stay declared after content: members are initialised in declaration order, and the
    // toolbar is constructed from *content.
    WindowToolbar* toolbar;

    explicit Window(const QString& start)
        : content(new ContentView(start))
        , toolbar(new WindowToolbar(*content))
    {
        // The frame takes ownership of both widgets here and deletes them with itself, which is
        // why the raw pointers are never deleted and must not be used once the Window is gone.
        frame.setCentralWidget(content);
        frame.addToolBar(toolbar);
        frame.resize(1400, 860);
        frame.show();
    }

    BrowserModel& model() const { return content->model(); }
    BrowserModel& model2() const { return content->model2(); }
};

// Lists one level only, hidden entries included, sorted by name so that two snapshots can be
// compared directly. A file moved into a subfolder shows up as a difference, since its name leaves
// this level.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The texts as a menu shows them: "&&" is one ampersand.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        if (!action->isSeparator())
            result.append(QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    return result;
}

// Looks an entry up by its stored data, not by its visible text. Callers use the result without a
// null check, so the value has to be one the menu offers.
QAction* tintNamed(const WindowToolbar& toolbar, const QString& value)
{
    for (QAction* action : toolbar.tintActions())
        if (action->data().toString() == value)
            return action;
    return nullptr;
}

} // namespace

class tst_WindowToolbar : public QObject {
    Q_OBJECT

    QString m_left; // the first pane's folder
    QString m_right; // the second pane's folder in dual-pane mode

private Q_SLOTS:
    // Runs once, before the first window is built. A trailing slash in a name makes a folder, the
    // other names become files. The later tests share this tree, so whatever they add to it they
    // have to remove.
    void initTestCase()
    {
        ContentView::setOnboardingDone(true);
        m_left = TestSupport::makeFolder(QStringLiteral("links"));
        m_right = TestSupport::makeFolder(QStringLiteral("rechts"));
        TestSupport::makeTree(m_left, {QStringLiteral("Alpha/"), QStringLiteral("Beta/"), QStringLiteral("Bild.png"),
                                       QStringLiteral("Notiz.txt")});
        TestSupport::makeTree(m_right, {QStringLiteral("Gamma/"), QStringLiteral("Brief.txt")});
    }

    void init()
    {
        // The mode is static, so a test that switches it on would otherwise leave it on for the
        // next. Qt Test calls init() before each test function and before each data row.
        ContentView::setDualPane(false);
    }

    void itemsInOrderWithTheirHelp()
    {
        Window window(m_left);
        QStringList names;
        for (const QAction* action : window.toolbar->actions())
            names.append(action->objectName());
        // A toolbar returns its actions in display order, so this one comparison fixes both which
        // items exist and where they stand. The spacer counts as an action and comes first.
        QCOMPARE(names, (QStringList{"spacer", "agent", "newFolder", "tidy", "folderColor", "pin", "viewMode",
                                     "storage", "dualPane", "preview"}));
        const WindowToolbar& bar = *window.toolbar;
        // The items stand at the right end, the agent's button first among them.
        QTRY_VERIFY(bar.agentButton()->mapTo(window.toolbar, QPoint()).x() > 1400 / 3);
        // The wait above has let the layout run, so geometry can be read directly from here on.
        // With a 1400 pixel frame the agent's button had to start beyond 466 (integer division);
        // the last item must end within 60 pixels of the toolbar's right edge.
        const QWidget* last = window.toolbar->widgetForAction(bar.previewAction());
        QVERIFY(last->geometry().right() > window.toolbar->width() - 60);

        QCOMPARE(bar.newFolderAction()->toolTip(), QStringLiteral("Neuer Ordner (Strg+Umschalt+N)"));
        QCOMPARE(bar.tidyAction()->toolTip(), QStringLiteral("Dateien automatisch in Unterordner sortieren"));
        QCOMPARE(bar.folderColorAction()->toolTip(), QStringLiteral("Ordnerfarbe und Symbole"));
        QCOMPARE(bar.pinAction()->toolTip(), QStringLiteral("Ordner an Schnellzugriff anheften"));
        QCOMPARE(bar.detailsAction()->toolTip(), QStringLiteral("Details / Große Symbole"));
        QCOMPARE(bar.storageAction()->toolTip(), QStringLiteral("Was belegt den Platz? Größte Ordner und Dateien"));
        QCOMPARE(bar.dualPaneAction()->toolTip(),
                 QStringLiteral("Zwei Ordner nebeneinander – Dateien von links nach rechts ziehen"));
        QCOMPARE(bar.previewAction()->toolTip(), QStringLiteral("Vorschaufenster (Strg+Alt+P)"));
        QCOMPARE(texts(bar.tidyAction()->menu()->actions()),
                 (QStringList{"Nach Dateityp (Bilder, Dokumente, Videos …)", "Nach Datum (Jahr-Monat)"}));
        // Two fixed entries, then the colours in the order FolderColors::all() gives them, so a
        // colour added there needs no change here. The single ampersand matches because texts()
        // folds the doubled one.
        QStringList colourMenu{"Symbol & Farbe für Ordner ändern …", "Systemstandard (blau)"};
        for (const FolderColor& colour : FolderColors::all())
            colourMenu.append(colour.name);
        QCOMPARE(texts(bar.folderColorAction()->menu()->actions()), colourMenu);

        // While a screen replaces the file panes only "Neuer Ordner" is switched off:
        // there is no folder shown to make it in.
        window.model().setShowPhotos(true);
        // Compares two booleans: for the new-folder action the right side is false, so it must be
        // disabled; for the others it is true, so they must be enabled. The object name tells
        // which one failed.
        for (const QAction* action : window.toolbar->actions()) {
            QVERIFY2(action->isEnabled() == (action != bar.newFolderAction()), qPrintable(action->objectName()));
        }
        QVERIFY(bar.agentButton()->isEnabled());
    }

    // "Neuer Ordner" makes the folder in the folder shown, and nothing while a screen
    // or a tag view stands in its place: neither the item nor the model make one then.
    void noNewFolderWhereNoFolderIsShown_data()
    {
        // The string picks a branch in the test below. "tag" matches none of its comparisons and
        // takes the final else, so a new kind of row needs a branch of its own there.
        QTest::addColumn<QString>("shown");
        QTest::newRow("Aufräum-Agent") << QStringLiteral("agent");
        QTest::newRow("Netzwerk") << QStringLiteral("network");
        QTest::newRow("Fotos") << QStringLiteral("photos");
        QTest::newRow("Gerät") << QStringLiteral("device");
        QTest::newRow("Markierung") << QStringLiteral("tag");
    }

    void noNewFolderWhereNoFolderIsShown()
    {
        QFETCH(QString, shown);
        // The second pane keeps showing a real folder throughout, so the test also notices a new
        // folder that lands there instead of being refused.
        ContentView::setDualPane(true);
        Window window(m_left);
        window.model2().navigate(m_right);
        QAction* newFolder = window.toolbar->newFolderAction();
        QVERIFY(newFolder->isEnabled());
        const QStringList left = entries(m_left);
        const QStringList right = entries(m_right);
        if (shown == u"agent")
            window.model().setShowAgent(true);
        else if (shown == u"network")
            window.model().setShowNetwork(true);
        else if (shown == u"photos")
            window.model().setShowPhotos(true);
        else if (shown == u"device")
            window.model().setShowDevice(QStringLiteral("Kamera"));
        else
            window.model().showTag(QStringLiteral("Rot"));
        QVERIFY(!newFolder->isEnabled());
        // Triggering a disabled action does nothing, so this alone would not reach the model. The
        // direct call after it checks that the model refuses by itself.
        newFolder->trigger();
        window.model().newFolder();
        QCOMPARE(entries(m_left), left);
        QCOMPARE(entries(m_right), right);
        QVERIFY(!window.model().renameTarget());

        // Back in the folder, it is made there.
        window.model().navigate(m_left);
        QVERIFY(newFolder->isEnabled());
        newFolder->trigger();
        QVERIFY(QFileInfo(m_left + QStringLiteral("/Neuer Ordner")).isDir());
        // A new folder ends up as the whole selection, given by its full path, and as the rename
        // target, ready for its name to be typed.
        QCOMPARE(window.model().selection(), QSet<QString>{m_left + QStringLiteral("/Neuer Ordner")});
        QVERIFY(window.model().renameTarget());
        // The rename is ended before its folder disappears. The folder has to go because the next
        // row takes its snapshot of the same m_left and expects to make "Neuer Ordner" again;
        // rmdir succeeds only on an empty folder.
        window.model().setRenameTarget(std::nullopt);
        QVERIFY(QDir(m_left).rmdir(QStringLiteral("Neuer Ordner")));
    }

    void noNewFolderInTheTrash()
    {
        Window window(m_left);
        // mkpath also succeeds when the folder already exists. The comparison after navigating
        // makes sure the trash is really shown, so that the disabled item is due to it.
        QVERIFY(QDir().mkpath(KnownFolders::trash()));
        window.model().navigate(KnownFolders::trash());
        QCOMPARE(window.model().current(), KnownFolders::trash());
        QVERIFY(!window.toolbar->newFolderAction()->isEnabled());
        window.model().navigate(m_left);
        QVERIFY(window.toolbar->newFolderAction()->isEnabled());
    }

    // With the left pane active every item acts on it (tst_WindowCommands works in the
    // right one); the preview is one column of the window, switched for both panes.
    void inDualPaneEveryItemActsOnTheActiveLeftPane()
    {
        ContentView::setDualPane(true);
        Window window(m_left);
        BrowserModel& left = window.model();
        BrowserModel& right = window.model2();
        right.navigate(m_right);
        // A different folder and a selection on the right make a mix-up visible: acting on the
        // wrong pane would pin m_right or style Gamma.
        right.setSelection({m_right + QStringLiteral("/Gamma")});
        const WindowToolbar& bar = *window.toolbar;

        bar.iconsAction()->trigger();
        QCOMPARE(left.viewMode(), ViewMode::icons);
        QCOMPARE(right.viewMode(), ViewMode::details);

        bar.previewAction()->trigger();
        QVERIFY(left.showPreview());
        QVERIFY(right.showPreview());
        bar.previewAction()->trigger();
        QVERIFY(!left.showPreview() && !right.showPreview());

        bar.pinAction()->trigger();
        QVERIFY(Pins::shared().contains(m_left));
        QVERIFY(!Pins::shared().contains(m_right));
        bar.pinAction()->trigger();
        QVERIFY(!Pins::shared().contains(m_left));

        // Nothing is selected on the left, so the target is the shown folder. It is cleared again
        // because a style target brings up a dialog of its own, and the tidy dialog is awaited
        // next.
        bar.styleFolderAction()->trigger();
        QCOMPARE(left.styleTarget(), m_left);
        QCOMPARE(right.styleTarget(), std::nullopt);
        left.setStyleTarget(std::nullopt);

        bar.tidyByDateAction()->trigger();
        QCOMPARE(window.content->tidyMode(), BrowserModel::TidyMode::byDate);
        QTRY_COMPARE(window.content->dialogs()->shown(), Dialogs::Presentation::tidy);
        QCOMPARE(window.content->secondDialogs()->shown(), Dialogs::Presentation::none);
        // Cancelling must also clear the request; that happens with a delay, hence the wait.
        window.content->dialogs()->dialog()->reject();
        QTRY_COMPARE(window.content->tidyMode(), std::nullopt);

        bar.storageAction()->trigger();
        QVERIFY(left.showStorage());
        QVERIFY(!right.showStorage());
        left.setShowStorage(false);

        // The agent's item is a widget of its own, so it gets a real mouse click in its centre
        // instead of a triggered action.
        QTest::mouseClick(bar.agentButton(), Qt::LeftButton, {}, bar.agentButton()->rect().center());
        QVERIFY(left.showAgent());
        QVERIFY(!right.showAgent());
    }

    void styleTarget_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("expectFolder");
        QTest::newRow("nichts ausgewählt") << QStringList{} << false;
        QTest::newRow("nur Dateien") << QStringList{"Bild.png", "Notiz.txt"} << false;
        QTest::newRow("ein Ordner und eine Datei") << QStringList{"Notiz.txt", "Beta"} << true;
        QTest::newRow("zwei Ordner und eine Datei") << QStringList{"Beta", "Bild.png", "Alpha"} << true;
    }

    void styleTarget()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, expectFolder);
        Window window(m_left);
        BrowserModel& model = window.model();
        // A set keeps no order, so the order of names in a data row cannot decide the target. The
        // paths are joined with a slash to equal what item.url() returns.
        QSet<QString> selection;
        for (const QString& name : selected)
            selection.insert(m_left + u'/' + name);
        model.setSelection(selection);

        // The first selected folder as the pane lists them, else the shown folder.
        QString expected = m_left;
        // Takes the order from the model instead of assuming a sort order. For "Beta", "Bild.png",
        // "Alpha" the picture is skipped as a file, and whichever of the two folders is listed
        // first is expected. With files alone the expectation stays m_left.
        if (expectFolder) {
            for (const FileItem& item : model.items()) {
                if (item.isFolder && selection.contains(item.url())) {
                    expected = item.url();
                    break;
                }
            }
        }
        window.toolbar->styleFolderAction()->trigger();
        QCOMPARE(model.styleTarget(), expected);
        QTRY_COMPARE(window.content->dialogs()->shown(), Dialogs::Presentation::folderStyle);
    }

    void pinSymbolFollowsTheQuickAccessList()
    {
        Window window(m_left);
        const WindowToolbar& bar = *window.toolbar;
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin"));

        // Pinned in the sidebar or the menu, not here.
        Pins::shared().toggle(m_left);
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin.fill"));
        // Only the exact folder counts: Alpha lies inside the pinned m_left and still shows the
        // plain pin.
        window.model().navigate(m_left + QStringLiteral("/Alpha"));
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin"));
        window.model().navigate(m_left);
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin.fill"));
        Pins::shared().remove(m_left);
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin"));

        bar.pinAction()->trigger();
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin.fill"));
        bar.pinAction()->trigger();
        QCOMPARE(bar.pinSymbol(), QStringLiteral("pin"));
        QVERIFY(!Pins::shared().contains(m_left));
    }

    void tidyEntriesOnlyAsk_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<BrowserModel::TidyMode>("mode");
        // The entry is compared with the raw action text, not with the output of texts(), so it
        // must match character for character.
        QTest::newRow("nach Dateityp") << QStringLiteral("Nach Dateityp (Bilder, Dokumente, Videos …)")
                                       << BrowserModel::TidyMode::byType;
        QTest::newRow("nach Datum") << QStringLiteral("Nach Datum (Jahr-Monat)") << BrowserModel::TidyMode::byDate;
    }

    void tidyEntriesOnlyAsk()
    {
        QFETCH(QString, entry);
        QFETCH(BrowserModel::TidyMode, mode);
        // Uses a folder of its own, so the shared tree is not involved. Its three files lie loose
        // at the top level, where tidying them into subfolders would change the snapshot; it must
        // stay equal while the dialog is open and after it is cancelled.
        const QString folder = TestSupport::makeFolder(QStringLiteral("aufraeumen"));
        TestSupport::makeTree(folder, {QStringLiteral("Urlaub.jpg"), QStringLiteral("Liste.txt"),
                                       QStringLiteral("Film.mp4")});
        const QStringList before = entries(folder);
        Window window(folder);

        QAction* chosen = nullptr;
        for (QAction* action : window.toolbar->tidyAction()->menu()->actions())
            if (action->text() == entry)
                chosen = action;
        QVERIFY(chosen);
        chosen->trigger();
        QCOMPARE(window.content->tidyMode(), mode);
        QTRY_COMPARE(window.content->dialogs()->shown(), Dialogs::Presentation::tidy);
        QCOMPARE(entries(folder), before);

        window.content->dialogs()->dialog()->reject();
        QTRY_COMPARE(window.content->tidyMode(), std::nullopt);
        QCOMPARE(entries(folder), before);
    }

    void tintEntriesStoreAndFollowTheTint()
    {
        Window window(m_left);
        const WindowToolbar& bar = *window.toolbar;
        // Returns all checked values instead of the first, so that two check marks at once fail as
        // surely as none. It reads the actions anew on each call.
        const auto checked = [&bar] {
            QStringList values;
            for (const QAction* action : bar.tintActions())
                if (action->isChecked())
                    values.append(action->data().toString());
            return values;
        };
        // The tint is shared by the whole process, so the test sets a known start instead of
        // relying on the current value, and returns to it at the end.
        IconStore::shared().setTint(QStringLiteral("system"));
        QCOMPARE(checked(), QStringList{"system"});

        tintNamed(bar, QStringLiteral("Türkis"))->trigger();
        QCOMPARE(IconStore::shared().tint(), QStringLiteral("Türkis"));
        // The choice has to reach the stored settings as well as the running store.
        QCOMPARE(Defaults::shared().string(QStringLiteral("folderTint")), QStringLiteral("Türkis"));
        QCOMPARE(checked(), QStringList{"Türkis"});

        // Choosing the checked entry again keeps it chosen.
        tintNamed(bar, QStringLiteral("Türkis"))->trigger();
        QCOMPARE(checked(), QStringList{"Türkis"});

        tintNamed(bar, QStringLiteral("system"))->trigger();
        QCOMPARE(Defaults::shared().string(QStringLiteral("folderTint")), QStringLiteral("system"));
        QCOMPARE(checked(), QStringList{"system"});

        // Changed in another window: the check mark follows; an unknown value checks none.
        IconStore::shared().setTint(QStringLiteral("Grün"));
        QCOMPARE(checked(), QStringList{"Grün"});
        IconStore::shared().setTint(QStringLiteral("Ultramarin"));
        QCOMPARE(checked(), QStringList{});
        IconStore::shared().setTint(QStringLiteral("system"));
    }

    void viewModeButtonsSetAndFollow()
    {
        Window window(m_left);
        const WindowToolbar& bar = *window.toolbar;
        BrowserModel& model = window.model();
        // Sets the mode on the model, not through the toolbar: the buttons have to follow a change
        // they did not cause. Both are checked each time, since exactly one may be down.
        model.setViewMode(ViewMode::details);
        QVERIFY(bar.detailsAction()->isChecked());
        QVERIFY(!bar.iconsAction()->isChecked());

        bar.iconsAction()->trigger();
        QCOMPARE(model.viewMode(), ViewMode::icons);
        QVERIFY(bar.iconsAction()->isChecked());
        QVERIFY(!bar.detailsAction()->isChecked());

        // Zooming with the keys switches the pane to icons too; here back to details.
        model.setViewMode(ViewMode::details);
        QVERIFY(bar.detailsAction()->isChecked());
        QVERIFY(!bar.iconsAction()->isChecked());
    }

    void togglesFollowTheirSettings()
    {
        // Both windows exist at the same time, so a change made through one can be observed in the
        // other without building it anew.
        Window first(m_left);
        Window second(m_right);

        // Switched in one window's toolbar, shown checked in every window.
        first.toolbar->dualPaneAction()->trigger();
        QVERIFY(ContentView::dualPane());
        QVERIFY(first.toolbar->dualPaneAction()->isChecked());
        QVERIFY(second.toolbar->dualPaneAction()->isChecked());
        QVERIFY(second.content->isSecondPaneShown());
        // Switched off by something else (the menu): every toolbar follows.
        ContentView::setDualPane(false);
        QVERIFY(!first.toolbar->dualPaneAction()->isChecked());
        QVERIFY(!second.toolbar->dualPaneAction()->isChecked());

        // The preview belongs to one window's first pane.
        first.model().setShowPreview(true);
        QVERIFY(first.toolbar->previewAction()->isChecked());
        QVERIFY(!second.toolbar->previewAction()->isChecked());
        first.toolbar->previewAction()->trigger();
        QVERIFY(!first.model().showPreview());
        QVERIFY(!first.toolbar->previewAction()->isChecked());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the definition.
ORVALIS_TEST_MAIN(tst_WindowToolbar)
#include "tst_WindowToolbar.moc"
