/*
 * Checks the sidebar as a whole: the quick access list of pins, the main list with computer,
 * drives, tags, devices and places, and the context menus of both. A test makes a Window, feeds it
 * pins, volumes or devices and triggers menu actions; the effects show in the browser model, the
 * pins, the clipboard or on disk. Menus are compared as lists of text, so a changed order,
 * separator or disabled entry fails. Pins, GIO backend and mount table are shared by the process:
 * cleanup() resets the first two, and the test that swaps the table puts it back itself.
 */
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "core/Volumes.h"
#include "places/FolderTree.h"
#include "places/FolderTreeModel.h"
#include "places/QuickAccessList.h"
#include "places/SidebarTreeView.h"
#include "places/SidebarView.h"
#include "platform/Clipboard.h"
#include "platform/GioMounts.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/HostileTargets.h"
#include "support/WidgetTestMain.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

#include <memory>

namespace {

// The menu as text: separators as "—", disabled entries with " (aus)".
QStringList menuEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("—")
                                             : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (aus)")));
    return entries;
}

// Finds an entry by its full text and gives null where the menu has none, which rowMenu() uses to
// ask whether an entry is offered. Tests that trigger the result directly rely on the entry being
// there.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QuickEntry folderPin(const QString& name, const QString& path)
{
    QuickEntry entry;
    entry.name = name;
    entry.path = path;
    entry.symbol = QStringLiteral("folder");
    return entry;
}

// This pin has no path: it stands for a screen and not for a folder, which is why its menu lacks
// the folder entries.
QuickEntry photosPin()
{
    QuickEntry entry;
    entry.name = QStringLiteral("Fotos-Mediathek");
    entry.symbol = QStringLiteral("photo.on.rectangle.angled");
    return entry;
}

// The sidebar is given the model and the tree by its constructor, so it must be declared after
// them: it is then built last and destroyed first.
struct Window {
    BrowserModel model;
    FolderTree tree;
    SidebarView sidebar;

    explicit Window(const QString& start)
        : model(start)
        , sidebar(model, tree)
    {
        sidebar.resize(260, 900);
        sidebar.show();
    }
};

} // namespace

class tst_Sidebar : public QObject {
    Q_OBJECT

    QString m_root;

private Q_SLOTS:
    void initTestCase()
    {
        // Shared by the tests, which leave its content as it is; those that create or delete files
        // make folders of their own.
        m_root = TestSupport::makeFolder(QStringLiteral("seitenleiste"));
        TestSupport::makeTree(m_root, {QStringLiteral("A/B/"), QStringLiteral("C/")});
        QDir().mkpath(KnownFolders::trash());
    }

    void cleanup()
    {
        // The backend has to go because rowMenu() installs one that refers to a local list, and
        // that list is gone once the test returns.
        GioMounts::setBackend(std::nullopt);
        Pins::shared().reset();
    }

    void quickListFollowsThePins_data()
    {
        QTest::addColumn<int>("pins");
        QTest::addColumn<int>("height");
        // An empty list is 46 high and each pin adds a row of 30: 46 + 5 times 30 = 196.
        QTest::newRow("keine Pins") << 0 << 46;
        QTest::newRow("fünf Pins") << 5 << 196;
    }

    void quickListFollowsThePins()
    {
        QFETCH(int, pins);
        QFETCH(int, height);
        // The window stands before the pins are set, so the list has to follow a change and not
        // merely start out right.
        Window window(m_root);
        QList<QuickEntry> entries = Pins::defaultEntries();
        Pins::shared().setEntries(entries.first(pins));
        QCOMPARE(window.sidebar.quickAccess()->height(), height);
        QCOMPARE(window.sidebar.quickList()->count(), pins);
        // A pin added anywhere grows the list by one row.
        Pins::shared().toggle(m_root + QStringLiteral("/C"));
        // The folder was not pinned before, so toggle() adds it: the height becomes 76 from the
        // empty list and 226 from five pins.
        QCOMPARE(window.sidebar.quickAccess()->height(), height + 30);
    }

    void logoThatIsNoFileShowsTheSymbol_data() { HostileTargets::addRows(); }

    // A pin's logo is drawn on the main thread: what stands at its place and is no
    // file gives the pin its symbol at once instead of holding the window.
    void logoThatIsNoFileShowsTheSymbol()
    {
        QFETCH(HostileTargets::Kind, hostile);
        const QString logo = TestSupport::makeFolder(QStringLiteral("logo")) + QStringLiteral("/Logo.png");
        // Puts the hostile entry where the logo should be. A kind that this machine cannot make
        // skips its row instead of failing it.
        HostileTargets::Planted planted(hostile, logo);
        if (!planted.made())
            QSKIP("This machine cannot make the entry.");
        QuickEntry entry = folderPin(QStringLiteral("C"), m_root + QStringLiteral("/C"));
        entry.imagePath = logo;
        Window window(m_root);
        // The window already exists, so setting the pins makes it take up the logo. This is the
        // call that would hang, and the helper tells whether it came back by itself.
        QVERIFY2(HostileTargets::returnsByItself(planted, [&] { Pins::shared().setEntries({entry}); }),
                 "the sidebar waits on the logo");
        QCOMPARE(window.sidebar.quickList()->count(), 1);
        QVERIFY(!window.sidebar.quickList()->item(0)->icon().isNull());
    }

    void pinMenu_data()
    {
        QTest::addColumn<QString>("pins");  // f: folder pin, p: Photos pin
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("entries");
        const QString up = QStringLiteral("Nach oben");
        const QString down = QStringLiteral("Nach unten");
        const QString off = QStringLiteral(" (aus)");
        // Builds the menu expected for a folder pin. `upState` and `downState` are either empty or
        // the suffix " (aus)". `photos` says that a Photos pin is already in the list, in which
        // case the entry for adding one is missing.
        const auto folderMenu = [&](const QString& upState, const QString& downState, bool photos) {
            QStringList menu{QStringLiteral("Öffnen"), QStringLiteral("Einfügen") + off, QStringLiteral("—"),
                             QStringLiteral("Umbenennen …"), QStringLiteral("Symbol oder Logo ändern …"),
                             up + upState, down + downState, QStringLiteral("—"),
                             QStringLiteral("Aus Schnellzugriff entfernen"), QStringLiteral("—")};
            if (!photos)
                menu.append(QStringLiteral("Fotos-Mediathek hinzufügen"));
            menu += {QStringLiteral("Schnellzugriff auf Standard zurücksetzen"), QStringLiteral("—"),
                     QStringLiteral("Eigenschaften")};
            return menu;
        };
        // The position decides about the moves: row 0 cannot go up and the last row cannot go
        // down, so a single pin has both entries disabled.
        QTest::newRow("Ordner, erster") << "ffp" << 0 << folderMenu(off, {}, true);
        QTest::newRow("Ordner, mittlerer") << "ffp" << 1 << folderMenu({}, {}, true);
        QTest::newRow("Ordner, letzter ohne Fotos") << "ff" << 1 << folderMenu({}, off, false);
        QTest::newRow("einziger Ordner") << "f" << 0 << folderMenu(off, off, false);
        // Without a folder there is nothing to open, paste into or show properties of, so these
        // entries are missing altogether and not just disabled.
        QTest::newRow("Fotos-Mediathek, letzter")
            << "fp" << 1
            << QStringList{QStringLiteral("Umbenennen …"), QStringLiteral("Symbol oder Logo ändern …"), up,
                           down + off, QStringLiteral("—"), QStringLiteral("Aus Schnellzugriff entfernen"),
                           QStringLiteral("—"), QStringLiteral("Schnellzugriff auf Standard zurücksetzen")};
    }

    void pinMenu()
    {
        QFETCH(QString, pins);
        QFETCH(int, row);
        QFETCH(QStringList, entries);
        // Text that is no path leaves nothing to paste, so "Einfügen" is disabled whatever the
        // clipboard held before.
        Clipboard::shared().writeText(QStringLiteral("kein Pfad"));
        QList<QuickEntry> list;
        // The letters become pins in their order: "ffp" gives Pin 0, Pin 1 and the Photos pin.
        // Folder pins share one folder, and the number in the name tells them apart.
        for (qsizetype i = 0; i < pins.size(); ++i)
            list.append(pins.at(i) == u'p' ? photosPin()
                                           : folderPin(QStringLiteral("Pin %1").arg(i), m_root + QStringLiteral("/C")));
        Pins::shared().setEntries(list);
        Window window(m_root);
        const std::optional<QuickEntry> entry = window.sidebar.quickList()->entryAt(row);
        QVERIFY(entry);
        // menuFor() returns the menu without running it, so its entries can be read in peace; the
        // pointer deletes it at the end.
        std::unique_ptr<QMenu> menu(window.sidebar.quickList()->menuFor(*entry));
        QCOMPARE(menuEntries(menu.get()), entries);
    }

    void photosPinSelectsThePhotosScreen()
    {
        Pins::shared().setEntries({photosPin()});
        Window window(m_root);
        QCOMPARE(window.sidebar.quickList()->item(0)->toolTip(), QStringLiteral("Fotos-Mediathek"));
        QSignalSpy chosen(&window.sidebar, &SidebarView::selectionChosen);
        QVERIFY(window.sidebar.choose(SidebarItem::photos()));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).value<std::optional<SidebarItem>>(), SidebarItem::photos());
    }

    void pinPropertiesSendOnePath()
    {
        // The trailing slash must be gone from what the model receives: the pin's A/ arrives as A,
        // in a list of one path.
        const QString folder = m_root + QStringLiteral("/A/");
        Pins::shared().setEntries({folderPin(QStringLiteral("A"), folder)});
        Window window(m_root);
        std::unique_ptr<QMenu> menu(window.sidebar.quickList()->menuFor(Pins::shared().entries().first()));
        actionNamed(menu.get(), QStringLiteral("Eigenschaften"))->trigger();
        QCOMPARE(window.model.propertiesTarget(), QStringList{m_root + QStringLiteral("/A")});
    }

    void renamePin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("neuer Name") << "Projekte" << "Projekte";
        // Blank input counts as no name and leaves the old one. A real name is not trimmed,
        // though: " Projekte" is stored with its leading space.
        QTest::newRow("nur Leerzeichen und Tabs") << " \t " << "Alt";
        QTest::newRow("leer") << "" << "Alt";
        QTest::newRow("führendes Leerzeichen bleibt") << " Projekte" << " Projekte";
    }

    void renamePin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        Pins::shared().setEntries({folderPin(QStringLiteral("Alt"), m_root)});
        Window window(m_root);
        QuickAccessList* list = window.sidebar.quickList();
        list->beginRename(Pins::shared().entries().first());
        QDialog* alert = list->renameAlert();
        QVERIFY(alert);
        auto* field = alert->findChild<QLineEdit*>(QStringLiteral("name"));
        QCOMPARE(field->text(), QStringLiteral("Alt"));
        field->setText(typed);
        QTest::mouseClick(TestSupport::buttonNamed(alert, QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(Pins::shared().entries().first().name, name);
        QCOMPARE(Pins::shared().entries().first().path, m_root); // the folder keeps its name
        QTRY_VERIFY(!list->renameAlert());
    }

    void renameOfARemovedPinBringsNothingBack()
    {
        Pins::shared().setEntries({folderPin(QStringLiteral("Alt"), m_root)});
        Window window(m_root);
        QuickAccessList* list = window.sidebar.quickList();
        list->beginRename(Pins::shared().entries().first());
        // The pin disappears while its dialog is open. OK then must find nothing to rename, rather
        // than write back the entry the dialog was opened with.
        Pins::shared().setEntries({});
        list->renameAlert()->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Neu"));
        QTest::mouseClick(TestSupport::buttonNamed(list->renameAlert(), QStringLiteral("OK")), Qt::LeftButton);
        QVERIFY(Pins::shared().entries().isEmpty());
    }

    void pinsMoveByDragging_data()
    {
        QTest::addColumn<QList<int>>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        // `to` is a gap counted before anything is taken out. B moved from row 1 to gap 3 lands in
        // front of D, which gives ACBD; gap 4 is the end of the list, and B dropped at its own gap
        // 1 changes nothing.
        QTest::newRow("erster ans Ende") << QList<int>{0} << 4 << "BCDA";
        QTest::newRow("letzter nach oben") << QList<int>{3} << 0 << "DABC";
        QTest::newRow("auf sich selbst") << QList<int>{1} << 1 << "ABCD";
        QTest::newRow("unter den nächsten") << QList<int>{1} << 3 << "ACBD";
    }

    void pinsMoveByDragging()
    {
        QFETCH(QList<int>, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        QList<QuickEntry> entries;
        for (const QChar name : QStringLiteral("ABCD"))
            entries.append(folderPin(name, m_root));
        QString result;
        for (const QuickEntry& entry : QuickAccessList::moved(entries, from, to))
            result += entry.name;
        QCOMPARE(result, order);
    }

    void rowMenu_data()
    {
        QTest::addColumn<bool>("volume");
        QTest::addColumn<bool>("ejectable");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QStringList>("entries");
        const QStringList head{QStringLiteral("Öffnen"), QStringLiteral("—"), QStringLiteral("Einfügen (aus)"),
                               QStringLiteral("Neuer Ordner hier"), QStringLiteral("—")};
        const QStringList tail{QStringLiteral("—"), QStringLiteral("Eigenschaften"), QStringLiteral("Pfad kopieren"),
                               QStringLiteral("In neuem Tab zeigen")};
        // As the menu takes it: "&&" shows one "&" instead of marking a shortcut letter.
        const QString style = QStringLiteral("Symbol && Farbe ändern …");
        const QString pin = QStringLiteral("An Schnellzugriff anheften");
        const QString unpin = QStringLiteral("Vom Schnellzugriff lösen");
        const QStringList eject{QStringLiteral("—"), QStringLiteral("Auswerfen")};
        QTest::newRow("Ordner") << false << false << false << head + QStringList{style, pin} + tail;
        QTest::newRow("Ordner, angeheftet") << false << false << true << head + QStringList{style, unpin} + tail;
        // "Auswerfen" needs both a volume's top row and a backend that calls the path ejectable.
        // This folder is reported as ejectable and still gets no such entry, because it is no
        // volume.
        QTest::newRow("Ordner, auswerfbar gemeldet") << false << true << false << head + QStringList{style, pin} + tail;
        // A volume's row differs from a folder's in one more way: it offers no change of symbol
        // and colour.
        QTest::newRow("Laufwerk") << true << false << false << head + QStringList{pin} + tail;
        QTest::newRow("Laufwerk, auswerfbar") << true << true << true << head + QStringList{unpin} + tail + eject;
    }

    void rowMenu()
    {
        QFETCH(bool, volume);
        QFETCH(bool, ejectable);
        QFETCH(bool, pinned);
        QFETCH(QStringList, entries);
        Clipboard::shared().writeText(QStringLiteral("kein Pfad"));
        const QString folder = m_root + QStringLiteral("/A");
        QStringList ejected;
        // Stands in for GIO: the first function says whether a path can be ejected, and the second
        // notes the request instead of ejecting anything.
        GioMounts::setBackend(GioMounts::Backend{[ejectable](const QString&) { return ejectable; },
                                                 [&ejected](const QString& path) { ejected.append(path); },
                                                 [](const QString&) { return std::nullopt; }});
        Pins::shared().setEntries({});
        if (pinned)
            Pins::shared().toggle(folder);
        Window window(m_root);
        // With the volumes given here the rows do not depend on the drives of the machine. The
        // same folder is a volume of its own in one case and an ordinary folder in the other.
        window.sidebar.setVolumes(volume ? QStringList{QStringLiteral("/"), folder} : QStringList{QStringLiteral("/")});
        // A volume's top row, or a folder row of the tree under the home root, opened
        // down to it.
        const std::optional<SidebarItem> item = volume
            ? std::optional<SidebarItem>(SidebarItem::tree(folder, folder))
            : window.tree.reveal(folder, SidebarView::roots(window.sidebar.volumes()));
        QVERIFY(item);
        const QModelIndex row = window.sidebar.treeModel()->indexOf(*item);
        QVERIFY(row.isValid());
        std::unique_ptr<QMenu> menu(window.sidebar.mainList()->menuFor(row));
        QVERIFY(menu);
        QCOMPARE(menuEntries(menu.get()), entries);
        // The comparison above has already settled whether the entry belongs in this menu, so a
        // missing one is no failure here.
        if (QAction* action = actionNamed(menu.get(), QStringLiteral("Auswerfen"))) {
            action->trigger();
            QCOMPARE(ejected, QStringList{folder});
        }
        QAction* toggle = actionNamed(menu.get(), pinned ? QStringLiteral("Vom Schnellzugriff lösen")
                                                         : QStringLiteral("An Schnellzugriff anheften"));
        toggle->trigger();
        QCOMPARE(Pins::shared().contains(folder), !pinned);
    }

    void copyPathPutsTheBarePath()
    {
        Window window(m_root);
        const QModelIndex root = window.sidebar.treeModel()->indexOf(SidebarItem::tree(QStringLiteral("/"), QStringLiteral("/")));
        std::unique_ptr<QMenu> menu(window.sidebar.mainList()->menuFor(root));
        actionNamed(menu.get(), QStringLiteral("Pfad kopieren"))->trigger();
        // The clipboard must hold plain text and no URL, so that pasting gives the path itself and
        // not a file.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), QStringLiteral("/"));
        QVERIFY(!data->hasUrls());
    }

    void newFolderOnAVanishedFolderCreatesNothing()
    {
        const QString gone = TestSupport::makeFolder(QStringLiteral("verschwindet"));
        const QString start = TestSupport::makeFolder(QStringLiteral("start"));
        Window window(start);
        window.sidebar.setVolumes({gone});
        const QModelIndex row = window.sidebar.treeModel()->indexOf(SidebarItem::tree(gone, gone));
        // The menu is built while the folder still exists and triggered after it is gone, as when
        // a drive disappears while the menu is open.
        std::unique_ptr<QMenu> menu(window.sidebar.mainList()->menuFor(row));
        QVERIFY(QDir(gone).removeRecursively());
        actionNamed(menu.get(), QStringLiteral("Neuer Ordner hier"))->trigger();
        QCOMPARE(window.model.current(), start);
        QVERIFY(window.model.errorMessage());
        QVERIFY(!QFileInfo::exists(gone));
        // Hidden entries count as well. The new folder must not land in the folder on show
        // instead, nor may the vanished parent be made again, as mkpath() would do.
        QCOMPARE(QDir(start).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void newFolderHereCreatesInTheChosenFolder()
    {
        const QString start = TestSupport::makeFolder(QStringLiteral("hier-start"));
        const QString target = TestSupport::makeFolder(QStringLiteral("hier-ziel"));
        Window window(start);
        window.sidebar.setVolumes({target});
        const QModelIndex row = window.sidebar.treeModel()->indexOf(SidebarItem::tree(target, target));
        std::unique_ptr<QMenu> menu(window.sidebar.mainList()->menuFor(row));
        // For a local folder all of this is done when trigger() returns: the window has moved
        // there, and the new folder is made and selected. The checks therefore need no waiting,
        // unlike those for a share.
        actionNamed(menu.get(), QStringLiteral("Neuer Ordner hier"))->trigger();
        QCOMPARE(window.model.current(), target);
        QVERIFY(QFileInfo(target + QStringLiteral("/Neuer Ordner")).isDir());
        QCOMPARE(window.model.selection(), QSet<QString>{target + QStringLiteral("/Neuer Ordner")});
    }

    void newFolderOnAShareIsRenamedOnceListed()
    {
        // A share on a server: the pane lists it on a worker.
        const QString share = TestSupport::makeFolder(QStringLiteral("freigabe"));
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        // Two mounts: the local root, and the test folder as a cifs share. The type in the table
        // is what makes an ordinary folder count as one on a server.
        TestSupport::writeFile(table, QStringLiteral("28 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                                     "40 28 0:50 / %1 rw - cifs //nas/Daten rw\n")
                                          .arg(share)
                                          .toUtf8());
        Volumes::setMountTableFile(table);
        Window window(TestSupport::makeFolder(QStringLiteral("lokal")));
        window.sidebar.setVolumes({share});
        const QModelIndex row = window.sidebar.treeModel()->indexOf(SidebarItem::tree(share, share));
        std::unique_ptr<QMenu> menu(window.sidebar.mainList()->menuFor(row));
        actionNamed(menu.get(), QStringLiteral("Neuer Ordner hier"))->trigger();
        QCOMPARE(window.model.current(), share);
        // The folder is made on a worker too, then listed, then taken into the prompt.
        const QString made = share + QStringLiteral("/Neuer Ordner");
        // The waits follow the work: the folder on disk, its selection, the end of the listing.
        // The checks of the rename prompt do not wait themselves, so `loading` has to be false
        // before them.
        QTRY_VERIFY(QFileInfo(made).isDir());
        QTRY_COMPARE(window.model.selection(), QSet<QString>{made});
        QTRY_COMPARE(window.model.loading(), false);
        QVERIFY(window.model.renameTarget());
        QCOMPARE(window.model.renameTarget()->url(), made);
        Volumes::setMountTableFile({});
    }

    void rowsBuiltAnewAreNoPick()
    {
        // The selected row gets subfolders: the tree builds it anew, and the sidebar
        // reports no choice of the user's for that.
        const QString root = TestSupport::makeFolder(QStringLiteral("neu-gebaut"));
        TestSupport::makeTree(root, {QStringLiteral("A/"), QStringLiteral("B/")});
        Window window(root);
        window.sidebar.setVolumes({root});
        window.tree.setExpanded({root, root}, true);
        const SidebarItem a = SidebarItem::tree(root, root + QStringLiteral("/A"));
        // Selected before the spy listens, so the count below covers the rebuilding alone.
        window.sidebar.setSelection(a);
        QSignalSpy chosen(&window.sidebar, &SidebarView::selectionChosen);
        QVERIFY(QDir().mkdir(root + QStringLiteral("/A/Neu")));
        // The folder was made behind the tree's back, and invalidate() makes it look at A again. A
        // had no subfolders until now, so hasChildren() proves that the row was really renewed.
        window.tree.invalidate(root + QStringLiteral("/A"));
        QVERIFY(window.sidebar.treeModel()->hasChildren(window.sidebar.treeModel()->indexOf(a)));
        QCOMPARE(chosen.count(), 0);
        // The index is looked up again, as one taken before the rebuilding could be stale.
        QCOMPARE(window.sidebar.mainList()->currentIndex(), window.sidebar.treeModel()->indexOf(a));
        QVERIFY(window.sidebar.mainList()->selectionModel()->isSelected(window.sidebar.treeModel()->indexOf(a)));
    }

    void trashDropTrashesEachItemOnItsOwn()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("wegwerfen"));
        const QString a = TestSupport::writeFile(folder + QStringLiteral("/a.txt"), "a");
        // The missing file stands between the other two, so c.txt reaches the trash only if a
        // failure does not end the run.
        const QString missing = folder + QStringLiteral("/fehlt.txt");
        const QString c = TestSupport::writeFile(folder + QStringLiteral("/c.txt"), "c");
        Window window(folder);
        QMimeData data;
        data.setUrls({Paths::fileUrl(a), Paths::fileUrl(missing), Paths::fileUrl(c)});
        // The source offers both copy and move. If a move were reported back, the source might
        // delete the files itself, although the drop has already dealt with them.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        window.sidebar.mainList()->trashDropped(&drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction); // never a move for the source
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(!QFileInfo::exists(c));
        QVERIFY(window.model.errorMessage()); // the missing one is reported
    }

    void mainListSections()
    {
        Window window(m_root);
        window.sidebar.setVolumes({QStringLiteral("/"), m_root + QStringLiteral("/C")});
        QDir(KnownFolders::iCloud()).removeRecursively();
        // The cloud folder is gone by now, and setting another list of volumes has the rows built
        // without it.
        window.sidebar.setVolumes({QStringLiteral("/"), m_root + QStringLiteral("/C"), m_root + QStringLiteral("/A")});
        QStringList titles = window.sidebar.titles();
        // "/" stands once, first in "Dieser Computer", with its fill level.
        const QString home = Paths::standardized(KnownFolders::home());
        const QString documents = Paths::standardized(KnownFolders::documents());
        const QList<SidebarItem> rows = window.sidebar.rows();
        const qsizetype first = rows.indexOf(SidebarItem::tree(QStringLiteral("/"), QStringLiteral("/")));
        QCOMPARE(rows.mid(first, 3), (QList<SidebarItem>{SidebarItem::tree(QStringLiteral("/"), QStringLiteral("/")),
                                                         SidebarItem::tree(home, home),
                                                         SidebarItem::tree(documents, documents)}));
        // The root is also among the volumes set above but is not repeated under the drives.
        QCOMPARE(rows.count(SidebarItem::tree(QStringLiteral("/"), QStringLiteral("/"))), 1);
        QCOMPARE(titles.at(0), QStringLiteral("Dieser Computer"));
        // titles() counts headings too: the first heading is at 0, then the root, home and
        // documents follow at 1 to 3, so the next heading stands at 4.
        QCOMPARE(titles.at(4), QStringLiteral("Laufwerke"));
        QVERIFY(!window.sidebar.rows().contains(SidebarItem::tree(iCloud(), iCloud())));
        QCOMPARE(titles.count(QStringLiteral("Dieser Computer")), 1);
        QVERIFY(titles.contains(QStringLiteral("Markierungen")));
        QCOMPARE(titles.mid(titles.indexOf(QStringLiteral("Markierungen")) + 1, 7),
                 (QStringList{"Rot", "Orange", "Gelb", "Grün", "Blau", "Lila", "Grau"}));
        QCOMPARE(titles.mid(titles.size() - 3),
                 (QStringList{QStringLiteral("Orte"), QStringLiteral("Netzwerk"), QStringLiteral("Papierkorb")}));

        // iCloud Drive is listed, first among the drives, once its folder exists.
        QVERIFY(QDir().mkpath(KnownFolders::iCloud()));
        window.tree.invalidate(std::nullopt);
        titles = window.sidebar.titles();
        QCOMPARE(titles.at(titles.indexOf(QStringLiteral("Laufwerke")) + 1), QStringLiteral("iCloud Drive"));
        // Removed again, since the folder would add a row to the sidebar of any later test.
        QVERIFY(QDir(KnownFolders::iCloud()).removeRecursively());
    }

    void cameraRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("iPhone") << "iPhone von Anna" << "iPhone von Anna" << "iphone";
        // The symbol depends on a word in the name, in upper or lower case; the other names here,
        // the empty one included, get the camera. An empty name is shown as "Gerät".
        QTest::newRow("Großschreibung") << "MEIN IPHONE" << "MEIN IPHONE" << "iphone";
        QTest::newRow("Kamera") << "EOS R6" << "EOS R6" << "camera";
        QTest::newRow("ohne Namen") << "" << "Gerät" << "camera";
    }

    void cameraRows()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QCOMPARE(SidebarView::deviceSymbol(name), symbol);
        Window window(m_root);
        QVERIFY(!window.sidebar.titles().contains(QStringLiteral("Geräte")));
        window.sidebar.setDevices({{QStringLiteral("kamera-1"), name}});
        const QStringList titles = window.sidebar.titles();
        // Devices stand before everything else, under a heading that is there just as long as a
        // device is. The row is identified by the device's id, so even one without a name can be
        // found.
        QCOMPARE(titles.mid(0, 2), (QStringList{QStringLiteral("Geräte"), title}));
        QVERIFY(window.sidebar.rows().contains(SidebarItem::device(QStringLiteral("kamera-1"))));
        window.sidebar.setDevices({});
        QVERIFY(!window.sidebar.titles().contains(QStringLiteral("Geräte")));
    }

private:
    // Standardised like the other paths compared with the rows. With a different spelling, the
    // check that the row is missing would pass without proving anything.
    static QString iCloud() { return Paths::standardized(KnownFolders::iCloud()); }
};

ORVALIS_TEST_MAIN(tst_Sidebar)
#include "tst_Sidebar.moc"
