// A browser window driven as a user drives it: commands given by toolbar, sidebar,
// menu and keys with the second pane active; right-clicks on sidebar rows; one click
// on each screen's row from every other screen.

#include "agent/AgentSettings.h"
#include "agent/CleanupAgent.h"
#include "app/AgentToolbarButton.h"
#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/Dialogs.h"
#include "app/OrvalisApp.h"
#include "app/OrvalisCommands.h"
#include "app/WindowToolbar.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "app/pane/PreviewPane.h"
#include "core/FolderSizes.h"
#include "core/FolderTidy.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "photos/DeviceBrowser.h"
#include "places/FolderTreeModel.h"
#include "places/QuickAccessList.h"
#include "places/SidebarTreeView.h"
#include "places/SidebarView.h"
#include "places/TrashBar.h"
#include "platform/CameraDevice.h"
#include "platform/Clipboard.h"
#include "platform/Defaults.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"
#include "platform/VolumeId.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/mount.h>

// libgphoto2 keeps a few bytes of the driver list a camera test loads; only the full
// stack shows the leak check where they come from (see lsan.supp).
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

const QString kCamera = QStringLiteral("EOS R");
// Sizes are worked out one folder at a time behind whatever else was asked for: a
// bound for a hang, not for the machine's speed.
constexpr int kSizesMs = 60'000;

// A window of the program on a folder, shown and active, as after a start.
struct Window {
    OrvalisApp app;
    BrowserWindow* window = nullptr;
    ContentView* content = nullptr;

    explicit Window(const QString& folder)
    {
        content = app.openWindow(TabTarget(folder));
        window = app.windows().constFirst();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    BrowserModel& left() const { return content->model(); }
    BrowserModel& right() const { return content->model2(); }
    SidebarView& sidebar() const { return *content->sidebar(); }

    // Works in the second pane, as a click into its files does.
    void clickIntoTheSecondPane() const
    {
        QWidget* view = content->secondPane()->fileArea()->currentView();
        auto* area = qobject_cast<QAbstractScrollArea*>(view);
        QWidget* files = area ? area->viewport() : view;
        QTest::mouseClick(files, Qt::LeftButton, {}, QPoint(5, files->height() - 5));
        QTRY_VERIFY(view->hasFocus());
        QCOMPARE(&content->activeModel(), &right());
    }

    // Clicks a sidebar row with a mouse button; false when no row shows the value.
    bool clickRow(const SidebarItem& item, Qt::MouseButton button = Qt::LeftButton) const
    {
        QuickAccessList* pins = sidebar().quickList();
        for (int row = 0; row < pins->count(); ++row) {
            if (pins->item(row)->data(Qt::UserRole).value<SidebarItem>() == item) {
                QTest::mouseClick(pins->viewport(), button, {}, pins->visualItemRect(pins->item(row)).center());
                return true;
            }
        }
        SidebarTreeView* list = sidebar().mainList();
        const QModelIndex index = sidebar().treeModel()->indexOf(item);
        if (!index.isValid())
            return false;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), button, {}, list->visualRect(index).center());
        return true;
    }

    QAction* menuItem(const QString& title) const { return window->commands().action(title); }
    WindowToolbar& toolbar() const { return *window->toolbar(content); }
};

// Closes the row menus a right-click brought up.
void closeMenus()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            menu->close();
    }
}

} // namespace

class tst_WindowCommands : public QObject {
    Q_OBJECT

    QString m_left;
    QString m_right;

    // A camera of libgphoto2's directory driver over a folder, connected once.
    static bool connectCamera()
    {
        DeviceBrowser& browser = DeviceBrowser::shared();
        if (!browser.cameras().isEmpty())
            return true;
        const QString card = TestSupport::makeFolder(QStringLiteral("kamera"));
        TestSupport::makeTree(card, {QStringLiteral("DCIM/bild.jpg")});
        CameraPorts::addDirectory(card, kCamera);
        browser.refresh();
        // A look begun before the camera came reports first: wait for the one that sees it.
        return QTest::qWaitFor([&browser] { return !browser.cameras().isEmpty(); }, TestSupport::kPatience);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ContentView::setOnboardingDone(true);
        // No scan of the test home at launch.
        Defaults::shared().setValue(AgentSettings::intervalKey, 0);
    }

    void init()
    {
        m_left = TestSupport::makeFolder(QStringLiteral("links"));
        m_right = TestSupport::makeFolder(QStringLiteral("rechts"));
        TestSupport::makeTree(m_left, {QStringLiteral("Alpha/"), QStringLiteral("a.txt")});
        TestSupport::makeTree(m_right, {QStringLiteral("Gamma/"), QStringLiteral("Bild.txt")});
        Pins::shared().reset();
        ContentView::setDualPane(true);
    }

    void cleanup()
    {
        closeMenus();
        ContentView::setDualPane(false);
        Pins::shared().reset();
    }

    // One command, however it is given, acts where the user works: with the second
    // pane active, toolbar, sidebar, menu and keys all act on it and leave the first
    // pane alone. The screens take the place of both panes and stay the first one's.
    void commandsActOnTheActivePane_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("way");
        const QList<std::pair<const char*, QStringList>> table{
            {"Neuer Ordner", {"Symbolleiste", "Menü", "Taste"}},
            {"Ansicht Symbole", {"Symbolleiste", "Menü", "Taste"}},
            {"Vorschau", {"Symbolleiste", "Menü", "Taste"}},
            {"Anheften", {"Symbolleiste"}},
            {"Symbol & Farbe", {"Symbolleiste"}},
            {"Aufräumen", {"Symbolleiste"}},
            {"Speicherplatz", {"Symbolleiste", "Menü", "Taste"}},
            {"Ordner öffnen", {"Seitenleiste Pin", "Seitenleiste Baum", "Menü", "Taste"}},
            {"Markierung", {"Seitenleiste"}},
            {"Neuer Ordner hier", {"Seitenleistenmenü"}},
            {"Fotos-Mediathek", {"Seitenleiste", "Menü", "Taste"}},
        };
        for (const auto& [command, ways] : table)
            for (const QString& way : ways)
                QTest::addRow("%s – %s", command, qPrintable(way)) << QString::fromUtf8(command) << way;
    }

    void commandsActOnTheActivePane()
    {
        QFETCH(QString, command);
        QFETCH(QString, way);
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        Pins::shared().toggle(target);
        Window w(m_left);
        w.right().navigate(m_right);
        w.clickIntoTheSecondPane();
        w.right().setSelection({m_right + QStringLiteral("/Bild.txt")});
        BrowserModel& left = w.left();
        BrowserModel& right = w.right();
        const auto keys = [&](QKeyCombination combination) {
            QTest::keyClick(w.window, combination.key(), combination.keyboardModifiers());
        };
        const bool byToolbar = way == u"Symbolleiste";
        const bool byMenu = way == u"Menü";

        if (command == u"Neuer Ordner") {
            if (byToolbar)
                w.toolbar().newFolderAction()->trigger();
            else if (byMenu)
                w.menuItem(QStringLiteral("Neuer Ordner"))->trigger();
            else
                keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
            QTRY_VERIFY(QFileInfo(m_right + QStringLiteral("/Neuer Ordner")).isDir());
            QVERIFY(!QFileInfo::exists(m_left + QStringLiteral("/Neuer Ordner")));
            QTRY_VERIFY(right.renameTarget());
            QVERIFY(!left.renameTarget());
            right.setRenameTarget(std::nullopt);
        } else if (command == u"Ansicht Symbole") {
            // New folders open in the view of the last change anywhere.
            left.setViewMode(ViewMode::details);
            right.setViewMode(ViewMode::details);
            w.clickIntoTheSecondPane();
            if (byToolbar)
                w.toolbar().iconsAction()->trigger();
            else if (byMenu)
                w.menuItem(QStringLiteral("Größere Symbole"))->trigger();
            else
                keys(Qt::CTRL | Qt::Key_Plus);
            QCOMPARE(right.viewMode(), ViewMode::icons);
            QCOMPARE(left.viewMode(), ViewMode::details);
            // The toolbar shows the active pane's view, and the other's once it is active.
            QVERIFY(w.toolbar().iconsAction()->isChecked());
            w.content->setActiveModel(left);
            QVERIFY(w.toolbar().detailsAction()->isChecked());
        } else if (command == u"Vorschau") {
            if (byToolbar)
                w.toolbar().previewAction()->trigger();
            else if (byMenu)
                w.menuItem(QStringLiteral("Vorschaufenster ein/aus"))->trigger();
            else
                keys(Qt::CTRL | Qt::ALT | Qt::Key_P);
            QVERIFY(right.showPreview());
            QVERIFY(w.toolbar().previewAction()->isChecked());
            // The preview shows what the active pane selects.
            QTRY_VERIFY(w.content->preview()->isVisible());
            QCOMPARE(w.content->preview()->url(), m_right + QStringLiteral("/Bild.txt"));
            w.content->setActiveModel(left);
            QVERIFY(w.toolbar().previewAction()->isChecked());
            QCOMPARE(w.content->preview()->url(), std::nullopt);
            w.toolbar().previewAction()->trigger();
            QVERIFY(!left.showPreview() && !right.showPreview());
        } else if (command == u"Anheften") {
            w.toolbar().pinAction()->trigger();
            QVERIFY(Pins::shared().contains(m_right));
            QVERIFY(!Pins::shared().contains(m_left));
            QCOMPARE(w.toolbar().pinSymbol(), QStringLiteral("pin.fill"));
        } else if (command == u"Symbol & Farbe") {
            w.toolbar().styleFolderAction()->trigger();
            QCOMPARE(right.styleTarget(), m_right);
            QCOMPARE(left.styleTarget(), std::nullopt);
            right.setStyleTarget(std::nullopt);
        } else if (command == u"Aufräumen") {
            w.toolbar().tidyByTypeAction()->trigger();
            QTRY_COMPARE(w.content->secondDialogs()->shown(), Dialogs::Presentation::tidy);
            QCOMPARE(w.content->dialogs()->shown(), Dialogs::Presentation::none);
            QTRY_VERIFY(w.content->secondDialogs()->dialog()->isVisible());
            TestSupport::buttonNamed(w.content->secondDialogs()->dialog(), QStringLiteral("Jetzt aufräumen"))->click();
            QTRY_VERIFY(!QFileInfo::exists(m_right + QStringLiteral("/Bild.txt")));
            QVERIFY(QFileInfo::exists(m_left + QStringLiteral("/a.txt")));
        } else if (command == u"Speicherplatz") {
            if (byToolbar)
                w.toolbar().storageAction()->trigger();
            else if (byMenu)
                w.menuItem(QStringLiteral("Speicherplatz …"))->trigger();
            else
                keys(Qt::CTRL | Qt::ALT | Qt::Key_S);
            QVERIFY(right.showStorage());
            QVERIFY(!left.showStorage());
            QVERIFY(w.content->storageSheet());
            w.content->storageSheet()->reject();
            QVERIFY(!right.showStorage());
        } else if (command == u"Ordner öffnen") {
            const QString home = Paths::standardized(KnownFolders::home());
            if (way == u"Seitenleiste Pin") {
                QVERIFY(w.clickRow(SidebarItem::quick(target)));
                QCOMPARE(right.current(), target);
            } else if (way == u"Seitenleiste Baum") {
                QVERIFY(w.clickRow(SidebarItem::tree(home, home)));
                QCOMPARE(right.current(), home);
            } else {
                if (byMenu)
                    w.menuItem(QStringLiteral("Benutzerordner"))->trigger();
                else
                    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_H);
                QCOMPARE(right.current(), KnownFolders::home());
            }
            QCOMPARE(left.current(), m_left);
            // The sidebar marks the folder of the pane the user works in.
            QCOMPARE(w.content->sidebarSelection(), way == u"Seitenleiste Pin" ? SidebarItem::quick(target)
                                                                              : SidebarItem::tree(home, home));
        } else if (command == u"Markierung") {
            QVERIFY(w.clickRow(SidebarItem::tag(QStringLiteral("Rot"))));
            QCOMPARE(right.tagFilter(), QStringLiteral("Rot"));
            QCOMPARE(left.tagFilter(), std::nullopt);
            QCOMPARE(w.content->sidebarSelection(), SidebarItem::tag(QStringLiteral("Rot")));
        } else if (command == u"Neuer Ordner hier") {
            const QString home = Paths::standardized(KnownFolders::home());
            const std::unique_ptr<QMenu> menu(
                w.sidebar().mainList()->menuFor(w.sidebar().treeModel()->indexOf(SidebarItem::tree(home, home))));
            QAction* here = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == u"Neuer Ordner hier")
                    here = action;
            QVERIFY(here);
            here->trigger();
            QCOMPARE(right.current(), home);
            QVERIFY(QFileInfo(home + QStringLiteral("/Neuer Ordner")).isDir());
            QCOMPARE(left.current(), m_left);
            right.setRenameTarget(std::nullopt);
            QVERIFY(QDir(home).rmdir(QStringLiteral("Neuer Ordner")));
        } else if (command == u"Fotos-Mediathek") {
            if (way == u"Seitenleiste")
                QVERIFY(w.clickRow(SidebarItem::photos()));
            else if (byMenu)
                w.menuItem(QStringLiteral("Fotos-Mediathek"))->trigger();
            else
                keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
            QCOMPARE(left.showPhotos(), true);
            QCOMPARE(right.showPhotos(), false);
            QCOMPARE(w.content->screen(), PaneMode::photos);
            return;
        } else {
            QFAIL("unknown command");
        }
        // The first pane stayed where it was, with its files.
        QCOMPARE(left.current(), m_left);
        QCOMPARE(left.mode(), PaneMode::files);
    }

    // A fresh home has no Trash folder before the first item is trashed: the Trash's
    // row shows an empty Trash with its bar, and opens it on every click.
    void trashRowOnAFreshHome()
    {
        ContentView::setDualPane(false);
        QDir(Paths::parent(KnownFolders::trash())).removeRecursively();
        Window w(m_left);
        const QString trash = Paths::standardized(KnownFolders::trash());
        const QString home = Paths::standardized(KnownFolders::home());
        for (int click = 0; click < 2; ++click) {
            QVERIFY(w.clickRow(SidebarItem::place(trash)));
            QCOMPARE(w.left().errorMessage(), std::nullopt);
            QCOMPARE(w.left().current(), trash);
            QVERIFY(w.left().items().isEmpty());
            QCOMPARE(w.content->sidebarSelection(), SidebarItem::place(trash));
            QVERIFY(w.content->trashBar() && w.content->trashBar()->isVisible());
            QPushButton* empty = TestSupport::buttonNamed(w.content->trashBar(), QStringLiteral("Papierkorb leeren …"));
            QVERIFY(empty && !empty->isEnabled());

            QVERIFY(w.clickRow(SidebarItem::tree(home, home)));
            QCOMPARE(w.left().current(), home);
            QVERIFY(!w.content->trashBar());
        }
    }

    // Only a left click opens a row; the right one brings up the row's menu (with its
    // own "Öffnen") and leaves the pane, the screen and the selection as they were.
    void rightClickOnARowLeavesThePane_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("Pin eines Ordners") << QStringLiteral("pin");
        QTest::newRow("Pin der Fotos-Mediathek") << QStringLiteral("photos");
        QTest::newRow("Ordner im Baum") << QStringLiteral("tree");
        QTest::newRow("Laufwerk") << QStringLiteral("volume");
        QTest::newRow("Kamera") << QStringLiteral("device");
        QTest::newRow("Markierung") << QStringLiteral("tag");
        QTest::newRow("Netzwerk") << QStringLiteral("network");
        QTest::newRow("Papierkorb") << QStringLiteral("trash");
    }

    void rightClickOnARowLeavesThePane()
    {
        QFETCH(QString, row);
        ContentView::setDualPane(false);
        const QString pinned = TestSupport::makeFolder(QStringLiteral("angeheftet"));
        Pins::shared().toggle(pinned);
        QDir().mkpath(KnownFolders::trash());
        Window w(m_left);
        w.sidebar().setDevices({{QStringLiteral("kamera-1"), QStringLiteral("Kamera")}});
        const QString home = Paths::standardized(KnownFolders::home());
        const SidebarItem item = row == u"pin"   ? SidebarItem::quick(pinned)
            : row == u"photos"                  ? SidebarItem::photos()
            : row == u"tree"                    ? SidebarItem::tree(home, home)
            : row == u"volume"                  ? SidebarItem::tree(QStringLiteral("/"), QStringLiteral("/"))
            : row == u"device"                  ? SidebarItem::device(QStringLiteral("kamera-1"))
            : row == u"tag"                     ? SidebarItem::tag(QStringLiteral("Blau"))
            : row == u"network"                 ? SidebarItem::network()
                                                : SidebarItem::place(Paths::standardized(KnownFolders::trash()));
        const std::optional<SidebarItem> before = w.content->sidebarSelection();
        QSignalSpy moved(&w.left(), &BrowserModel::currentChanged);

        QVERIFY(w.clickRow(item, Qt::RightButton));
        closeMenus();
        QCOMPARE(w.left().current(), m_left);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(w.left().mode(), PaneMode::files);
        QCOMPARE(w.left().tagFilter(), std::nullopt);
        QCOMPARE(w.content->screen(), PaneMode::files);
        QCOMPARE(w.content->sidebarSelection(), before);

        // The left button opens it.
        QVERIFY(w.clickRow(item));
        QCOMPARE(w.content->sidebarSelection(), item);
    }

    // One click on a screen's row (or the agent's button) shows that screen, from the
    // files and from every other screen.
    void oneClickShowsTheScreen_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QStringList screens{QStringLiteral("Dateien"), QStringLiteral("Agent"), QStringLiteral("Fotos"),
                                  QStringLiteral("Netzwerk"), QStringLiteral("Kamera")};
        for (const QString& from : screens)
            for (const QString& to : screens)
                if (to != from && to != u"Dateien")
                    QTest::addRow("%s → %s", qPrintable(from), qPrintable(to)) << from << to;
    }

    void oneClickShowsTheScreen()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        ContentView::setDualPane(false);
        QVERIFY(connectCamera());
        Window w(m_left);
        QTRY_COMPARE(w.sidebar().devices().size(), 1);
        const QString device = w.sidebar().devices().constFirst().id;
        const auto click = [&](const QString& screen) {
            if (screen == u"Agent")
                QTest::mouseClick(w.toolbar().agentButton(), Qt::LeftButton);
            else if (screen == u"Fotos")
                QVERIFY(w.clickRow(SidebarItem::photos()));
            else if (screen == u"Netzwerk")
                QVERIFY(w.clickRow(SidebarItem::network()));
            else if (screen == u"Kamera")
                QVERIFY(w.clickRow(SidebarItem::device(device)));
        };
        const auto mode = [](const QString& screen) {
            return screen == u"Agent" ? PaneMode::agent
                : screen == u"Fotos"   ? PaneMode::photos
                : screen == u"Netzwerk" ? PaneMode::network
                : screen == u"Kamera"  ? PaneMode::device
                                       : PaneMode::files;
        };
        click(from);
        QCOMPARE(w.content->screen(), mode(from));

        click(to);
        QCOMPARE(w.left().mode(), mode(to));
        QCOMPARE(w.content->screen(), mode(to));
        QCOMPARE(w.left().current(), m_left);
        // The row of the screen is marked; the agent has none.
        const std::optional<SidebarItem> marked = to == u"Agent" ? SidebarItem::agent()
            : to == u"Fotos"                                      ? SidebarItem::photos()
            : to == u"Netzwerk"                                   ? SidebarItem::network()
                                                                  : SidebarItem::device(device);
        QCOMPARE(w.content->sidebarSelection(), marked);
        w.left().navigate(m_left);
        QCOMPARE(w.content->screen(), PaneMode::files);
    }

    // Nothing acts on what the user cannot see. While a screen stands in the panes'
    // place, or a tag view before a selection it does not list, the items for the
    // selection and the folder are greyed and their keys do nothing; in a tag view
    // those for the folder behind it. In one pane, and in two with the second active
    // before. What the tag view lists stays in reach.
    void commandsActOnWhatIsShown_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("twoPanes");
        for (const char* shown : {"Agent", "Netzwerk", "Fotos", "Kamera", "Markierung", "Markierung, dann Netzwerk",
                                  "Markierung mit Treffer"}) {
            for (const bool two : {false, true})
                QTest::addRow("%s, %s", shown, two ? "zwei Bereiche" : "ein Bereich") << QString::fromUtf8(shown) << two;
        }
    }

    void commandsActOnWhatIsShown()
    {
        QFETCH(QString, shown);
        QFETCH(bool, twoPanes);
        ContentView::setDualPane(twoPanes);
        QVERIFY(connectCamera());
        const QString tagged = Paths::appending(m_left, QStringLiteral("markiert.txt"));
        TestSupport::writeFile(tagged, "m");
        QVERIFY(TagAttribute::write(tagged, {QStringLiteral("Blau")}));
        Window w(m_left);
        w.left().setSelection({Paths::appending(m_left, QStringLiteral("a.txt"))});
        if (twoPanes) {
            w.right().navigate(m_right);
            w.clickIntoTheSecondPane();
            w.right().setSelection({Paths::appending(m_right, QStringLiteral("Bild.txt"))});
        }
        // A paste into a folder out of sight would show in its listing.
        Clipboard::shared().writeFiles({Paths::appending(m_right, QStringLiteral("Bild.txt"))});

        if (shown.startsWith(u"Markierung")) {
            QVERIFY(w.clickRow(SidebarItem::tag(QStringLiteral("Blau"))));
            BrowserModel& tagView = w.content->activeModel();
            QTRY_VERIFY(!tagView.searching());
            QCOMPARE(tagView.displayRows()->rowOf(tagged) >= 0, true);
            if (shown == u"Markierung mit Treffer")
                tagView.setSelection({tagged});
        }
        if (shown == u"Agent") {
            w.menuItem(QStringLiteral("Aufräum-Agent"))->trigger();
        } else if (shown == u"Fotos") {
            QVERIFY(w.clickRow(SidebarItem::photos()));
        } else if (shown == u"Kamera") {
            QTRY_COMPARE(w.sidebar().devices().size(), 1);
            QVERIFY(w.clickRow(SidebarItem::device(w.sidebar().devices().constFirst().id)));
        } else if (shown.endsWith(u"Netzwerk")) {
            QVERIFY(w.clickRow(SidebarItem::network()));
        }
        const bool screen = !shown.startsWith(u"Markierung") || shown.endsWith(u"Netzwerk");
        QCOMPARE(w.content->screen() != PaneMode::files, screen);
        BrowserModel& active = w.content->activeModel();
        QCOMPARE(&active, screen ? &w.left() : twoPanes ? &w.right() : &w.left());

        // The items for the folder, and for the selection unless the tag view lists it.
        const QList<std::pair<QString, QKeyCombination>> forFolder{
            {QStringLiteral("Neuer Ordner"), Qt::CTRL | Qt::SHIFT | Qt::Key_N},
            {QStringLiteral("Einfügen"), Qt::CTRL | Qt::Key_V},
            {QStringLiteral("Als ZIP komprimieren"), {}},
        };
        const QList<std::pair<QString, QKeyCombination>> forSelection{
            {QStringLiteral("Umbenennen"), QKeyCombination(Qt::Key_F2)},
            {QStringLiteral("In den Papierkorb"), Qt::CTRL | Qt::Key_Backspace},
            {QStringLiteral("Duplizieren"), Qt::CTRL | Qt::Key_D},
            {QStringLiteral("Ausschneiden"), Qt::CTRL | Qt::Key_X},
            {QStringLiteral("Kopieren"), Qt::CTRL | Qt::Key_C},
            {QStringLiteral("Kopieren nach …"), {}},
            {QStringLiteral("Verschieben nach …"), {}},
            {QStringLiteral("Alles auswählen"), Qt::CTRL | Qt::Key_A},
            {QStringLiteral("Pfad kopieren"), Qt::CTRL | Qt::ALT | Qt::Key_C},
        };
        const bool selectionShown = shown == u"Markierung mit Treffer";
        QList<std::pair<QString, QKeyCombination>> unseen = forFolder;
        if (!selectionShown)
            unseen += forSelection;
        for (const auto& [title, key] : forSelection)
            QVERIFY2(w.menuItem(title)->isEnabled() == selectionShown, qPrintable(title));

        const auto listing = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const QStringList left = listing(m_left);
        const QStringList right = listing(m_right);
        const QSet<QString> selected = active.selection();
        const qint64 clipboard = Clipboard::shared().changeCount();
        for (const auto& [title, key] : unseen) {
            QVERIFY2(!w.menuItem(title)->isEnabled(), qPrintable(title));
            w.menuItem(title)->trigger();
            if (key != QKeyCombination())
                QTest::keyClick(w.window, key.key(), key.keyboardModifiers());
        }
        QApplication::processEvents();
        for (BrowserModel* pane : {&w.left(), &w.right()}) {
            QVERIFY(!pane->renameTarget());
            QVERIFY(!pane->batchRename());
            QVERIFY(!pane->job() && pane->queuedTransfers().isEmpty());
            QVERIFY(!pane->busyMessage());
        }
        QCOMPARE(active.selection(), selected);
        QCOMPARE(Clipboard::shared().changeCount(), clipboard);
        QCOMPARE(listing(m_left), left);
        QCOMPARE(listing(m_right), right);

        // Back in the folder, what it lists is in reach again.
        w.content->activeModel().navigate(m_left);
        w.content->activeModel().setSelection({Paths::appending(m_left, QStringLiteral("a.txt"))});
        for (const auto& [title, key] : forFolder + forSelection)
            QTRY_VERIFY2(w.menuItem(title)->isEnabled(), qPrintable(title));
    }

    // A volume unmounted while a pane shows one of its folders leaves an empty mount
    // point on the disk below: the pane goes to the home folder, as after the folder
    // itself went, and a screen shown in its place stays. Other volumes going leave it.
    void anUnmountedVolumeSendsThePaneHome_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("agent");
        QTest::addColumn<bool>("listedFirst");
        QTest::addColumn<bool>("idTaken");
        QTest::newRow("Laufwerk selbst") << QString() << false << false << false << false;
        QTest::newRow("Unterordner im zweiten Bereich") << QStringLiteral("Fotos/2024") << true << false << false << false;
        QTest::newRow("hinter dem Agenten") << QStringLiteral("Fotos") << false << true << false << false;
        // The folder watcher's reload of the now empty mount point, or of a folder no
        // longer there, can come before the mount table's news, or without it.
        QTest::newRow("leerer Einhängepunkt zuerst gelesen") << QString() << false << false << true << false;
        QTest::newRow("fehlender Unterordner zuerst gelesen") << QStringLiteral("Fotos/2024") << false << false << true << false;
        // The kernel hands the gone volume's id to the next mount, wherever it is.
        QTest::newRow("Kennung neu vergeben") << QStringLiteral("Fotos") << false << false << false << true;
        QTest::newRow("Kennung neu vergeben, zuerst gelesen") << QString() << false << false << true << true;
    }

    void anUnmountedVolumeSendsThePaneHome()
    {
        QFETCH(QString, where);
        QFETCH(bool, second);
        QFETCH(bool, agent);
        QFETCH(bool, listedFirst);
        QFETCH(bool, idTaken);
        auto volume = std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!volume->isMounted())
            QSKIP(qPrintable(volume->reason()));
        const QString mountPoint = volume->path();
        const QString folder = where.isEmpty() ? mountPoint : Paths::appending(mountPoint, where);
        QVERIFY(QDir().mkpath(folder));
        TestSupport::writeFile(Paths::appending(folder, QStringLiteral("bild.jpg")), "x");
        // Another volume that goes first changes nothing.
        auto other = std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        QVERIFY(other->isMounted());

        ContentView::setDualPane(second);
        Window w(m_left);
        BrowserModel& pane = second ? w.right() : w.left();
        pane.navigate(folder);
        QCOMPARE(pane.current(), folder);
        QCOMPARE(pane.items().size(), 1);
        if (agent)
            w.left().setShowAgent(true);

        QVERIFY(::umount2(Paths::encode(other->path()).constData(), MNT_DETACH) == 0);
        QSignalSpy otherGone(MountWatcher::shared(), &MountWatcher::mountsChanged);
        QVERIFY(otherGone.wait(TestSupport::kPatience));
        QCOMPARE(pane.current(), folder);

        // The mount point stays behind, empty, on the disk of the temporary home.
        const std::optional<quint64> id = VolumeId::of(mountPoint);
        QVERIFY(id);
        QVERIFY(::umount2(Paths::encode(mountPoint).constData(), MNT_DETACH) == 0);
        QVERIFY(QFileInfo(mountPoint).isDir());
        std::optional<QSignalBlocker> noNews;
        std::vector<std::unique_ptr<TestSupport::ScratchMount>> taking;
        if (idTaken) {
            // Freed ids are handed out lowest first: a few new mounts take it back.
            while (taking.size() < 4 && (taking.empty() || VolumeId::of(taking.back()->path()) != id))
                taking.push_back(std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=1m")));
            if (VolumeId::of(taking.back()->path()) != id)
                QSKIP("Kein neues Laufwerk bekam die Kennung des ausgehängten.");
        }
        if (listedFirst) {
            noNews.emplace(MountWatcher::shared());
            pane.reload(); // a folder this small is read at once, before any news
            QVERIFY(pane.items().isEmpty());
        }
        QTRY_COMPARE(pane.current(), Paths::standardized(KnownFolders::home()));
        QCOMPARE(pane.errorMessage(), std::nullopt);
        QCOMPARE(pane.canGoForward(), false);
        QCOMPARE(w.left().showAgent(), agent);
        QCOMPARE(w.content->screen(), agent ? PaneMode::agent : PaneMode::files);
        if (second)
            QCOMPARE(w.left().current(), m_left);
        QTRY_VERIFY(!pane.items().isEmpty()); // the home folder's listing
    }

    // What the program moves, copies or puts in the Trash changes the sizes the other
    // pane shows of the folders the items left and reached; the agent's runs and their
    // undo as well.
    void ownChangesRenewTheFolderSizesShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("documents");
        QTest::addColumn<qint64>("target");
        QTest::newRow("Verschieben") << QStringLiteral("move") << qint64(10) << qint64(200'000);
        QTest::newRow("Kopieren") << QStringLiteral("copy") << qint64(200'010) << qint64(200'000);
        QTest::newRow("Papierkorb") << QStringLiteral("trash") << qint64(10) << qint64(0);
        QTest::newRow("Aufräumen") << QStringLiteral("tidy") << qint64(200'015) << qint64(0);
        QTest::newRow("Agent verschiebt") << QStringLiteral("agent") << qint64(10) << qint64(200'000);
        QTest::newRow("Agent macht rückgängig") << QStringLiteral("undo") << qint64(200'010) << qint64(0);
    }

    void ownChangesRenewTheFolderSizesShown()
    {
        QFETCH(QString, change);
        QFETCH(qint64, documents);
        QFETCH(qint64, target);
        FolderSizes& sizes = FolderSizes::shared();
        const QString root = TestSupport::makeFolder(QStringLiteral("groessen"));
        const QString docs = Paths::appending(root, QStringLiteral("Dokumente"));
        const QString ziel = Paths::appending(root, QStringLiteral("Ziel"));
        const QString big = TestSupport::writeFile(Paths::appending(docs, QStringLiteral("gross.bin")),
                                                   QByteArray(200'000, 'x'));
        TestSupport::writeFile(Paths::appending(docs, QStringLiteral("klein.txt")), QByteArray(10, 'x'));
        QVERIFY(QDir().mkpath(ziel));
        // Tidying fills a subfolder that is there already, its size known.
        const QString filled = Paths::appending(docs, FolderTidy::category(big));
        if (change == u"tidy")
            TestSupport::writeFile(Paths::appending(filled, QStringLiteral("alt")), QByteArray(5, 'x'));
        const qint64 before = change == u"tidy" ? 200'015 : 200'010;
        // The left pane shows both folders with their sizes; the user works in the right.
        Window w(m_left);
        w.left().navigate(root);
        w.right().navigate(docs);
        QTRY_COMPARE_WITH_TIMEOUT(sizes.size(docs), std::optional<qint64>(before), kSizesMs);
        QTRY_COMPARE_WITH_TIMEOUT(sizes.size(ziel), std::optional<qint64>(0), kSizesMs);
        if (change == u"tidy")
            QTRY_COMPARE_WITH_TIMEOUT(sizes.size(filled), std::optional<qint64>(5), kSizesMs);
        w.clickIntoTheSecondPane();

        if (change == u"move" || change == u"copy") {
            w.right().transfer({big}, ziel, change == u"move");
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Paths::appending(ziel, QStringLiteral("gross.bin"))), kSizesMs);
        } else if (change == u"trash") {
            w.right().setSelection({big});
            w.menuItem(QStringLiteral("In den Papierkorb"))->trigger();
            QVERIFY(!QFileInfo::exists(big));
        } else if (change == u"tidy") {
            w.toolbar().tidyByTypeAction()->trigger();
            QTRY_VERIFY(w.content->secondDialogs()->dialog() && w.content->secondDialogs()->dialog()->isVisible());
            TestSupport::buttonNamed(w.content->secondDialogs()->dialog(), QStringLiteral("Jetzt aufräumen"))->click();
            QTRY_VERIFY(!QFileInfo::exists(big));
            // The subfolder the pane lists now holds the file: its size is worked out anew.
            QTRY_COMPARE_WITH_TIMEOUT(sizes.size(filled), std::optional<qint64>(200'005), kSizesMs);
        } else {
            CleanupAgent& agent = CleanupAgent::shared();
            const AgentProposal proposal(AgentProposal::Kind::move, big, Paths::appending(ziel, QStringLiteral("gross.bin")),
                                         QStringLiteral("Test"), false);
            agent.setProposals({proposal});
            agent.setChosen({proposal.id()});
            QFuture<void> run = agent.executeChosen();
            QTRY_VERIFY(run.isFinished());
            QVERIFY(QFileInfo::exists(Paths::appending(ziel, QStringLiteral("gross.bin"))));
            if (change == u"undo") {
                QTRY_COMPARE_WITH_TIMEOUT(sizes.size(docs), std::optional<qint64>(10), kSizesMs);
                QFuture<void> undone = agent.undo(agent.history().constFirst());
                QTRY_VERIFY(undone.isFinished());
                QVERIFY(QFileInfo::exists(big));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(sizes.size(docs), std::optional<qint64>(documents), kSizesMs);
        QTRY_COMPARE_WITH_TIMEOUT(sizes.size(ziel), std::optional<qint64>(target), kSizesMs);
    }

    void cleanupTestCase()
    {
        CameraPorts::clearDirectories();
    }
};

ORVALIS_TEST_MAIN(tst_WindowCommands)
#include "tst_WindowCommands.moc"
