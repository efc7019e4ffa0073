#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/PaneWait.h"
#include "core/Pins.h"
#include "core/Volumes.h"
#include "core/SendTo.h"
#include "features/ItemContextMenu.h"
#include "features/SendToEditor.h"
#include "features/SendToMenu.h"
#include "platform/DesktopApps.h"
#include "platform/Paths.h"
#include "platform/Defaults.h"
#include "platform/ElidedLabel.h"
#include "platform/TagAttribute.h"
#include "support/Buttons.h"
#include "support/FakeXdgOpen.h"
#include "support/MailDesktop.h"
#include "support/StoppingShare.h"
#include "support/WidgetTestMain.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A text as the menu shows it: "&&" is one "&".
QString shown(const QAction* action)
{
    // Works on a copy, so the action keeps its own text. "Tom && Jerry" comes back as "Tom &
    // Jerry", while a single "&" would stay as it is.
    return QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Separators are left out, so comparing the whole list checks wording and order but not grouping.
// A submenu counts with its title only; its entries need a call of their own on its menu().
QStringList texts(const QMenu& menu)
{
    QStringList result;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            result.append(shown(action));
    }
    return result;
}

// Compares the shown text, so callers write "Symbol & Farbe ändern …" with one "&". The first
// match wins. Null means that the menu has no such entry, which is how tests check that something
// is left out rather than merely switched off.
QAction* action(const QMenu& menu, const QString& text)
{
    for (QAction* candidate : menu.actions()) {
        if (shown(candidate) == text)
            return candidate;
    }
    return nullptr;
}

// A file that cannot be opened reads as an empty text. This lets the QTRY_ comparisons poll for
// the output of a program that was started but has not written yet.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A program for plain text among the test home's applications while it lives, so
// that "Öffnen mit" has an entry for a text file whatever the machine has installed.
struct TextProgram {
    // The entry is written when the object is made, so the object has to exist before the menu is
    // built. Its command is "true", which ends at once without touching the file, should the entry
    // ever be launched.
    QString entry = TestSupport::writeFile(
        Paths::appending(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
                         QStringLiteral("notizen.desktop")),
        "[Desktop Entry]\nType=Application\nName=Notizen\nExec=true %f\nMimeType=text/plain;\n");
    // A program left behind for text/plain would also turn up in openWithFollowsTheAssociations(),
    // which compares an exact list and gets the programs of the parent type text/plain for a C
    // source file too.
    ~TextProgram() { QFile::remove(entry); }
};

// PATH holds the programs' stand-ins alone while it lives.
struct OnlyPrograms {
    // Member initialisers run before the constructor's body, so this holds the PATH from before
    // the change, which the destructor puts back.
    QByteArray path = qgetenv("PATH");
    explicit OnlyPrograms(const QStringList& programs)
    {
        const QString tools = TestSupport::makeFolder(QStringLiteral("dienste"));
        for (const QString& program : programs)
            TestSupport::recordingScript(tools, program, tools + u'/' + program + QStringLiteral(".gefragt"));
        qputenv("PATH", Paths::encode(tools));
    }
    ~OnlyPrograms() { qputenv("PATH", path); }
};

} // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name and
// "_data", and calls init() before each row. Only the folder is set up there: pins, send-to
// targets and the clipboard carry over from one test to the next.
class tst_ItemContextMenu : public QObject {
    Q_OBJECT

    QString m_root;

    // Gives a plain absolute path, not a "file:" URL; the model, the pins and the clipboard are
    // compared with paths of this form. It needs the m_root that init() sets.
    QString url(const QString& name) const { return Paths::appending(m_root, name); }

private Q_SLOTS:
    void init()
    {
        // Two folders and two files are enough for the menus of one file, one folder, a mixed
        // selection and two folders opened together. Names ending in "/" become folders.
        m_root = TestSupport::makeFolder(QStringLiteral("menue"));
        TestSupport::makeTree(m_root, {QStringLiteral("Ordner/"), QStringLiteral("Zweiter/"), QStringLiteral("a.txt"),
                                       QStringLiteral("b.txt")});
    }

    void unlistedItemsGiveTheFolderMenu_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("keine") << QStringList{};
        QTest::newRow("nicht gelistet") << QStringList{QStringLiteral("/gibt/es/nicht")};
    }
    // An empty set and a set whose only path is not in the listing have to give the same menu, the
    // one for the folder itself. So a path that has vanished from the pane does not get an items
    // menu that acts on nothing.
    void unlistedItemsGiveTheFolderMenu()
    {
        QFETCH(QStringList, urls);
        BrowserModel model(m_root);
        ItemContextMenu menu(model, QSet<QString>(urls.cbegin(), urls.cend()));
        QCOMPARE(texts(menu),
                 (QStringList{QStringLiteral("Ansicht"), QStringLiteral("Sortieren nach"), QStringLiteral("Aktualisieren"),
                              QStringLiteral("Einfügen"), QStringLiteral("Neu"),
                              QStringLiteral("Symbol & Farbe dieses Ordners …"), QStringLiteral("Terminal hier öffnen"),
                              QStringLiteral("Pfad kopieren"), QStringLiteral("In neuem Tab zeigen"),
                              QStringLiteral("Eigenschaften")}));
        QCOMPARE(texts(*action(menu, QStringLiteral("Neu"))->menu()),
                 (QStringList{QStringLiteral("Ordner"), QStringLiteral("Textdokument")}));
        // Whether there is something to paste depends on the clipboard, which earlier tests may
        // have filled. The entry is therefore compared with the model's own answer and not with a
        // fixed value.
        QCOMPARE(action(menu, QStringLiteral("Einfügen"))->isEnabled(), model.canPaste());
        // "Sortieren nach" replaces the order by one key.
        action(*action(menu, QStringLiteral("Sortieren nach"))->menu(), QStringLiteral("Änderungsdatum"))->trigger();
        // The key brings its own direction: the modification date sorts descending, so the newest
        // item comes first although the menu was asked for no direction.
        QCOMPARE(model.sortOrder(), (SortOrder{{SortComparator::Key::modified, Qt::DescendingOrder}}));
        action(*action(menu, QStringLiteral("Ansicht"))->menu(), QStringLiteral("Größere Symbole"))->trigger();
        QCOMPARE(model.viewMode(), ViewMode::icons);
        // With no items given, the properties are those of the shown folder, so the target is the
        // list with m_root alone.
        action(menu, QStringLiteral("Eigenschaften"))->trigger();
        QCOMPARE(model.propertiesTarget(), QStringList{m_root});
    }

    // The menu is built for no items while "a.txt" is still selected in the model. The path copied
    // must be that of the folder, not of the selected file, and the selection goes, so that the
    // pane does not mark an item the command did not act on.
    void copyingThePathOfTheFolderClearsTheSelection()
    {
        BrowserModel model(m_root);
        model.setSelection({url(QStringLiteral("a.txt"))});
        ItemContextMenu menu(model, {});
        action(menu, QStringLiteral("Pfad kopieren"))->trigger();
        QVERIFY(model.selection().isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), m_root);
    }

    void oneFolderCanBePinnedStyledAndPastedInto()
    {
        BrowserModel model(m_root);
        const QString folder = url(QStringLiteral("Ordner"));
        // The pins are shared by the process, so the test reads the state it finds and expects it
        // to flip. Starting unpinned, the entry reads "An Schnellzugriff anheften", the folder is
        // pinned afterwards, and a new menu offers "Vom Schnellzugriff lösen".
        const bool pinned = Pins::shared().contains(folder);
        ItemContextMenu menu(model, {folder});
        const QString pin = pinned ? QStringLiteral("Vom Schnellzugriff lösen") : QStringLiteral("An Schnellzugriff anheften");
        const QStringList shown = texts(menu);
        for (const QString& text : {pin, QStringLiteral("Einfügen in „Ordner“"), QStringLiteral("Umbenennen"),
                                    QStringLiteral("Symbol & Farbe ändern …"), QStringLiteral("Terminal hier öffnen"),
                                    QStringLiteral("Markierung")})
            QVERIFY2(shown.contains(text), qPrintable(text));
        // The ellipsis tells two commands apart: "Umbenennen" renames one item in place,
        // "Umbenennen …" hands several to the batch sheet. The entry for the other side needs a
        // partner pane, which this model does not have.
        QVERIFY(!shown.contains(QStringLiteral("Umbenennen …")));
        QVERIFY(!shown.contains(QStringLiteral("Auf der anderen Seite öffnen")));
        action(menu, pin)->trigger();
        QCOMPARE(Pins::shared().contains(folder), !pinned);
        // The flipped text is read from a second menu built after the pin changed. The first menu
        // stays in use below for the style entry.
        ItemContextMenu again(model, {folder});
        QVERIFY(texts(again).contains(pinned ? QStringLiteral("An Schnellzugriff anheften")
                                             : QStringLiteral("Vom Schnellzugriff lösen")));
        action(menu, QStringLiteral("Symbol & Farbe ändern …"))->trigger();
        QCOMPARE(model.styleTarget(), folder);
    }

    void aFileOffersNoFolderEntries()
    {
        BrowserModel model(m_root);
        ItemContextMenu file(model, {url(QStringLiteral("a.txt"))});
        const QStringList shown = texts(file);
        QVERIFY(shown.contains(QStringLiteral("Umbenennen")));
        for (const QString& text : {QStringLiteral("Umbenennen …"), QStringLiteral("An Schnellzugriff anheften"),
                                    QStringLiteral("Terminal hier öffnen"), QStringLiteral("Symbol & Farbe ändern …")})
            QVERIFY2(!shown.contains(text), qPrintable(text));
        // One file goes to the model's rename target. The target is optional, so it is checked
        // before its name is read.
        action(file, QStringLiteral("Umbenennen"))->trigger();
        QVERIFY(model.renameTarget());
        QCOMPARE(model.renameTarget()->name, QStringLiteral("a.txt"));
    }

    // The items are passed as a.txt, Ordner, b.txt and the pane sorts by name descending, so the
    // batch has to receive Ordner, b.txt, a.txt. The order matters because batch renaming numbers
    // its items, and the numbers should follow what the user sees.
    void severalItemsAreRenamedInDisplayOrder()
    {
        BrowserModel model(m_root);
        model.setSortOrder({{SortComparator::Key::name, Qt::DescendingOrder}});
        ItemContextMenu several(model, {url(QStringLiteral("a.txt")), url(QStringLiteral("Ordner")), url(QStringLiteral("b.txt"))});
        QVERIFY(!texts(several).contains(QStringLiteral("Umbenennen")));
        action(several, QStringLiteral("Umbenennen …"))->trigger();
        QCOMPARE(model.batchRename(),
                 (QStringList{url(QStringLiteral("Ordner")), url(QStringLiteral("b.txt")), url(QStringLiteral("a.txt"))}));
    }

    // "Teilen" and "Senden an" with a file of a share that stopped answering: the
    // service, which makes sure that it is given regular files, starts on a worker
    // while the pane says it waits.
    void sharingAFileOfAStoppedShareWaitsOnAWorker_data()
    {
        QTest::addColumn<QString>("submenu");
        QTest::newRow("Teilen") << QStringLiteral("Teilen");
        QTest::newRow("Senden an") << QStringLiteral("Senden an");
    }
    // The order of the steps carries the test: the share answers while the model lists it and the
    // menu is built, and stops just before the entry is triggered. What is left to measure is
    // whether triggering asks the share anything on the window's thread.
    void sharingAFileOfAStoppedShareWaitsOnAWorker()
    {
        QFETCH(QString, submenu);
        TestSupport::StoppingShare share({}, {QStringLiteral("Bericht.txt")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const auto refreshed = qScopeGuard([] { Volumes::refresh(); });
        const QString tools = TestSupport::makeFolder(QStringLiteral("werkzeuge"));
        TestSupport::recordingScript(tools, QStringLiteral("xdg-email"), tools + QStringLiteral("/gefragt"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", Paths::encode(tools) + ':' + path);
        const auto restored = qScopeGuard([path] { qputenv("PATH", path); });
        TestSupport::MailDesktop desktop;
        desktop.setUpProgram(TestSupport::MailDesktop::Way::named);
        BrowserModel model(share.path());
        // The listing of a share arrives later, so the test waits for its one file. Without that
        // row the menu would be built as the folder's menu and have neither submenu.
        QTRY_COMPARE(model.items().size(), 1);
        ItemContextMenu menu(model, {Paths::appending(share.path(), QStringLiteral("Bericht.txt"))});
        QAction* sharing = action(menu, submenu);
        QVERIFY(sharing && sharing->menu());
        QAction* email = action(*sharing->menu(), QStringLiteral("E-Mail-Empfänger"));
        QVERIFY(email);
        share.stopAnswering();

        email->trigger();
        // Both checks follow the trigger without running the event loop. So the call has returned
        // although the share is silent, and the waiting message was set during the call itself.
        QCOMPARE(share.askedByWindow(), QStringList());
        QCOMPARE(model.busyMessage(), std::optional<QString>(PaneWait::text()));
    }

    void deletingMovesToTheTrash()
    {
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(QStringLiteral("b.txt"))});
        action(menu, QStringLiteral("Löschen (Papierkorb)"))->trigger();
        // Checked without waiting: for this local file the move is finished when trigger()
        // returns.
        QVERIFY(!QFile::exists(url(QStringLiteral("b.txt"))));
        QVERIFY(!model.errorMessage());

        // What lies in the Trash is trashed already: the entry is off there.
        BrowserModel trash(KnownFolders::trash());
        // The Trash of the test home may hold items from other tests too. Any of them will do, so
        // the first one listed is taken.
        QTRY_VERIFY(!trash.items().isEmpty());
        ItemContextMenu inTrash(trash, {trash.items().constFirst().url()});
        QVERIFY(!action(inTrash, QStringLiteral("Löschen (Papierkorb)"))->isEnabled());
    }

    // Inside the Trash nothing new is written and nothing renamed, as nothing is put in
    // the Trash from there: those entries are off, in the menu of the items and in the
    // menu of the folder; outside the Trash they are on.
    void nothingWritesInsideTheTrash()
    {
        BrowserModel model(m_root);
        // The temporary menu lives until the end of the whole expression, so it still exists while
        // its entry is triggered.
        action(ItemContextMenu(model, {url(QStringLiteral("b.txt"))}), QStringLiteral("Löschen (Papierkorb)"))->trigger();
        BrowserModel trash(KnownFolders::trash());
        QTRY_VERIFY(!trash.items().isEmpty());
        // "Einfügen" follows the clipboard, which holds a file now.
        model.copy({url(QStringLiteral("a.txt"))});
        const QStringList writing{QStringLiteral("Duplizieren"), QStringLiteral("Verknüpfung erstellen"),
                                  QStringLiteral("Umbenennen"), QStringLiteral("Als ZIP komprimieren")};
        const ItemContextMenu inTrash(trash, {trash.items().constFirst().url()});
        const ItemContextMenu outside(model, {url(QStringLiteral("a.txt"))});
        for (const QString& text : writing) {
            // Each entry is looked at twice, outside and inside the Trash. That it is on outside
            // shows that nothing but the place switches it off, and that the text names an entry
            // the menu really has.
            QVERIFY2(action(outside, text)->isEnabled(), qPrintable(text));
            QVERIFY2(!action(inTrash, text)->isEnabled(), qPrintable(text));
        }
        const QStringList folderWriting{QStringLiteral("Einfügen"), QStringLiteral("Neu"),
                                        QStringLiteral("Symbol & Farbe dieses Ordners …")};
        const ItemContextMenu trashFolder(trash, {});
        const ItemContextMenu folder(model, {});
        for (const QString& text : folderWriting) {
            QVERIFY2(action(folder, text)->isEnabled(), qPrintable(text));
            QVERIFY2(!action(trashFolder, text)->isEnabled(), qPrintable(text));
        }
    }

    // A tag view shows no folder: its background menu makes nothing new in the folder
    // behind it, nor pastes there.
    void aTagViewMakesNothingNew()
    {
        BrowserModel model(m_root);
        // With an empty clipboard "Einfügen" would be off anyway and the check would prove
        // nothing. After navigate() the same model and the same clipboard give an enabled entry,
        // so the tag view alone makes the difference.
        model.copy({url(QStringLiteral("a.txt"))});
        model.showTag(QStringLiteral("Rot"));
        const ItemContextMenu background(model, {});
        QVERIFY(!action(background, QStringLiteral("Einfügen"))->isEnabled());
        QVERIFY(!action(background, QStringLiteral("Neu"))->isEnabled());
        model.navigate(m_root);
        const ItemContextMenu folder(model, {});
        QVERIFY(action(folder, QStringLiteral("Einfügen"))->isEnabled());
        QVERIFY(action(folder, QStringLiteral("Neu"))->isEnabled());
    }

    // Nor does an entry act on a folder behind a tag view, which the user cannot see:
    // the background menu's entries for the folder, what the items menu makes in the
    // pane's folder, and the copy and move to the other pane while that one shows a
    // tag view. With the folder shown they act again.
    void aTagViewActsOnNoFolderBehindIt_data()
    {
        // Eleven rows: seven entries of the background menu, two of the menu for a found item, and
        // two that aim at the other pane. The first column picks the set-up in the test, the
        // second is the entry's text, or only its beginning for the other pane.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        for (const char* entry : {"Einfügen", "Neu", "Symbol & Farbe dieses Ordners …", "Terminal hier öffnen",
                                  "Pfad kopieren", "In neuem Tab zeigen", "Eigenschaften"})
            QTest::addRow("Hintergrund: %s", entry) << QStringLiteral("Hintergrund") << QString::fromUtf8(entry);
        for (const char* entry : {"Als ZIP komprimieren", "Verknüpfung erstellen"})
            QTest::addRow("Treffer: %s", entry) << QStringLiteral("Treffer") << QString::fromUtf8(entry);
        for (const char* entry : {"Kopieren nach", "Verschieben nach"})
            QTest::addRow("andere Seite: %s", entry) << QStringLiteral("andere Seite") << QString::fromUtf8(entry);
    }

    // Each row is checked twice on the same models: first with the tag view shown, where the entry
    // must be present but off, then after navigating to the folder, where it must be on. A new
    // menu is built for the second look.
    void aTagViewActsOnNoFolderBehindIt()
    {
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        const QString tagged = url(QStringLiteral("markiert.txt"));
        TestSupport::writeFile(tagged, "m");
        // The tag view is expected to find exactly this file by its tag, so the test stops here if
        // the tag cannot be written.
        QVERIFY(TagAttribute::write(tagged, {QStringLiteral("Blau")}));
        BrowserModel model(m_root);
        BrowserModel other(m_root);
        model.copy({url(QStringLiteral("a.txt"))});
        const bool otherSide = menu == u"andere Seite";
        // For "andere Seite" the partner shows the tag view while the pane with the menu shows its
        // folder; in the other rows the pane itself shows the tag view.
        BrowserModel& tagView = otherSide ? other : model;
        tagView.showTag(QStringLiteral("Blau"));
        QTRY_VERIFY_WITH_TIMEOUT(!tagView.searching(), TestSupport::kPatience);
        // The file has to be among the found rows, because a path that is not listed gives the
        // folder's menu, as unlistedItemsGiveTheFolderMenu() checks, and the rows for found items
        // would then test the wrong menu.
        QVERIFY(tagView.displayRows()->rowOf(tagged) >= 0);
        if (otherSide) {
            model.setPartner(&other);
            // The entry names what the other pane shows. "Kopieren nach" becomes "Kopieren nach
            // „Markierung: Blau“ (andere Seite)", and after navigating the part in the quotation
            // marks is replaced by the folder's title.
            entry += QStringLiteral(" „Markierung: Blau“ (andere Seite)");
        }
        // No items ask for the background menu. For the other pane an ordinary file of the folder
        // is used, since the pane with the menu shows no tag view there; otherwise it is the
        // tagged file that was found.
        const QSet<QString> urls = menu == u"Hintergrund" ? QSet<QString>{}
            : otherSide                                   ? QSet<QString>{url(QStringLiteral("a.txt"))}
                                                          : QSet<QString>{tagged};
        const ItemContextMenu behind(model, urls);
        // The entry must be there before its state means anything. If it is not, the failure
        // message lists the texts the menu has, separated by "|".
        QVERIFY2(action(behind, entry), qPrintable(texts(behind).join(u'|')));
        QVERIFY(!action(behind, entry)->isEnabled());

        tagView.navigate(m_root);
        if (otherSide)
            entry.replace(QStringLiteral("Markierung: Blau"), other.title());
        const ItemContextMenu shown(model, urls);
        QVERIFY2(action(shown, entry), qPrintable(texts(shown).join(u'|')));
        QVERIFY(action(shown, entry)->isEnabled());
    }

    // A "&" in a name is shown, not taken as the mark of a shortcut letter.
    void namesShowTheirAmpersands()
    {
        TestSupport::makeTree(m_root, {QStringLiteral("Tom & Jerry/")});
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(QStringLiteral("Tom & Jerry"))});
        // Reads the texts as the actions hold them. texts() would turn "&&" back into "&" and so
        // hide whether the menu doubled it.
        QStringList raw;
        for (const QAction* entry : menu.actions())
            raw.append(entry->text());
        QVERIFY(raw.contains(QStringLiteral("Einfügen in „Tom && Jerry“")));
        QVERIFY(raw.contains(QStringLiteral("Symbol && Farbe ändern …")));
    }

    void openingTwoFoldersEndsAtTheLastInTheList()
    {
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(QStringLiteral("Zweiter")), url(QStringLiteral("Ordner"))});
        // In the order of the pane's listing, whatever the order of the set.
        QStringList listed;
        for (const FileItem& item : model.items()) {
            if (item.isFolder)
                listed.append(item.url());
        }
        // Both folders open in the same pane, one after the other in listing order, and each adds
        // a step to the history. If the listing has Ordner before Zweiter, the pane ends at
        // Zweiter, and going back once leads to Ordner.
        action(menu, QStringLiteral("Öffnen"))->trigger();
        QCOMPARE(model.current(), listed.last());
        model.goBack();
        QCOMPARE(model.current(), listed.first());
    }

    // With a partner set, the copy and move entries carry the title of the partner's folder, and
    // opening on the other side navigates the partner while this pane stays where it is. Without a
    // partner the entry is absent, not just off.
    void theOtherPaneIsNamedAndOpensAFolder()
    {
        BrowserModel model(m_root);
        const QString elsewhere = TestSupport::makeFolder(QStringLiteral("andere"));
        BrowserModel other(elsewhere);
        model.setPartner(&other);
        const QString folder = url(QStringLiteral("Ordner"));
        ItemContextMenu menu(model, {folder});
        const QString title = Paths::fileName(elsewhere);
        QVERIFY(action(menu, QStringLiteral("Kopieren nach „") + title + QStringLiteral("“ (andere Seite)")));
        QVERIFY(action(menu, QStringLiteral("Verschieben nach „") + title + QStringLiteral("“ (andere Seite)")));
        action(menu, QStringLiteral("Auf der anderen Seite öffnen"))->trigger();
        QCOMPARE(other.current(), folder);
        QCOMPARE(model.current(), m_root);

        model.setPartner(nullptr);
        ItemContextMenu alone(model, {folder});
        QVERIFY(!action(alone, QStringLiteral("Auf der anderen Seite öffnen")));
    }

    // The expected lists are complete and in order, so a new, moved or renamed entry in the menu
    // needs a change here. "An Schnellzugriff anheften" holds only for an unpinned folder, and
    // "Öffnen mit" and "Teilen" only with the programs the test sets up.
    void itemsMenuEntries_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("twoPanes");
        QTest::addColumn<QStringList>("expected");
        // "Teilen" offers its services for files only.
        const QStringList always{QStringLiteral("Senden an"), QStringLiteral("Ausschneiden"), QStringLiteral("Kopieren")};
        const QStringList file = QStringList{QStringLiteral("Öffnen"), QStringLiteral("Öffnen mit"), QStringLiteral("Teilen")}
            + always
            + QStringList{QStringLiteral("Kopieren nach …"), QStringLiteral("Verschieben nach …"),
                          QStringLiteral("Duplizieren"), QStringLiteral("Markierung"), QStringLiteral("Verknüpfung erstellen"),
                          QStringLiteral("Löschen (Papierkorb)"), QStringLiteral("Umbenennen"),
                          QStringLiteral("Als ZIP komprimieren"), QStringLiteral("Pfad kopieren"),
                          QStringLiteral("In neuem Tab zeigen"), QStringLiteral("Eigenschaften")};
        QTest::newRow("eine Datei") << QStringList{QStringLiteral("a.txt")} << false << file;
        QTest::newRow("ein Ordner")
            << QStringList{QStringLiteral("Ordner")} << false
            << QStringList{QStringLiteral("Öffnen"), QStringLiteral("In neuem Tab öffnen"),
                           QStringLiteral("An Schnellzugriff anheften")}
                + always
                + QStringList{QStringLiteral("Einfügen in „Ordner“"), QStringLiteral("Kopieren nach …"),
                              QStringLiteral("Verschieben nach …"), QStringLiteral("Duplizieren"),
                              QStringLiteral("Markierung"), QStringLiteral("Verknüpfung erstellen"),
                              QStringLiteral("Löschen (Papierkorb)"), QStringLiteral("Umbenennen"),
                              QStringLiteral("Als ZIP komprimieren"), QStringLiteral("Symbol & Farbe ändern …"),
                              QStringLiteral("Terminal hier öffnen"), QStringLiteral("Pfad kopieren"),
                              QStringLiteral("In neuem Tab zeigen"), QStringLiteral("Eigenschaften")};
        // With more than one item the entries that need a single target go: no "Öffnen mit", no
        // pinning, no pasting into a folder and no style. Since a folder is among them, "Teilen"
        // goes too, and renaming is the batch version.
        const QStringList several = QStringList{QStringLiteral("Öffnen")} + always
            + QStringList{QStringLiteral("Kopieren nach …"), QStringLiteral("Verschieben nach …"),
                          QStringLiteral("Duplizieren"), QStringLiteral("Umbenennen …"), QStringLiteral("Markierung"),
                          QStringLiteral("Verknüpfung erstellen"), QStringLiteral("Löschen (Papierkorb)"),
                          QStringLiteral("Als ZIP komprimieren"), QStringLiteral("Pfad kopieren"),
                          QStringLiteral("In neuem Tab zeigen"), QStringLiteral("Eigenschaften")};
        QTest::newRow("Datei und Ordner") << QStringList{QStringLiteral("a.txt"), QStringLiteral("Ordner")} << false
                                          << several;
        QStringList withOther = several;
        // Both positions are counted from "Duplizieren", which has index 6 here and does not move
        // when something is inserted behind it. The copy entry lands at 7, the move entry at 8,
        // and "Umbenennen …" slides from 7 to 9.
        withOther.insert(withOther.indexOf(QStringLiteral("Duplizieren")) + 1, QStringLiteral("Kopieren nach „andere“ (andere Seite)"));
        withOther.insert(withOther.indexOf(QStringLiteral("Duplizieren")) + 2,
                         QStringLiteral("Verschieben nach „andere“ (andere Seite)"));
        QTest::newRow("zwei Seiten") << QStringList{QStringLiteral("a.txt"), QStringLiteral("Ordner")} << true
                                     << withOther;
    }
    void itemsMenuEntries()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, twoPanes);
        QFETCH(QStringList, expected);
        QString opened;
        // The opener belongs to the class, not to one menu, and this one writes into a local
        // variable of the test. It is therefore emptied again at the end.
        ItemContextMenu::setTabOpener([&opened](const QString& path) { opened = path; });
        const TextProgram program;
        // One service is enough for "Teilen" to appear. With PATH limited to it, the expected list
        // does not depend on the machine.
        const OnlyPrograms services({QStringLiteral("bluetooth-sendto")});
        BrowserModel model(m_root);
        BrowserModel other(TestSupport::makeFolder(QStringLiteral("andere")));
        if (twoPanes)
            model.setPartner(&other);
        // oneFolderCanBePinnedStyledAndPastedInto() changes the shared pins, so the folder is
        // unpinned before the menu is built.
        Pins::shared().remove(url(QStringLiteral("Ordner")));
        QSet<QString> urls;
        for (const QString& name : names)
            urls.insert(url(name));
        ItemContextMenu menu(model, urls);
        // The rows write the partner's folder as „andere“, but its actual title comes from
        // makeFolder(), so the real one is put in. Rows without the second pane contain no such
        // text and stay as they are.
        expected.replaceInStrings(QStringLiteral("„andere“"), QStringLiteral("„") + other.title() + QStringLiteral("“"));
        QCOMPARE(texts(menu), expected);
        // Only the row with the single folder has this entry, so only there the opener is called
        // and its path checked.
        if (QAction* newTab = action(menu, QStringLiteral("In neuem Tab öffnen"))) {
            newTab->trigger();
            QCOMPARE(opened, url(QStringLiteral("Ordner")));
        }
        ItemContextMenu::setTabOpener({});
    }

    // A submenu with nothing to offer is left out: "Teilen" without an e-mail program
    // and without Bluetooth, and for folders, which no service takes; "Öffnen mit"
    // without a program for the file's type.
    void emptySubmenusAreLeftOut_data()
    {
        // Each row says which service programs are on PATH, whether a mail program is set up, and
        // what the two submenus should then offer. xdg-email without a mail program offers
        // nothing, and the folder gets no "Teilen" although both services would be available.
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<bool>("mailProgram");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("sharing"); // empty: no "Teilen"
        QTest::addColumn<bool>("openWith");
        const QString bluetooth = QStringLiteral("bluetooth-sendto");
        const QString email = QStringLiteral("xdg-email");
        QTest::newRow("weder E-Mail-Programm noch Bluetooth")
            << QStringList{} << false << QStringLiteral("a.txt") << QStringList{} << true;
        QTest::newRow("xdg-email ohne E-Mail-Programm")
            << QStringList{email} << false << QStringLiteral("a.txt") << QStringList{} << true;
        QTest::newRow("nur Bluetooth") << QStringList{bluetooth} << false << QStringLiteral("a.txt")
                                       << QStringList{QStringLiteral("Bluetooth-Gerät")} << true;
        QTest::newRow("E-Mail-Programm eingerichtet") << QStringList{email} << true << QStringLiteral("a.txt")
                                                      << QStringList{QStringLiteral("E-Mail-Empfänger")} << true;
        QTest::newRow("Ordner") << QStringList{email, bluetooth} << true << QStringLiteral("Ordner") << QStringList{}
                                << false;
        QTest::newRow("kein Programm für die Datei") << QStringList{bluetooth} << false << QStringLiteral("daten.roh")
                                                     << QStringList{QStringLiteral("Bluetooth-Gerät")} << false;
    }
    void emptySubmenusAreLeftOut()
    {
        QFETCH(QStringList, programs);
        QFETCH(bool, mailProgram);
        QFETCH(QString, name);
        QFETCH(QStringList, sharing);
        QFETCH(bool, openWith);
        // The length is given because the bytes contain a zero. Without it QByteArray would stop
        // there and the file would hold one byte instead of four.
        TestSupport::writeFile(url(QStringLiteral("daten.roh")), QByteArray("\x7f\x00\x01\x02", 4));
        TestSupport::MailDesktop desktop;
        if (mailProgram)
            desktop.setUpProgram(TestSupport::MailDesktop::Way::named);
        const TextProgram program;
        const OnlyPrograms services(programs);
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(name)});
        const QAction* share = action(menu, QStringLiteral("Teilen"));
        // An empty expected list means that the submenu itself must be missing; a submenu that is
        // there but empty fails here.
        QCOMPARE(share != nullptr, !sharing.isEmpty());
        if (share)
            QCOMPARE(texts(*share->menu()), sharing);
        const QAction* apps = action(menu, QStringLiteral("Öffnen mit"));
        QCOMPARE(apps != nullptr, openWith);
        // Only the test's own program is looked for, since the machine may have further programs
        // for text files.
        if (apps)
            QVERIFY(texts(*apps->menu()).contains(QStringLiteral("Notizen")));
    }

    // The set's order is arbitrary; the list the entries hand on is not.
    void urlsGoInListingOrder()
    {
        BrowserModel model(m_root);
        QStringList listed;
        for (const FileItem& item : model.items())
            listed.append(item.url());
        const QString gone = url(QStringLiteral("weg.txt"));
        // The set is the listing plus one path that is not in it. The listed paths must come back
        // in the pane's order, and the unknown one is kept and put at the end instead of being
        // dropped.
        QCOMPARE(ItemContextMenu::orderedUrls(model, QSet<QString>(listed.cbegin(), listed.cend()) + QSet<QString>{gone}),
                 listed + QStringList{gone});
    }

    // ---- "Öffnen mit" -------------------------------------------------------------

    void openWithFollowsTheAssociations()
    {
        // Only the test home's folders count, not the machine's installed programs.
        // The types' own database stays.
        const QString system = TestSupport::makeFolder(QStringLiteral("system"));
        // The type database is linked in because the data folders are replaced below. It supplies
        // the relation used later, that text/x-csrc is a kind of text/plain.
        QFile::link(QStringLiteral("/usr/share/mime"), Paths::appending(system, QStringLiteral("mime")));
        qputenv("XDG_DATA_DIRS", Paths::encode(system));
        qputenv("XDG_CONFIG_DIRS", Paths::encode(system));
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QVERIFY(QDir().mkpath(apps));
        const QString script = Paths::appending(m_root, QStringLiteral("aufzeichnen"));
        QFile recorder(script);
        QVERIFY(recorder.open(QIODevice::WriteOnly));
        // The script writes each argument on a line of its own into a file named after itself with
        // ".txt" added. A path split at its spaces would show up as several lines.
        recorder.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.txt\"\n");
        // The script has to be closed before it is run: its text must have reached the disk, and
        // Linux refuses to execute a file that is still open for writing.
        recorder.close();
        recorder.setPermissions(recorder.permissions() | QFileDevice::ExeOwner);
        // Writes one desktop entry whose command is the recording script, quoted, followed by
        // "--datei" and the file. The lines passed in come last and decide the name and what the
        // entry is good for.
        const auto entry = [&](const QString& id, const QString& lines) {
            QFile file(Paths::appending(apps, id));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write((QStringLiteral("[Desktop Entry]\nType=Application\nExec=\"") + script + QStringLiteral("\" --datei %f\n")
                        + lines)
                           .toUtf8());
        };
        // Each entry stands for one case: a translated name, an association removed by the list, a
        // hidden entry, one whose TryExec is missing, one with no type of its own, the default,
        // and one for the exact type. Three of the seven must not appear.
        entry(QStringLiteral("eintrag.desktop"), QStringLiteral("Name=Eintrag\nName[de]=Eintrag (de)\nMimeType=text/plain;\n"));
        entry(QStringLiteral("entfernt.desktop"), QStringLiteral("Name=Entfernt\nMimeType=text/plain;\n"));
        entry(QStringLiteral("versteckt.desktop"), QStringLiteral("Name=Versteckt\nHidden=true\nMimeType=text/plain;\n"));
        entry(QStringLiteral("fehlt.desktop"), QStringLiteral("Name=Fehlt\nTryExec=/gibt/es/nicht\nMimeType=text/plain;\n"));
        entry(QStringLiteral("hinzu.desktop"), QStringLiteral("Name=Hinzu\n"));
        entry(QStringLiteral("standard.desktop"), QStringLiteral("Name=Standard\nMimeType=text/plain;\n"));
        entry(QStringLiteral("quelltext.desktop"), QStringLiteral("Name=Quelltext\nMimeType=text/x-csrc;\n"));
        QFile list(Paths::appending(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                    QStringLiteral("mimeapps.list")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The default names a program that itself declares only text/plain, and the added programs
        // include one that has no desktop file and must be skipped. The removal is written for
        // text/plain, the type under which "Entfernt" would otherwise be found.
        list.write("[Default Applications]\ntext/x-csrc=standard.desktop;\n"
                   "[Added Associations]\ntext/x-csrc=hinzu.desktop;gibtesnicht.desktop;\n"
                   "[Removed Associations]\ntext/plain=entfernt.desktop;\n");
        list.close();

        QStringList names;
        // For text/x-csrc the default gives Standard, the added association Hinzu, the type itself
        // Quelltext, and the parent text/plain Eintrag under its German name. Standard declares
        // text/plain as well but is not listed a second time.
        for (const DesktopApps::Application& app : DesktopApps::forMimeType(QStringLiteral("text/x-csrc")))
            names.append(app.name);
        // Default, added, installed for the type, then its parent type; each once.
        QCOMPARE(names, (QStringList{QStringLiteral("Standard"), QStringLiteral("Hinzu"), QStringLiteral("Quelltext"),
                                     QStringLiteral("Eintrag (de)")}));

        // At most 15, also when more are installed.
        for (int i = 0; i < 20; ++i)
            entry(QStringLiteral("viele%1.desktop").arg(i), QStringLiteral("Name=Viele\nMimeType=application/x-orvalis-probe;\n"));
        // The twenty entries share the name "Viele" and differ only in their file names, viele0 to
        // viele19. Programs are thus told apart by entry and not by name, otherwise one would be
        // left instead of 15.
        QCOMPARE(DesktopApps::forMimeType(QStringLiteral("application/x-orvalis-probe")).size(), 15);

        // The chosen program gets the file's whole path as one argument.
        const QString name = QStringLiteral("Ein \"Zitat\" mit $HOME.c");
        TestSupport::makeTree(m_root, {name});
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(name)});
        QMenu* openWith = action(menu, QStringLiteral("Öffnen mit"))->menu();
        QCOMPARE(texts(*openWith), names);
        action(*openWith, QStringLiteral("Quelltext"))->trigger();
        // Two lines are expected, the option and the whole path. The quotes, the spaces and
        // "$HOME" in the file name must arrive unchanged, so neither word splitting nor a shell
        // may touch them. The program runs on its own, hence the waiting.
        QTRY_COMPARE(readText(script + QStringLiteral(".txt")),
                     QStringLiteral("--datei\n") + url(name) + QStringLiteral("\n"));
        qunsetenv("XDG_DATA_DIRS");
        qunsetenv("XDG_CONFIG_DIRS");
    }

    // ---- "Senden an" and its editor ---------------------------------------------------

    void sendToMenuWithoutTargets()
    {
        // The targets are shared and outlive a test, so the list is emptied to leave the fixed
        // entries alone in the menu.
        SendTo::shared().setTargets({});
        // Both share programs installed.
        const QString tools = TestSupport::makeFolder(QStringLiteral("beide"));
        for (const QString& program : {QStringLiteral("xdg-email"), QStringLiteral("bluetooth-sendto")})
            TestSupport::recordingScript(tools, program, tools + u'/' + program + QStringLiteral(".gefragt"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", Paths::encode(tools) + ':' + path);
        const auto restored = qScopeGuard([path] { qputenv("PATH", path); });
        TestSupport::MailDesktop desktop;
        desktop.setUpProgram(TestSupport::MailDesktop::Way::named);
        BrowserModel model(m_root);
        ItemContextMenu items(model, {url(QStringLiteral("a.txt"))});
        QMenu* sendTo = action(items, QStringLiteral("Senden an"))->menu();
        QVERIFY(sendTo);
        // No leading separator.
        QCOMPARE(shown(sendTo->actions().first()), QStringLiteral("ZIP-komprimierter Ordner"));
        QCOMPARE(texts(*sendTo), (QStringList{QStringLiteral("ZIP-komprimierter Ordner"),
                                             QStringLiteral("Schreibtisch (Verknüpfung erstellen)"),
                                             QStringLiteral("E-Mail-Empfänger"), QStringLiteral("Bluetooth-Gerät"),
                                             QStringLiteral("Ziele bearbeiten …")}));
        for (QAction* entry : sendTo->actions())
            QVERIFY(entry->isEnabled());
        action(*sendTo, QStringLiteral("Ziele bearbeiten …"))->trigger();
        QVERIFY(model.showSendToEditor());
    }

    void sendToMenuEntries()
    {
        SendTo::shared().setTargets({});
        SendTo::shared().add(QStringLiteral("/home/x/Instagram"));
        SendTo::shared().add(m_root + QStringLiteral("/Tom & Jerry"));
        // This is a copy; the change to it reaches the shared list only through update().
        SendTarget moving = SendTo::shared().targets().first();
        moving.move = true;
        SendTo::shared().update(moving);
        BrowserModel model(m_root);
        SendToMenu menu(model, {url(QStringLiteral("a.txt"))});
        // A target that moves is marked after its name, with two spaces before the bracket; one
        // that copies shows the plain name. Both names are the last part of the target's path, and
        // the "&" is shown as such.
        QCOMPARE(texts(menu).mid(0, 2),
                 (QStringList{QStringLiteral("Instagram  (verschieben)"), QStringLiteral("Tom & Jerry")}));
        // Entries 0 and 1 are the two targets, so the separator before the fixed entries is at
        // index 2. Without targets there is none, as sendToMenuWithoutTargets() checks.
        QVERIFY(menu.actions().at(2)->isSeparator());
        // The entry sends: the folder is made and the item copied into it.
        action(menu, QStringLiteral("Tom & Jerry"))->trigger();
        QTRY_VERIFY(TestSupport::exists(m_root + QStringLiteral("/Tom & Jerry/a.txt")));
        // The alias on the desktop.
        QVERIFY(QDir().mkpath(KnownFolders::desktop()));
        action(menu, QStringLiteral("Schreibtisch (Verknüpfung erstellen)"))->trigger();
        QVERIFY(QFileInfo(KnownFolders::desktop() + QStringLiteral("/a.txt – Verknüpfung")).isSymLink());
    }

    // "Senden an" offers a share service only where its program is installed: without
    // it the entry could do nothing.
    void sendToOffersInstalledServicesOnly_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("beide installiert") << QStringList{"xdg-email", "bluetooth-sendto"}
                                           << QStringList{"E-Mail-Empfänger", "Bluetooth-Gerät"};
        QTest::newRow("ohne bluetooth-sendto") << QStringList{"xdg-email"} << QStringList{"E-Mail-Empfänger"};
        QTest::newRow("keines") << QStringList{} << QStringList{};
    }
    void sendToOffersInstalledServicesOnly()
    {
        QFETCH(QStringList, programs);
        QFETCH(QStringList, offered);
        SendTo::shared().setTargets({});
        const QString tools = TestSupport::makeFolder(QStringLiteral("programme"));
        for (const QString& program : std::as_const(programs))
            TestSupport::recordingScript(tools, program, tools + u'/' + program + QStringLiteral(".gefragt"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", Paths::encode(tools));
        const auto restored = qScopeGuard([path] { qputenv("PATH", path); });
        TestSupport::MailDesktop desktop;
        desktop.setUpProgram(TestSupport::MailDesktop::Way::named);
        BrowserModel model(m_root);
        SendToMenu menu(model, {url(QStringLiteral("a.txt"))});
        QStringList services;
        // The menu also has its fixed entries, so only the two service names are picked out. Their
        // order is kept and compared: e-mail before Bluetooth.
        for (const QString& text : texts(menu)) {
            if (text == u"E-Mail-Empfänger" || text == u"Bluetooth-Gerät")
                services.append(text);
        }
        QCOMPARE(services, offered);
        // An entry offered hands the file to its program (the script finds its tools).
        if (programs.contains(QStringLiteral("bluetooth-sendto"))) {
            qputenv("PATH", Paths::encode(tools) + ':' + path);
            action(menu, QStringLiteral("Bluetooth-Gerät"))->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(readText(tools + QStringLiteral("/bluetooth-sendto.gefragt")),
                                      url(QStringLiteral("a.txt")) + u'\n', TestSupport::kPatience);
        }
    }

    // "E-Mail-Empfänger" is offered, in "Teilen" and in "Senden an", only where a
    // program takes "mailto:" links as the desktop's xdg-email finds it, and then
    // reaches that program through xdg-email.
    void emailIsOfferedWhereAMailProgramIsSetUp_data()
    {
        QTest::addColumn<int>("way"); // -1: no mail program
        QTest::newRow("Eintrag nennt mailto") << int(TestSupport::MailDesktop::Way::named);
        QTest::newRow("in mimeapps.list gewählt") << int(TestSupport::MailDesktop::Way::chosen);
        QTest::newRow("MAILER") << int(TestSupport::MailDesktop::Way::mailer);
        QTest::newRow("kein E-Mail-Programm") << -1;
    }
    void emailIsOfferedWhereAMailProgramIsSetUp()
    {
        QFETCH(int, way);
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            QSKIP("xdg-email (xdg-utils) is not installed");
        SendTo::shared().setTargets({});
        TestSupport::MailDesktop desktop;
        // setUpProgram() returns the path of the file in which the mail program leaves the link it
        // was given. For -1 nothing is set up and there is no such file.
        const QString marker = way < 0 ? QString() : desktop.setUpProgram(TestSupport::MailDesktop::Way(way));
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(QStringLiteral("a.txt"))});
        for (const QString& submenu : {QStringLiteral("Teilen"), QStringLiteral("Senden an")}) {
            // "Teilen" goes where it has nothing to offer.
            const QAction* entry = action(menu, submenu);
            // A missing submenu counts as an empty one. "Teilen" may be gone altogether while
            // "Senden an" stays with its other entries, and in both cases the e-mail entry must
            // not be offered.
            const QStringList entries = entry && entry->menu() ? texts(*entry->menu()) : QStringList();
            QCOMPARE(entries.contains(QStringLiteral("E-Mail-Empfänger")), way >= 0);
        }
        if (way < 0)
            return;
        action(*action(menu, QStringLiteral("Teilen"))->menu(), QStringLiteral("E-Mail-Empfänger"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), TestSupport::kPatience);
        const QString link = readText(marker).trimmed();
        QVERIFY2(link.startsWith(QStringLiteral("mailto:?attach=")), qPrintable(link));
        // "mailto:?attach=" has 15 characters, so mid(15) leaves the attachment's path. It is
        // percent-encoded in the link and compared after decoding.
        QCOMPARE(QUrl::fromPercentEncoding(link.mid(15).toUtf8()), url(QStringLiteral("a.txt")));
        QVERIFY(!model.errorMessage());
    }

    // An e-mail that does not open says why in one line: here the mail program went
    // after the menu was made, and xdg-email finds none.
    void anEmailThatDoesNotOpenSaysWhy_data()
    {
        QTest::addColumn<QString>("submenu");
        QTest::newRow("Teilen") << QStringLiteral("Teilen");
        QTest::newRow("Senden an") << QStringLiteral("Senden an");
    }
    void anEmailThatDoesNotOpenSaysWhy()
    {
        QFETCH(QString, submenu);
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            QSKIP("xdg-email (xdg-utils) is not installed");
        TestSupport::MailDesktop desktop;
        const QString marker = desktop.setUpProgram(TestSupport::MailDesktop::Way::named);
        BrowserModel model(m_root);
        ItemContextMenu menu(model, {url(QStringLiteral("a.txt"))});
        // The entry is taken while the mail program is still there, because the menu decides at
        // construction whether to offer it. Removing the program afterwards leads to the failure
        // at the moment of the click.
        QAction* email = action(*action(menu, submenu)->menu(), QStringLiteral("E-Mail-Empfänger"));
        QVERIFY(email);
        desktop.removeProgram();
        email->trigger();
        // The reason is known only once xdg-email has run, so the test waits for the message. The
        // marker is checked after that, when a started mail program would have had its chance to
        // write it.
        QTRY_COMPARE_WITH_TIMEOUT(model.errorMessage(),
                                  std::optional<QString>(QStringLiteral(
                                      "Keine neue E-Mail geöffnet: Es ist kein E-Mail-Programm eingerichtet.")),
                                  TestSupport::kPatience);
        QVERIFY(!QFile::exists(marker));
    }

    void aliasAndNewTextDocumentEntries()
    {
        BrowserModel model(m_root);
        ItemContextMenu items(model, {url(QStringLiteral("b.txt"))});
        action(items, QStringLiteral("Verknüpfung erstellen"))->trigger();
        // The alias is a symbolic link named after the file with " – Verknüpfung" added, and it
        // points to the file's absolute path.
        QCOMPARE(QFileInfo(url(QStringLiteral("b.txt – Verknüpfung"))).symLinkTarget(), url(QStringLiteral("b.txt")));
        ItemContextMenu background(model, {});
        action(*action(background, QStringLiteral("Neu"))->menu(), QStringLiteral("Textdokument"))->trigger();
        QVERIFY(TestSupport::exists(url(QStringLiteral("Neues Textdokument.txt"))));
        // The new document is also made the rename target, so that its name can be typed straight
        // away.
        QVERIFY(model.renameTarget());
    }

    void editorShowsTheEmptyState()
    {
        SendTo::shared().setTargets({});
        bool closed = false;
        SendToEditor editor([&closed] { closed = true; });
        editor.show();
        auto* list = editor.findChild<QListWidget*>();
        QVERIFY(list);
        QVERIFY(!list->isVisible());
        bool emptyShown = false;
        // The hint is found by its text. If no label carries it, emptyShown stays false and the
        // check below fails, just as it does for a label that exists but is hidden.
        for (QLabel* label : editor.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Noch keine Ziele. Füge z. B. einen Ordner „Instagram“ hinzu."))
                emptyShown = label->isVisible();
        }
        QVERIFY(emptyShown);
        // The target is added to the shared list behind the editor's back. The open editor has to
        // follow at once, as the list is checked without running the event loop.
        SendTo::shared().add(QStringLiteral("/srv/Ziel"));
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 1);
        TestSupport::buttonNamed(&editor, QStringLiteral("Fertig"))->click();
        QVERIFY(closed);
    }

    void editorRowsSaveInPlace()
    {
        SendTo::shared().setTargets({});
        SendTo::shared().add(KnownFolders::home() + QStringLiteral("/Bilder/Instagram"));
        SendTo::shared().add(QStringLiteral("/srv/Drucken"));
        SendTo::shared().add(QStringLiteral("/srv/Archiv"));
        SendToEditor editor({});
        editor.show();
        // A field can only get the keyboard focus in a window that is really on the screen, so the
        // test waits for that before it types.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* list = editor.findChild<QListWidget*>();
        QWidget* firstRow = list->itemWidget(list->item(0));
        auto* name = firstRow->findChild<QLineEdit*>();
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Insta"));
        // Each keystroke saved, the same field still focused.
        QCOMPARE(SendTo::shared().targets().first().name, QStringLiteral("Insta"));
        QVERIFY(name->hasFocus());
        // The row must be the same widget as before. If saving a keystroke rebuilt the rows, the
        // field would be replaced while the user types and the next keys would be lost.
        QCOMPARE(list->itemWidget(list->item(0)), firstRow);
        // Reads the stored form back and decodes it, so the name is checked in the saved settings
        // and not only in the list in memory.
        QCOMPARE(SendTo::decode(*Defaults::shared().data(SendTo::key.toString()))->first().name, QStringLiteral("Insta"));
        // The home folder shows as "~", the full path as help text.
        auto* path = firstRow->findChild<ElidedLabel*>();
        QVERIFY(path);
        QCOMPARE(path->text(), QStringLiteral("~/Bilder/Instagram"));
        QCOMPARE(path->toolTip(), KnownFolders::home() + QStringLiteral("/Bilder/Instagram"));
        // Copy or move.
        auto* move = firstRow->findChild<QComboBox*>();
        // QComboBox emits activated only when the user chooses, not when code sets the index. The
        // signal is therefore sent by hand after the index is set.
        move->setCurrentIndex(1);
        Q_EMIT move->activated(1);
        QVERIFY(SendTo::shared().targets().first().move);
        BrowserModel model(m_root);
        // The targets are listed even for a menu without items, so an empty set is enough to read
        // the first entry.
        QCOMPARE(texts(SendToMenu(model, {})).first(), QStringLiteral("Insta  (verschieben)"));

        // Dragging the last row to the top reorders the stored list.
        QVERIFY(list->model()->moveRows({}, 2, 1, {}, 0));
        // The rows were Insta, Drucken and Archiv; moving row 2 before row 0 makes Archiv the
        // first. The stored list changes at once, while the editor's rows may follow later, so the
        // next check waits.
        QCOMPARE(SendTo::shared().targets().first().name, QStringLiteral("Archiv"));
        // Each row carries its target's id under Qt::UserRole, which ties it to the target even
        // when names change or repeat.
        QTRY_COMPARE(list->item(0)->data(Qt::UserRole).toUuid(), SendTo::shared().targets().first().id);
        // A list item and the widget shown in it are separate things in QListWidget, so it is
        // checked that the row still has its fields after the move.
        QVERIFY(list->itemWidget(list->item(0)));
        QCOMPARE(texts(SendToMenu(model, {})).first(), QStringLiteral("Archiv"));
    }

};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// code is included below, after the full definition of the class.
ORVALIS_TEST_MAIN(tst_ItemContextMenu)
#include "tst_ItemContextMenu.moc"
