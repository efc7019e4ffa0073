/*
 * Triggers the main menu's items by their German titles and sends their keys to a real window,
 * then reads the effect from the models, the clipboard or the disk. One OrvalisApp and one window
 * serve all the cases, so settings, clipboard and open screens carry over unless a case resets
 * them. Most cases therefore begin with showFreshFolder(), and those that turn on the second pane
 * turn it off again at the end. Two data tables carry code: a Setup prepares the model, and a
 * Check is polled until the command has taken effect.
 */
#include "app/BrowserWindow.h"
#include "app/CommandKeys.h"
#include "app/ContentView.h"
#include "app/OrvalisApp.h"
#include "app/OrvalisCommands.h"
#include "app/OrvalisPanel.h"
#include "app/pane/AddressBar.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneView.h"
#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "platform/Clipboard.h"
#include "platform/Defaults.h"
#include "platform/GermanLocale.h"
#include "platform/Paths.h"
#include "support/WidgetTestMain.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>

#include <functional>
#include <memory>

namespace {

using Setup = std::function<void(BrowserModel&, const QString& folder)>;
using Check = std::function<bool(BrowserModel&, const QString& folder)>;

QString in(const QString& folder, const QString& name)
{
    return Paths::appending(folder, name);
}

// Replaces the selection with this one item. The path is put together from folder and name and is
// not looked up in the model's list.
void select(BrowserModel& model, const QString& folder, const QString& name)
{
    model.setSelection({in(folder, name)});
}

} // namespace

// Lets the two std::function types be stored as test data columns, which Qt Test keeps by
// metatype. The macro specialises a Qt template and so has to stand at global scope, after the
// unnamed namespace has closed.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Check)

class tst_OrvalisCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<OrvalisApp> m_app;
    // Taken from m_app's window list in initTestCase() and used only while m_app lives.
    BrowserWindow* m_window = nullptr;
    // The folder showFreshFolder() made last. Cases go on using it to find their files after the
    // model has moved elsewhere.
    QString m_folder;

    // A fresh folder with two files and a subfolder, shown in the active window.
    BrowserModel& showFreshFolder()
    {
        m_folder = TestSupport::makeFolder(QStringLiteral("menu"));
        TestSupport::makeTree(m_folder, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Sub/")});
        // The window hands out the active pane's model, so the folder lands in the first pane only
        // while that one is active. Cases that click into the second pane click back into the
        // first before they end.
        BrowserModel& model = *m_window->model();
        model.navigate(m_folder);
        return model;
    }

    // The title has to match exactly, with the ellipsis where the item has one, as in
    // "Speicherplatz …". An unknown title gives null, and since callers use the result unchecked,
    // the warning is what names the title that was not found.
    QAction* item(const QString& title)
    {
        QAction* action = m_window->commands().action(title);
        if (!action)
            qWarning() << "no menu item" << title;
        return action;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both settings are written before the window is opened, so that it starts with onboarding
        // marked as done and with a single pane.
        ContentView::setOnboardingDone(true);
        ContentView::setDualPane(false);
        // The Downloads row has the model go to this folder and compares the path, so the folder
        // has to exist.
        QDir().mkpath(KnownFolders::downloads());
        m_app = std::make_unique<OrvalisApp>();
        m_app->openWindow();
        m_window = m_app->windows().constFirst();
        m_window->activateWindow();
        // Without an active window QApplication::focusWidget() stays null, and the cases that wait
        // for the focus could not pass.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void init()
    {
        // Sheets of earlier cases may have taken the activation away.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanupTestCase()
    {
        // This still runs inside the test run, while the QApplication that the windows need
        // exists.
        m_app.reset();
    }

    void menusHoldEveryItem()
    {
        QStringList menus;
        // The ampersand marks the menu's access key and is taken out so that the bare titles
        // compare. Their order counts as well.
        for (QAction* menu : m_window->menuBar()->actions())
            menus.append(menu->text().remove(u'&'));
        QCOMPARE(menus, QStringList({QStringLiteral("Datei"), QStringLiteral("Bearbeiten"), QStringLiteral("Ansicht"),
                                     QStringLiteral("Gehe zu"), QStringLiteral("Hilfe")}));
        QCOMPARE(item(QStringLiteral("Neuer Ordner"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
        QCOMPARE(item(QStringLiteral("Pfad kopieren"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+C")));
        QCOMPARE(item(QStringLiteral("Umbenennen"))->shortcut(), QKeySequence(Qt::Key_F2));
        // Strg+Alt+L locks the screen on several desktops and never reaches the program.
        QCOMPARE(item(QStringLiteral("Downloads"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
        QList<QKeySequence> keys;
        // Searches the whole window at every depth and takes all the keys of each action. A key
        // held by two enabled actions is ambiguous to Qt and triggers neither, so the count for
        // Downloads has to be exactly 1.
        for (QAction* action : m_window->findChildren<QAction*>())
            keys.append(action->shortcuts());
        QCOMPARE(keys.count(QKeySequence(QStringLiteral("Ctrl+Shift+D"))), 1);
        QCOMPARE(keys.count(QKeySequence(QStringLiteral("Ctrl+Alt+L"))), 0);
    }

    // A row holds an item's title, a Setup to run before it is triggered and a Check for its
    // effect. The Check may be called many times while the test waits, so it only reads and
    // changes nothing.
    void actsOnTheFirstPane_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Check>("check");
        const Setup nothing = [](BrowserModel&, const QString&) {};
        const Setup selectA = [](BrowserModel& model, const QString& folder) { select(model, folder, QStringLiteral("a.txt")); };

        QTest::newRow("Neuer Ordner") << QStringLiteral("Neuer Ordner") << nothing
                                      << Check([](BrowserModel& model, const QString& folder) {
                                             // The folder alone is not enough: a new folder is
                                             // also opened for renaming at once.
                                             return QFileInfo(in(folder, QStringLiteral("Neuer Ordner"))).isDir()
                                                 && model.renameTarget().has_value();
                                         });
        QTest::newRow("Umbenennen") << QStringLiteral("Umbenennen") << selectA
                                    << Check([](BrowserModel& model, const QString&) {
                                           return model.renameTarget() && model.renameText() == QStringLiteral("a.txt");
                                       });
        QTest::newRow("In den Papierkorb") << QStringLiteral("In den Papierkorb") << selectA
                                           << Check([](BrowserModel&, const QString& folder) {
                                                  // Looks only at the file's old place, not at where
                                                  // it went.
                                                  return !TestSupport::exists(in(folder, QStringLiteral("a.txt")));
                                              });
        QTest::newRow("Als ZIP komprimieren") << QStringLiteral("Als ZIP komprimieren") << selectA
                                              << Check([](BrowserModel&, const QString& folder) {
                                                     // The ending is added to the whole file name: a.txt
                                                     // becomes a.txt.zip and not a.zip.
                                                     return TestSupport::exists(in(folder, QStringLiteral("a.txt.zip")));
                                                 });
        QTest::newRow("Kopieren") << QStringLiteral("Kopieren") << selectA
                                  << Check([](BrowserModel&, const QString& folder) {
                                         return Clipboard::shared().files() == QStringList{in(folder, QStringLiteral("a.txt"))};
                                     });
        QTest::newRow("Duplizieren") << QStringLiteral("Duplizieren") << selectA
                                     << Check([](BrowserModel&, const QString& folder) {
                                            // The number of a copy goes before the extension.
                                            return TestSupport::exists(in(folder, QStringLiteral("a (2).txt")));
                                        });
        // Three is the whole content of the fresh folder: two files and Sub.
        QTest::newRow("Alles auswählen") << QStringLiteral("Alles auswählen") << nothing
                                         << Check([](BrowserModel& model, const QString&) { return model.selection().size() == 3; });
        QTest::newRow("Pfad kopieren") << QStringLiteral("Pfad kopieren") << selectA
                                       << Check([](BrowserModel&, const QString& folder) {
                                              return QGuiApplication::clipboard()->text() == in(folder, QStringLiteral("a.txt"));
                                          });
        QTest::newRow("Größere Symbole") << QStringLiteral("Größere Symbole") << nothing
                                         << Check([](BrowserModel& model, const QString&) {
                                                // The test starts at 72 in the details view: the
                                                // next size up is 96, and the command also has to
                                                // switch to icons. In the row below, one step down
                                                // from 72 gives 48.
                                                return model.viewMode() == ViewMode::icons && model.iconSize() == 96;
                                            });
        QTest::newRow("Kleinere Symbole") << QStringLiteral("Kleinere Symbole") << nothing
                                          << Check([](BrowserModel& model, const QString&) { return model.iconSize() == 48; });
        QTest::newRow("Speicherplatz") << QStringLiteral("Speicherplatz …") << nothing
                                       << Check([](BrowserModel& model, const QString&) { return model.showStorage(); });
        QTest::newRow("Versteckte Dateien") << QStringLiteral("Versteckte Dateien ein/aus") << nothing
                                            << Check([](BrowserModel& model, const QString&) { return model.showHidden(); });
        QTest::newRow("Vorschaufenster") << QStringLiteral("Vorschaufenster ein/aus") << nothing
                                         << Check([](BrowserModel& model, const QString&) { return model.showPreview(); });
        QTest::newRow("Übergeordneter Ordner") << QStringLiteral("Übergeordneter Ordner") << nothing
                                               << Check([](BrowserModel& model, const QString& folder) {
                                                      return model.current() == Paths::parent(folder);
                                                  });
        // The test has already shown the fresh folder, so a step into Sub leaves it as the place
        // to go back to.
        QTest::newRow("Zurück") << QStringLiteral("Zurück")
                                << Setup([](BrowserModel& model, const QString& folder) { model.navigate(in(folder, QStringLiteral("Sub"))); })
                                << Check([](BrowserModel& model, const QString& folder) { return model.current() == folder; });
        // There is a way forward only after going back, so the Setup enters Sub and returns before
        // the item is triggered.
        QTest::newRow("Vorwärts") << QStringLiteral("Vorwärts")
                                  << Setup([](BrowserModel& model, const QString& folder) {
                                         model.navigate(in(folder, QStringLiteral("Sub")));
                                         model.goBack();
                                     })
                                  << Check([](BrowserModel& model, const QString& folder) {
                                         return model.current() == in(folder, QStringLiteral("Sub"));
                                     });
        // The Setup writes the file behind the model's back, after the folder was loaded. The
        // Check reads the model's list, as the disk would show the file without any reloading.
        QTest::newRow("Aktualisieren") << QStringLiteral("Aktualisieren")
                                       << Setup([](BrowserModel&, const QString& folder) {
                                              TestSupport::writeFile(in(folder, QStringLiteral("neu.txt")));
                                          })
                                       << Check([](BrowserModel& model, const QString& folder) {
                                              for (const FileItem& entry : model.items())
                                                  if (entry.url() == in(folder, QStringLiteral("neu.txt")))
                                                      return true;
                                              return false;
                                          });
        QTest::newRow("Benutzerordner") << QStringLiteral("Benutzerordner") << nothing
                                        << Check([](BrowserModel& model, const QString&) { return model.current() == QDir::homePath(); });
        QTest::newRow("Downloads") << QStringLiteral("Downloads") << nothing
                                   << Check([](BrowserModel& model, const QString&) {
                                          return model.current() == KnownFolders::downloads();
                                      });
        QTest::newRow("Fotos-Mediathek") << QStringLiteral("Fotos-Mediathek") << nothing
                                         << Check([](BrowserModel& model, const QString&) { return model.showPhotos(); });
        QTest::newRow("Aufräum-Agent") << QStringLiteral("Aufräum-Agent") << nothing
                                       << Check([](BrowserModel& model, const QString&) { return model.showAgent(); });
    }

    void actsOnTheFirstPane()
    {
        QFETCH(QString, title);
        QFETCH(Setup, setup);
        QFETCH(Check, check);
        // Two panes, the user working in the second: the first one is still the target.
        ContentView::setDualPane(true);
        // With two panes open and no click into the second, the window's model is the first
        // pane's.
        BrowserModel& model = showFreshFolder();
        // The window is shared by all the rows, so the start is set anew each time. The items
        // named "ein/aus" flip a setting and reach true only from false, and the icon size rows
        // count their step from 72.
        model.setShowHidden(false);
        model.setShowPreview(false);
        model.setViewMode(ViewMode::details);
        model.setIconSize(72);
        BrowserModel& second = m_window->currentTab()->model2();
        // The second pane shows the same folder, so a command that went to it would find the same
        // files. Its path is kept to show afterwards that it did not move.
        second.navigate(m_folder);
        const QString secondFolder = second.current();
        setup(model, m_folder);
        item(title)->trigger();
        // Polls, since work on files may still be running when trigger() returns.
        QTRY_VERIFY(check(model, m_folder));
        QCOMPARE(second.current(), secondFolder);
        QVERIFY(!second.showAgent() && !second.showPhotos() && !second.showStorage());
        // Screens and an open rename would otherwise stay in the shared window and meet the next
        // row.
        model.setShowAgent(false);
        model.setShowPhotos(false);
        model.setShowStorage(false);
        model.setRenameTarget(std::nullopt);
        ContentView::setDualPane(false);
    }

    // With two panes, the keys act on the pane the user works in: the one that holds
    // the keyboard focus or was clicked last.
    void keysActOnTheActivePane_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<Check>("check"); // given the second pane and its folder

        QTest::newRow("Kopieren") << QKeySequence(QKeySequence::Copy)
                                  << Check([](BrowserModel&, const QString& folder) {
                                         // The clipboard already holds "von links.txt" from the
                                         // first pane at this point, so finding exactly the second
                                         // pane's a.txt shows that the key replaced it.
                                         return Clipboard::shared().files() == QStringList{in(folder, QStringLiteral("a.txt"))};
                                     });
        QTest::newRow("Einfügen") << QKeySequence(QKeySequence::Paste)
                                  << Check([](BrowserModel&, const QString& folder) {
                                         // The file exists only in the left folder and on the
                                         // clipboard, so its arrival on the right can come only
                                         // from the paste.
                                         return TestSupport::exists(in(folder, QStringLiteral("von links.txt")));
                                     });
        QTest::newRow("Umbenennen") << QKeySequence(Qt::Key_F2) << Check([](BrowserModel& model, const QString&) {
            return model.renameTarget() && model.renameText() == QStringLiteral("a.txt");
        });
        QTest::newRow("Duplizieren") << QKeySequence(Qt::CTRL | Qt::Key_D)
                                     << Check([](BrowserModel&, const QString& folder) {
                                            return TestSupport::exists(in(folder, QStringLiteral("a (2).txt")));
                                        });
        QTest::newRow("In den Papierkorb") << QKeySequence(Qt::CTRL | Qt::Key_Backspace)
                                           << Check([](BrowserModel&, const QString& folder) {
                                                  return !TestSupport::exists(in(folder, QStringLiteral("a.txt")));
                                              });
        QTest::newRow("Alles auswählen") << QKeySequence(QKeySequence::SelectAll)
                                         << Check([](BrowserModel& model, const QString&) { return model.selection().size() == 3; });
    }

    void keysActOnTheActivePane()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(Check, check);
        ContentView::setDualPane(true);
        ContentView* content = m_window->currentTab();
        BrowserModel& first = showFreshFolder();
        const QString left = m_folder;
        TestSupport::writeFile(in(left, QStringLiteral("von links.txt")), "l");
        // The file was written past the model, so the list is read again before the file is
        // copied.
        first.reload();
        first.copy({in(left, QStringLiteral("von links.txt"))});
        BrowserModel& second = content->model2();
        const QString right = TestSupport::makeFolder(QStringLiteral("rechts"));
        TestSupport::makeTree(right, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Sub/")});
        second.navigate(right);
        // Both panes have their own a.txt selected. A key that reached the wrong pane would thus
        // act on the left file, which the checks at the end would notice.
        first.setSelection({in(left, QStringLiteral("a.txt"))});
        second.setSelection({in(right, QStringLiteral("a.txt"))});

        // The user clicks into the second pane's list.
        QWidget* list = content->secondPane()->fileArea()->currentView();
        // Clicks the row of a.txt: rowOf() finds it by its path, and visualRect() gives the cell
        // in the first column in viewport coordinates. The item clicked is the one already
        // selected, so the selection the keys act on stays as it was.
        QTest::mouseClick(content->secondPane()->fileArea()->detailsView()->viewport(), Qt::LeftButton, {},
                          content->secondPane()->fileArea()->detailsView()->visualRect(
                              content->secondPane()->fileArea()->detailsView()->tableModel()->index(
                                  content->secondPane()->fileArea()->detailsView()->tableModel()->rowOf(in(right, QStringLiteral("a.txt"))), 0))
                              .center());
        // Keyboard focus, the content's active model and the window's model all have to agree on
        // the second pane before a key is sent.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QCOMPARE(&content->activeModel(), &second);
        QCOMPARE(m_window->model(), &second);

        QTest::keySequence(list, keys);
        QTRY_VERIFY(check(second, right));
        // The first pane is untouched.
        QCOMPARE(first.current(), left);
        QVERIFY(!first.renameTarget());
        QCOMPARE(first.selection(), QSet<QString>{in(left, QStringLiteral("a.txt"))});
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            QVERIFY(TestSupport::exists(in(left, name)));
        // A duplicate or a paste that went to the left pane would have left one of these two names
        // there.
        QVERIFY(!TestSupport::exists(in(left, QStringLiteral("a (2).txt"))));
        QVERIFY(!TestSupport::exists(in(left, QStringLiteral("von links (2).txt"))));

        // A click back into the first pane makes it the active one again.
        second.setRenameTarget(std::nullopt);
        // A point near the list's corner is enough, as the click only has to land in the pane and
        // not on a certain file.
        QTest::mouseClick(content->fileArea()->detailsView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(&content->activeModel(), &first);
        ContentView::setDualPane(false);
    }

    // The keys of the path and search fields, and the window title, follow the active
    // pane like the menu's commands.
    void addressKeysAndTitleFollowTheActivePane()
    {
        ContentView::setDualPane(true);
        ContentView* content = m_window->currentTab();
        BrowserModel& first = showFreshFolder();
        BrowserModel& second = content->model2();
        const QString right = TestSupport::makeFolder(QStringLiteral("rechte Seite"));
        second.navigate(right);
        AddressBar* leftBar = content->firstPane()->addressBar();
        AddressBar* rightBar = content->secondPane()->addressBar();

        QWidget* list = content->secondPane()->fileArea()->currentView();
        // The folder on the right is empty, so this click meets no file. Clicking the bare list
        // still makes the pane the active one.
        QTest::mouseClick(content->secondPane()->fileArea()->detailsView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(&content->activeModel(), &second);
        QCOMPARE(m_window->windowTitle(), second.title());

        QTest::keySequence(list, QKeySequence(Qt::CTRL | Qt::Key_L));
        QVERIFY(rightBar->isEditing());
        QVERIFY(!leftBar->isEditing());
        // Escape closes the path field again, so the check further down that the right field is
        // not editing starts from a closed one.
        QTest::keyClick(rightBar->pathField(), Qt::Key_Escape);
        QVERIFY(!rightBar->isEditing());

        // The next key has to come from the list again, not from the field that was just closed.
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTest::keySequence(list, QKeySequence::Find);
        QTRY_COMPARE(QApplication::focusWidget(), rightBar->searchField());
        // The search field belongs to the second pane, so moving the focus there does not change
        // which pane is active.
        QCOMPARE(&content->activeModel(), &second);

        // Back in the first pane: its folder names the window, its fields open.
        QTest::mouseClick(content->fileArea()->detailsView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(&content->activeModel(), &first);
        QCOMPARE(m_window->windowTitle(), first.title());
        QTest::keySequence(content->fileArea()->currentView(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QVERIFY(leftBar->isEditing());
        QVERIFY(!rightBar->isEditing());
        QTest::keyClick(leftBar->pathField(), Qt::Key_Escape);
        ContentView::setDualPane(false);
        // Closing the second pane leaves the title with the first one's folder.
        QCOMPARE(m_window->windowTitle(), first.title());
    }

    // What lies in the Trash is trashed already: the item is off there and its key
    // does nothing, in the menu and in the list.
    void trashItemIsOffInTheTrash()
    {
        BrowserModel& model = showFreshFolder();
        select(model, m_folder, QStringLiteral("b.txt"));
        // Has the items' enabled state worked out for the selection just made, before it is read.
        m_window->commands().updateActions();
        QVERIFY(item(QStringLiteral("In den Papierkorb"))->isEnabled());
        item(QStringLiteral("In den Papierkorb"))->trigger();
        // This wait also matters for what follows: b.txt has to have left the folder before the
        // Trash is opened and listed.
        QTRY_VERIFY(!TestSupport::exists(in(m_folder, QStringLiteral("b.txt"))));

        model.navigate(KnownFolders::trash());
        QTRY_VERIFY(!model.loading());
        QVERIFY(!item(QStringLiteral("In den Papierkorb"))->isEnabled());
        // Nor is anything new written there, or renamed.
        const QStringList writing{QStringLiteral("Neuer Ordner"), QStringLiteral("Umbenennen"),
                                  QStringLiteral("Als ZIP komprimieren"), QStringLiteral("Einfügen"),
                                  QStringLiteral("Duplizieren")};
        for (const QString& title : writing)
            QVERIFY2(!item(title)->isEnabled(), qPrintable(title));
        // b.txt was trashed above, so there is something to select. Without a selection the item
        // could be off for that reason alone, and the check after it would prove nothing about the
        // Trash.
        model.selectAll();
        QVERIFY(!model.selection().isEmpty());
        QVERIFY(!item(QStringLiteral("In den Papierkorb"))->isEnabled());
        // The listing is taken before the keys are sent. Ctrl+Backspace and Delete, which trash a
        // selected file elsewhere, must leave it exactly as it was and raise no error message
        // either.
        const QStringList before = QDir(KnownFolders::trash()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QWidget* list = m_window->currentTab()->fileArea()->currentView();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Backspace, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(QDir(KnownFolders::trash()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!model.errorMessage());

        // Outside the Trash the items come back on, so the state follows the folder and does not
        // stick.
        model.navigate(m_folder);
        QVERIFY(item(QStringLiteral("In den Papierkorb"))->isEnabled());
        for (const QString& title : writing)
            QVERIFY2(item(title)->isEnabled(), qPrintable(title));
    }

    // Where no folder is shown (a screen, a tag view) nothing new is made in the folder
    // behind it: "Neuer Ordner" and "Einfügen" are off and the pane makes nothing; nor
    // does what acts on a selected item that neither shows.
    void nothingNewWhereNoFolderIsShown_data()
    {
        QTest::addColumn<bool>("tagView");
        QTest::newRow("Netzwerk") << false;
        QTest::newRow("Markierung") << true;
    }

    void nothingNewWhereNoFolderIsShown()
    {
        QFETCH(bool, tagView);
        BrowserModel& model = showFreshFolder();
        select(model, m_folder, QStringLiteral("a.txt"));
        // With a file selected and one on the clipboard, the items below cannot be off just
        // because there is nothing to duplicate, rename or paste.
        model.copySelection();
        // Hidden entries are listed as well, so a hidden file left in the folder would count as a
        // change too.
        const auto listed = [this] { return QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
        const QStringList before = listed();
        if (tagView)
            model.showTag(QStringLiteral("Rot"));
        else
            model.setShowNetwork(true);
        QVERIFY(!item(QStringLiteral("Neuer Ordner"))->isEnabled());
        QVERIFY(!item(QStringLiteral("Einfügen"))->isEnabled());
        QVERIFY(!item(QStringLiteral("Duplizieren"))->isEnabled());
        QVERIFY(!item(QStringLiteral("Umbenennen"))->isEnabled());
        // These calls go past the disabled menu items straight to the model, which has to refuse
        // by itself.
        model.newFolder();
        model.newTextFile();
        model.paste();
        // No job, no queue and no open rename mean that nothing was started that could still write
        // to the folder after the listing is compared.
        QVERIFY(!model.job());
        QVERIFY(model.queuedTransfers().isEmpty());
        QVERIFY(!model.renameTarget());
        QCOMPARE(listed(), before);

        // a.txt is still on the clipboard, so back in a folder "Einfügen" comes on along with
        // "Neuer Ordner".
        model.navigate(m_folder);
        QVERIFY(item(QStringLiteral("Neuer Ordner"))->isEnabled());
        QVERIFY(item(QStringLiteral("Einfügen"))->isEnabled());
    }

    // Qt's German translations name the keys: the menu shows "Strg+Umschalt+N".
    void menusShowGermanKeyNames()
    {
        // toString() with NativeText takes the key names from the installed translator, so the
        // names below turn German only once this has worked.
        QVERIFY2(GermanLocale::apply(), "Qt's German translations (qt6-translations-l10n) are missing");
        QCOMPARE(item(QStringLiteral("Neuer Ordner"))->shortcut().toString(QKeySequence::NativeText),
                 QStringLiteral("Strg+Umschalt+N"));
        QCOMPARE(item(QStringLiteral("Zurück"))->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Alt+Links"));
        // Compared with CommandKeys and not with a fixed text, so that the key's written name and
        // the menu's actual shortcut cannot drift apart.
        QCOMPARE(item(QStringLiteral("Downloads"))->shortcut().toString(QKeySequence::NativeText),
                 CommandKeys::downloads().text);
    }

    void pasteAndCutGoThroughTheClipboard()
    {
        BrowserModel& model = showFreshFolder();
        const QString source = m_folder;
        select(model, source, QStringLiteral("a.txt"));
        item(QStringLiteral("Ausschneiden"))->trigger();
        // The move spans two folders: the file is cut in one and pasted after the model has gone
        // on to the other, so the cut has to outlast the change of folder.
        model.navigate(in(source, QStringLiteral("Sub")));
        item(QStringLiteral("Einfügen"))->trigger();
        QTRY_VERIFY(TestSupport::exists(in(source, QStringLiteral("Sub/a.txt"))));
        // A cut ends with the file gone from its old place; a copy would have passed the check
        // before this one.
        QTRY_VERIFY(!TestSupport::exists(in(source, QStringLiteral("a.txt"))));
    }

    void copyAndMoveToNeedASelection()
    {
        BrowserModel& model = showFreshFolder();
        model.setSelection({});
        m_window->commands().updateActions();
        QVERIFY(!item(QStringLiteral("Kopieren nach …"))->isEnabled());
        QVERIFY(!item(QStringLiteral("Verschieben nach …"))->isEnabled());
        select(model, m_folder, QStringLiteral("b.txt"));
        QVERIFY(item(QStringLiteral("Kopieren nach …"))->isEnabled());
        QVERIFY(item(QStringLiteral("Verschieben nach …"))->isEnabled());

        // The destination is asked in the program's chooser; cancelling moves nothing.
        OrvalisPanel::installAsFolderChooser();
        item(QStringLiteral("Verschieben nach …"))->trigger();
        // trigger() has returned while the chooser is still open, so the test can look at the
        // window and close it itself.
        QCOMPARE(OrvalisPanel::openWindows().size(), 1);
        QWidget* chooser = OrvalisPanel::openWindows().constFirst();
        // The title counts the selection, here the single file b.txt.
        QCOMPARE(chooser->windowTitle(), QStringLiteral("1 Element verschieben nach …"));
        chooser->close();
        QTRY_VERIFY(OrvalisPanel::openWindows().isEmpty());
        QVERIFY(TestSupport::exists(in(m_folder, QStringLiteral("b.txt"))));
        // Takes the panel out again, so that later cases do not run into it.
        FolderChooser::setHandler({});
    }

    void newTabOpensOnTheShownFolder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("Neuer Tab") << QStringLiteral("Neuer Tab");
        QTest::newRow("Neues Fenster") << QStringLiteral("Neues Fenster");
    }

    void newTabOpensOnTheShownFolder()
    {
        QFETCH(QString, title);
        showFreshFolder();
        const int tabs = m_window->tabCount();
        item(title)->trigger();
        // Triggered twice to get two tabs on the same folder. "Neues Fenster" is held to the same
        // result as "Neuer Tab": the window count stays at 1 and the tab count grows by two.
        item(title)->trigger();
        QCOMPARE(m_app->windows().size(), 1);
        QCOMPARE(m_window->tabCount(), tabs + 2);
        QCOMPARE(m_window->model()->current(), m_folder);
        // Both tabs show the same folder, yet each has a target of its own.
        QVERIFY(m_window->target(m_window->tab(tabs)) != m_window->target(m_window->tab(tabs + 1)));
        // The higher index goes first, because closing the other tab would move this one down by
        // one place.
        m_window->closeTab(tabs + 1);
        m_window->closeTab(tabs);
    }

    void withoutABrowserWindowOnlyWindowsAndUpdatesAct()
    {
        QList<TabTarget> opened;
        BrowserModel& model = showFreshFolder();
        // The first callback gives no window and the second records what is to be opened. The
        // other three stay empty, and no item that might need them is triggered here.
        OrvalisCommands commands({[] { return nullptr; }, [&opened](const TabTarget& target) { opened.append(target); }, {}, {}, {}});
        QMenuBar bar;
        commands.populate(&bar);
        QVERIFY(!commands.action(QStringLiteral("Kopieren nach …"))->isEnabled());
        // The real window still shows m_folder, so a command that found its way there without
        // being given a window would leave a new folder or an open agent behind.
        commands.action(QStringLiteral("Neuer Ordner"))->trigger();
        commands.action(QStringLiteral("Aufräum-Agent"))->trigger();
        QVERIFY(!TestSupport::exists(in(m_folder, QStringLiteral("Neuer Ordner"))));
        QVERIFY(!model.showAgent());
        commands.action(QStringLiteral("Neues Fenster"))->trigger();
        QCOMPARE(opened.size(), 1);
        // With no window to take a folder from, the new one opens on the home folder and not on
        // m_folder.
        QCOMPARE(opened.constFirst().path, KnownFolders::home());
        // The item only has to exist here; it is not triggered.
        QVERIFY(commands.action(QStringLiteral("Nach Updates suchen …")));
    }

    void textFieldsKeepTheirClipboardKeys()
    {
        BrowserModel& model = showFreshFolder();
        // A file is selected in the pane on purpose: a copy that went to the pane would put it on
        // the clipboard.
        select(model, m_folder, QStringLiteral("a.txt"));
        // Files left there by an earlier case would make the hasFiles() checks below fail.
        Clipboard::shared().clear();
        QLineEdit* field = m_window->currentTab()->addressBar()->searchField();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        field->setText(QStringLiteral("Urlaub"));
        field->selectAll();

        // The key and the menu item both copy the field's text, never the files.
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Urlaub"));
        QVERIFY(!Clipboard::shared().hasFiles());
        // Only "Url" is selected now. With the whole word again, the text left by the key would
        // pass for the menu item's work.
        field->setSelection(0, 3);
        item(QStringLiteral("Kopieren"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Url"));
        QVERIFY(!Clipboard::shared().hasFiles());
        item(QStringLiteral("Alles auswählen"))->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("Urlaub"));
        // "Alles auswählen" has selected the field's text; had it reached the pane, more than one
        // file would be selected.
        QCOMPARE(model.selection().size(), 1);

        // Duplicating and copying paths still act on the pane.
        item(QStringLiteral("Pfad kopieren"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), in(m_folder, QStringLiteral("a.txt")));
        item(QStringLiteral("Duplizieren"))->trigger();
        QTRY_VERIFY(TestSupport::exists(in(m_folder, QStringLiteral("a (2).txt"))));
        // Leaves the shared window with an empty search field and the focus back in the file area.
        field->clear();
        m_window->currentTab()->fileArea()->setFocus();
    }
};

ORVALIS_TEST_MAIN(tst_OrvalisCommands)
#include "tst_OrvalisCommands.moc"
