/*
 * Drives the folder and image chooser the way a user would and checks what its future delivers.
 * Most tests open a chooser, fetch its view through lastPicker(), act on the view's model or
 * widgets, and then look at the future, the remembered folder and the list of open windows. They
 * share one folder tree built before the first test, plus process-wide state such as the stored
 * defaults, the pinned entries and the folder-chooser handler. That shared state is why cleanup()
 * runs after every test and why several tests restore what they replaced.
 */
#include "app/Dialogs.h"
#include "app/OrvalisPanel.h"
#include "app/PickerView.h"
#include "app/pane/AddressBar.h"
#include "app/pane/FileArea.h"
#include "app/pane/IconsView.h"
#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/FolderViews.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "places/MountedVolumes.h"
#include "places/SidebarView.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/ShareMountTable.h"
#include "support/WidgetTestMain.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace {

using Future = QFuture<std::optional<QString>>;

// The tests seed and read the remembered folder directly under this key, so it has to match the
// key the chooser itself uses; otherwise the start-folder and remembered-folder checks would look
// at an unrelated entry.
const QString kLastFolderKey = QStringLiteral("pickerLastFolder");
// Marks a table cell that stands for the chooser's own folder rather than an entry.
const QString kShownFolder = QStringLiteral(".");

std::optional<QString> remembered()
{
    return Defaults::shared().string(kLastFolderKey);
}

// No value removes the key instead of storing an empty string, so the next chooser starts as if
// nothing had ever been remembered.
void remember(const std::optional<QString>& folder)
{
    if (folder)
        Defaults::shared().setValue(kLastFolderKey, *folder);
    else
        Defaults::shared().remove(kLastFolderKey);
}

// The view of the chooser opened last.
PickerView* lastPicker()
{
    // Relies on openWindows() listing windows in the order they were opened, which
    // twoChoosersEachReturnTheirOwnResult() checks. Gives null when no chooser is open, so fetch
    // the view right after opening and keep the pointer if a second chooser follows.
    const QList<QWidget*> windows = OrvalisPanel::openWindows();
    return windows.isEmpty() ? nullptr : windows.last()->findChild<PickerView*>();
}

QStringList displayedNames(const BrowserModel& model)
{
    QStringList names;
    for (const FileItem& item : model.displayedItems())
        names.append(item.name);
    // Sorting takes the display order out of the comparison. Expected lists therefore have to be
    // written in plain string order, for example Archiv, Bild.png, Foto.JPG, Urlaub.
    names.sort();
    return names;
}

// Waits until the future has its result and the window is gone, and checks that
// exactly one result came.
bool waitForEnd(const Future& future, const QPointer<QWidget>& window)
{
    // The QPointer turns null only when the window is destroyed, not when it is merely hidden.
    // qWaitFor keeps the event loop running, so a deletion that was put off until later can still
    // happen while waiting.
    if (!QTest::qWaitFor([&] { return future.isFinished() && window.isNull(); }, TestSupport::kPatience))
        return false;
    // A cancelled chooser also counts as one result: the future then holds an empty optional. A
    // count of zero would mean it ended without answering, and two would mean a later close
    // answered again.
    return future.resultCount() == 1 && !OrvalisPanel::openWindows().contains(window.data());
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, once per row. The members above the slots are helpers that turn the short names in the
// tables into full paths below m_root. Tests that create or move files make folders of their own,
// because the tree in m_root is built only once and its exact contents are compared.
class tst_OrvalisPanel : public QObject {
    Q_OBJECT

    QString m_root;

    // A name may contain a subfolder, so "Urlaub/Strand.jpg" becomes a path two levels below the
    // root, while "." gives the root itself.
    QString path(const QString& name) const
    {
        return name == kShownFolder ? m_root : Paths::appending(m_root, name);
    }

    // The empty cell has to be caught before path() sees it, since "no path" and "the root" are
    // different expectations: "" gives no value, "." gives m_root.
    std::optional<QString> pathOrNone(const QString& name) const
    {
        return name.isEmpty() ? std::nullopt : std::optional<QString>(path(name));
    }

    // The window exists as soon as this returns, without running the event loop, so callers can go
    // straight on to lastPicker().
    Future open(OrvalisPanel::Mode mode, const std::optional<QString>& start)
    {
        return mode == OrvalisPanel::Mode::folder ? OrvalisPanel::chooseFolder(QStringLiteral("Ordner wählen"),
                                                                               QStringLiteral("Diesen Ordner wählen"), start)
                                                  : OrvalisPanel::chooseImage(QStringLiteral("Bild wählen"),
                                                                              QStringLiteral("Auswählen"), start);
    }

    // Names are relative to m_root, not to the folder the chooser shows. To select
    // "Urlaub/Strand.jpg" the chooser should already be showing Urlaub, or the selected path is
    // not among its items.
    void select(BrowserModel& model, const QStringList& names)
    {
        QSet<QString> urls;
        for (const QString& name : names)
            urls.insert(path(name));
        model.setSelection(urls);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_root = TestSupport::makeFolder(QStringLiteral("auswahl"));
        // A trailing slash makes an empty folder. Foto.JPG checks that the image filter ignores
        // the case of the extension, while Notiz.txt and ohne_endung are there to be left out of
        // both modes' listings.
        TestSupport::makeTree(m_root, {QStringLiteral("Archiv/"), QStringLiteral("Urlaub/Strand.jpg"),
                                       QStringLiteral("Bild.png"), QStringLiteral("Foto.JPG"),
                                       QStringLiteral("Notiz.txt"), QStringLiteral("ohne_endung")});
    }

    void cleanup()
    {
        // A failed test may leave its chooser open; the next test starts without one.
        for (QWidget* window : OrvalisPanel::openWindows())
            window->close();
        // Waits because a closed window may leave the list only once the event loop has run.
        QTRY_VERIFY(OrvalisPanel::openWindows().isEmpty());
        // Several tests finish with a choice and so store a folder. Without this, a later chooser
        // opened without a start would begin there instead of in the home folder.
        remember(std::nullopt);
    }

    void windowIsAFloatingChooserOfItsOwn()
    {
        const Future future = OrvalisPanel::chooseImage(QStringLiteral("Logo wählen"), QStringLiteral("Übernehmen"), m_root);
        QCOMPARE(OrvalisPanel::openWindows().size(), 1);
        QWidget* window = OrvalisPanel::openWindows().first();
        QCOMPARE(window->windowTitle(), QStringLiteral("Logo wählen"));
        QCOMPARE(window->size(), QSize(940, 620));
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowType(), Qt::Tool);
        // Non-modal matters beyond looks: two choosers can be open and used at the same time, as a
        // later test does.
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(lastPicker()->chooseButton()->text(), QStringLiteral("Übernehmen"));
        // Showing the window must not answer the request. The chooser is deliberately still open
        // here, and cleanup() closes it.
        QVERIFY(!future.isFinished());
    }

    void endsWithExactlyOneResult_data()
    {
        QTest::addColumn<OrvalisPanel::Mode>("mode");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected"); // empty: cancelled
        QTest::addColumn<QString>("rememberedAfter"); // empty: what was remembered before

        const auto folder = OrvalisPanel::Mode::folder;
        const auto image = OrvalisPanel::Mode::image;
        // In folder mode the folder that was chosen is also the one remembered. In image mode it
        // is the folder holding the image: choosing Urlaub/Strand.jpg remembers Urlaub.
        QTest::newRow("Auswahlknopf mit ausgewähltem Ordner")
            << folder << QStringList{QStringLiteral("Archiv")} << "button" << "Archiv" << "Archiv";
        // With nothing selected, Return chooses the folder being shown, here the root, so both the
        // result and the remembered folder are ".".
        QTest::newRow("Eingabetaste ohne Auswahl") << folder << QStringList() << "return" << "." << ".";
        QTest::newRow("Escape im Ordnermodus") << folder << QStringList{QStringLiteral("Archiv")} << "escape"
                                               << "" << "";
        // A selection is present on purpose: cancelling has to drop it and not return it.
        QTest::newRow("Abbrechen im Bildmodus") << image << QStringList{QStringLiteral("Bild.png")} << "cancel"
                                                << "" << "";
        QTest::newRow("Fenster schließen") << folder << QStringList() << "close" << "" << "";
        QTest::newRow("Auswahlknopf mit ausgewähltem Bild")
            << image << QStringList{QStringLiteral("Urlaub/Strand.jpg")} << "button" << "Urlaub/Strand.jpg"
            << "Urlaub";
        QTest::newRow("Eingabetaste mit ausgewähltem Bild")
            << image << QStringList{QStringLiteral("Foto.JPG")} << "return" << "Foto.JPG" << ".";
        QTest::newRow("Doppelklick auf ein Bild") << image << QStringList() << "double-click" << "Bild.png" << ".";
        QTest::newRow("Escape im Bildmodus") << image << QStringList() << "escape" << "" << "";
    }

    void endsWithExactlyOneResult()
    {
        QFETCH(OrvalisPanel::Mode, mode);
        QFETCH(QStringList, selection);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        QFETCH(QString, rememberedAfter);

        // Seeding a known folder lets the cancelled rows prove that cancelling leaves the
        // remembered value alone.
        const QString before = path(QStringLiteral("Archiv"));
        remember(before);
        // The chooser has to open where the selected item is listed: for "Urlaub/Strand.jpg" that
        // is m_root/Urlaub, and for an empty selection the root.
        const QString start = selection.isEmpty() ? m_root : Paths::parent(path(selection.first()));
        const Future future = open(mode, start);
        PickerView* picker = lastPicker();
        QVERIFY(picker);
        // Held weakly because the window may be destroyed at any point after the chooser ends, and
        // the code below still asks about it.
        const QPointer<QWidget> window = picker->window();
        QCOMPARE(picker->model().current(), start); // a given start wins over the remembered folder
        select(picker->model(), selection);

        if (how == u"button") {
            picker->chooseButton()->click();
        } else if (how == u"cancel") {
            picker->cancelButton()->click();
        } else if (how == u"return" || how == u"escape") {
            // The key goes to the file view rather than to a button, so this covers Return and
            // Escape while the user is working in the list.
            QWidget* view = picker->fileArea()->currentView();
            QTest::keyClick(view, how == u"return" ? Qt::Key_Return : Qt::Key_Escape);
        } else if (how == u"close") {
            window->close();
        } else if (how == u"double-click") {
            IconsView* icons = picker->fileArea()->iconsView();
            QCOMPARE(picker->fileArea()->currentView(), icons);
            const QList<FileItem> items = picker->model().displayedItems();
            // The position in displayedItems() doubles as the tile index for tileRect(), so the
            // item is looked up in that list and not by its name on screen.
            const auto found = std::find_if(items.cbegin(), items.cend(),
                                            [&](const FileItem& item) { return item.url() == path(expected); });
            QVERIFY(found != items.cend());
            const int index = int(found - items.cbegin());
            const QPoint point = icons->tileRect(index).center();
            // A real double-click reaches a widget as a normal click followed by a double-click
            // event, so both are sent. They go to the viewport, which receives the mouse events of
            // a scrolling view.
            QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, point);
        }

        // However it ended, a later close request delivers nothing more.
        QVERIFY(future.isFinished());
        // The window may already be gone, depending on how the chooser ended; the QPointer is null
        // in that case.
        if (window)
            window->close();
        QVERIFY(waitForEnd(future, window));
        // For a cancelled row the expected cell is empty, so this compares against an empty
        // optional inside a finished future, not against a missing result.
        QCOMPARE(future.result(), pathOrNone(expected));
        // An empty cell means the seeded folder survived: after Escape this is still Archiv. After
        // choosing Foto.JPG the cell is "." and the root has replaced it.
        QCOMPARE(remembered(), rememberedAfter.isEmpty() ? before : path(rememberedAfter));
    }

    void startFolder_data()
    {
        QTest::addColumn<QString>("remembered"); // empty: nothing remembered
        QTest::addColumn<QString>("start"); // empty: no start given
        QTest::addColumn<QString>("expected"); // empty: the home folder

        QTest::newRow("nichts gemerkt") << "" << "" << "";
        QTest::newRow("gemerkter Ordner") << "Urlaub" << "" << "Urlaub";
        // "Weg" is never created, so this stands for a remembered folder that has since
        // disappeared.
        QTest::newRow("gemerkter Ordner gelöscht") << "Weg" << "" << "";
        QTest::newRow("gemerkter Pfad ist eine Datei") << "Notiz.txt" << "" << "";
        QTest::newRow("Start schlägt gemerkten Ordner") << "Urlaub" << "Archiv" << "Archiv";
        // An unusable start does not fall back to the remembered folder. Urlaub is remembered and
        // exists, yet the chooser opens in the home folder; the next row expects the same for a
        // missing start.
        QTest::newRow("Start ist eine Datei") << "Urlaub" << "Bild.png" << "";
        QTest::newRow("Start fehlt") << "Urlaub" << "Weg" << "";
    }

    void startFolder()
    {
        // QFETCH declares a local variable with this name, which hides the remembered() helper for
        // the rest of this test.
        QFETCH(QString, remembered);
        QFETCH(QString, start);
        QFETCH(QString, expected);

        // An empty cell removes the stored folder. Any other name is turned into a full path
        // first, whether or not something exists there.
        remember(remembered.isEmpty() ? std::nullopt : std::optional<QString>(path(remembered)));
        const Future future = OrvalisPanel::chooseFolder(QStringLiteral("Ordner wählen"),
                                                         QStringLiteral("Diesen Ordner wählen"), pathOrNone(start));
        PickerView* picker = lastPicker();
        QCOMPARE(picker->model().current(), expected.isEmpty() ? KnownFolders::home() : path(expected));
        picker->cancelButton()->click();
        QVERIFY(future.isFinished());
    }

    void setsUpThePaneForTheMode_data()
    {
        QTest::addColumn<OrvalisPanel::Mode>("mode");
        QTest::addColumn<ViewMode>("viewMode");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("newFolder");

        // The names are in sorted order because displayedNames() sorts before the comparison.
        QTest::newRow("Bilder: Symbole, Ordner und Bilder")
            << OrvalisPanel::Mode::image << ViewMode::icons
            << QStringList{QStringLiteral("Archiv"), QStringLiteral("Bild.png"), QStringLiteral("Foto.JPG"),
                           QStringLiteral("Urlaub")}
            << false;
        QTest::newRow("Ordner: Liste, nur Ordner") << OrvalisPanel::Mode::folder << ViewMode::details
                                                   << QStringList{QStringLiteral("Archiv"), QStringLiteral("Urlaub")}
                                                   << true;
    }

    void setsUpThePaneForTheMode()
    {
        QFETCH(OrvalisPanel::Mode, mode);
        QFETCH(ViewMode, viewMode);
        QFETCH(QStringList, listed);
        QFETCH(bool, newFolder);

        // The other mode's view was last chosen for the folder: the chooser's own wins
        // and is kept as the folder's setting.
        FolderViews::save(Defaults::shared(), m_root, viewMode == ViewMode::icons ? ViewMode::details : ViewMode::icons,
                          FolderViews::kDefaultIconSize);
        const Future future = open(mode, m_root);
        PickerView* picker = lastPicker();
        QCOMPARE(picker->model().viewMode(), viewMode);
        // Reads the stored setting back as well, since the model could show the right view without
        // having saved it for this folder.
        QCOMPARE(FolderViews::parse(FolderViews::stored(Defaults::shared()).value(m_root).toString()).mode, viewMode);
        QCOMPARE(displayedNames(picker->model()), listed);
        // Image mode has no button for new folders at all: the accessor gives null there, not a
        // disabled button.
        QCOMPARE(picker->newFolderButton() != nullptr, newFolder);
        QCOMPARE(picker->iconsButton()->isChecked(), viewMode == ViewMode::icons);
        QCOMPARE(picker->detailsButton()->isChecked(), viewMode == ViewMode::details);

        // The switch goes through the model and is recorded like any change.
        QToolButton* other = viewMode == ViewMode::icons ? picker->detailsButton() : picker->iconsButton();
        // After the click the view is the one seeded at the start, so the stored setting has
        // changed twice: to the chooser's own view on opening, and back again here.
        other->click();
        const ViewMode switched = viewMode == ViewMode::icons ? ViewMode::details : ViewMode::icons;
        QCOMPARE(picker->model().viewMode(), switched);
        QCOMPARE(FolderViews::parse(FolderViews::stored(Defaults::shared()).value(m_root).toString()).mode, switched);
        picker->cancelButton()->click();
        QVERIFY(future.isFinished());
    }

    void chosenFollowsTheSelection_data()
    {
        QTest::addColumn<OrvalisPanel::Mode>("mode");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("expected"); // empty: nothing to choose

        const auto folder = OrvalisPanel::Mode::folder;
        const auto image = OrvalisPanel::Mode::image;
        QTest::newRow("Ordner: nichts ausgewählt") << folder << QStringList() << ".";
        QTest::newRow("Ordner: ein Ordner") << folder << QStringList{QStringLiteral("Urlaub")} << "Urlaub";
        // Only a single selected folder counts as the choice. With two, the chooser falls back to
        // the folder it is showing, just as with none.
        QTest::newRow("Ordner: zwei Ordner") << folder << QStringList{QStringLiteral("Urlaub"), QStringLiteral("Archiv")}
                                             << ".";
        QTest::newRow("Bild: nichts ausgewählt") << image << QStringList() << "";
        // Image mode has no such fallback: a folder, several images or no selection leave nothing
        // to choose.
        QTest::newRow("Bild: ein Ordner") << image << QStringList{QStringLiteral("Urlaub")} << "";
        QTest::newRow("Bild: zwei Bilder") << image << QStringList{QStringLiteral("Bild.png"), QStringLiteral("Foto.JPG")}
                                           << "";
        QTest::newRow("Bild: ein Bild") << image << QStringList{QStringLiteral("Bild.png")} << "Bild.png";
    }

    void chosenFollowsTheSelection()
    {
        QFETCH(OrvalisPanel::Mode, mode);
        QFETCH(QStringList, selection);
        QFETCH(QString, expected);

        const Future future = open(mode, m_root);
        PickerView* picker = lastPicker();
        select(picker->model(), selection);
        QCOMPARE(picker->chosen(), pathOrNone(expected));
        // In folder mode the button stays enabled in every row, because the shown folder can
        // always be chosen.
        QCOMPARE(picker->chooseButton()->isEnabled(), !expected.isEmpty());
        // The hint names what would be chosen, so for "." it is the title of the root folder. Only
        // when there is nothing to choose does it explain how to pick an image.
        QCOMPARE(picker->hint(), expected.isEmpty() ? QStringLiteral("Bild anklicken – Doppelklick wählt direkt")
                                                    : KnownFolders::title(path(expected)));

        // A disabled choose button ignores Return as well.
        QTest::keyClick(picker->fileArea()->currentView(), Qt::Key_Return);
        // Return has already ended the chooser in rows with a choice. The others must still be
        // open and are cancelled below, so each row ends with a finished future.
        QCOMPARE(future.isFinished(), !expected.isEmpty());
        if (!future.isFinished())
            picker->cancelButton()->click();
        QVERIFY(future.isFinished());
    }

    void returnInThePathFieldNavigatesOnly()
    {
        const Future future = OrvalisPanel::chooseFolder(QStringLiteral("Ordner wählen"),
                                                         QStringLiteral("Diesen Ordner wählen"), m_root);
        PickerView* picker = lastPicker();
        // The path field has to be in editing mode before it can take the typed path.
        picker->addressBar()->beginEditing();
        QLineEdit* field = picker->addressBar()->pathField();
        field->setText(path(QStringLiteral("Urlaub")));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(picker->model().current(), path(QStringLiteral("Urlaub")));
        // Return means "choose" in the file view but "go there" in the path field, so the key must
        // not travel on to the chooser and end it.
        QVERIFY(!future.isFinished());
        // Nothing is selected after the navigation, so the button returns the folder just reached.
        picker->chooseButton()->click();
        QCOMPARE(future.result(), path(QStringLiteral("Urlaub")));
    }

    void newFolderBecomesTheChoice()
    {
        // Uses a separate folder because the new subfolder would otherwise show up in the listings
        // other tests compare. As it starts empty, the first offered name "Neuer Ordner" is free.
        const QString folder = TestSupport::makeFolder(QStringLiteral("neu"));
        const Future future = OrvalisPanel::chooseFolder(QStringLiteral("Ordner wählen"),
                                                         QStringLiteral("Diesen Ordner wählen"), folder);
        PickerView* picker = lastPicker();
        picker->newFolderButton()->click();
        const QString created = Paths::appending(folder, QStringLiteral("Neuer Ordner"));
        // Waits because the folder need not be there when the click returns. That chosen() gives
        // its path shows the new folder was selected; otherwise it would be the parent.
        QTRY_COMPARE(picker->chosen(), created);
        // Its rename prompt appears over the chooser window.
        auto* dialogs = picker->findChild<Dialogs*>();
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::rename);
        QCOMPARE(dialogs->dialog()->parentWidget()->window(), picker->window());
        // Its name kept as offered ("Abbrechen" would take the empty folder back).
        dialogs->dialog()->accept();
        // The prompt has to be gone before the choose button is clicked. Accepting keeps the
        // offered name, so the path in "created" stays valid.
        QTRY_COMPARE(dialogs->shown(), Dialogs::Presentation::none);
        picker->chooseButton()->click();
        QCOMPARE(future.result(), created);
    }

    void twoChoosersEachReturnTheirOwnResult()
    {
        const Future folders = open(OrvalisPanel::Mode::folder, m_root);
        PickerView* first = lastPicker();
        const Future images = open(OrvalisPanel::Mode::image, path(QStringLiteral("Urlaub")));
        PickerView* second = lastPicker();
        // Also pins down the opening order that lastPicker() depends on.
        QCOMPARE(OrvalisPanel::openWindows(), (QList<QWidget*>{first->window(), second->window()}));
        QVERIFY(first->window()->isVisible() && second->window()->isVisible());

        select(second->model(), {QStringLiteral("Urlaub/Strand.jpg")});
        second->chooseButton()->click();
        QCOMPARE(images.result(), path(QStringLiteral("Urlaub/Strand.jpg")));
        QVERIFY(!folders.isFinished());
        // The finished chooser leaves the list immediately, without waiting, and the other one
        // stays open with its future unanswered.
        QCOMPARE(OrvalisPanel::openWindows(), QList<QWidget*>{first->window()});

        select(first->model(), {QStringLiteral("Archiv")});
        first->chooseButton()->click();
        QCOMPARE(folders.result(), path(QStringLiteral("Archiv")));
        // The last one to finish with a choice sets the remembered folder.
        QCOMPARE(remembered(), path(QStringLiteral("Archiv")));
    }

    void placesListQuickAccessThisComputerAndVolumes()
    {
        // The volumes of a mount table of the test's own, not of the machine around it.
        TestSupport::mountTableWith(QStringLiteral("40 28 8:17 / /mnt/Sicherung rw - ext4 /dev/sdb1 rw"));
        // A failed check returns from the test early; the guard puts the normal mount table back
        // in that case too.
        const auto machineTable = qScopeGuard([] { Volumes::setMountTableFile({}); });
        QList<QuickEntry> pins = Pins::defaultEntries();
        QuickEntry beach;
        beach.name = QStringLiteral("Strand");
        beach.path = path(QStringLiteral("Urlaub"));
        beach.symbol = QStringLiteral("emoji:🏖️");
        pins.append(beach);
        // The pins have to be set before the chooser opens, since the first comparison expects
        // them in its list.
        Pins::shared().setEntries(pins);

        const Future future = open(OrvalisPanel::Mode::folder, std::nullopt);
        PickerView* picker = lastPicker();

        // The order is part of the check: pinned entries first, then the fixed places of this
        // computer, then the volumes.
        QList<PickerView::Place> expected;
        for (const QuickEntry& entry : std::as_const(pins))
            if (entry.url()) // the Photos-library entry has no folder
                expected.append({entry.name, entry.symbol, *entry.url()});
        // Makes sure at least one entry without a folder was really skipped; otherwise leaving
        // such entries out would go untested.
        QVERIFY(expected.size() < pins.size());
        expected.append({SidebarView::startupVolumeTitle(), QStringLiteral("internaldrive"), QStringLiteral("/")});
        expected.append({MountedVolumes::loginName(), QStringLiteral("house"), KnownFolders::home()});
        expected.append({QStringLiteral("Dokumente"), QStringLiteral("doc"), KnownFolders::documents()});
        // iCloud Drive is listed while its folder exists, and this home has none.
        QVERIFY(!QFileInfo::exists(KnownFolders::iCloud()));
        // "/" never counts as a volume of its own.
        QStringList volumes = MountedVolumes::list();
        volumes.removeAll(QStringLiteral("/"));
        for (const QString& volume : std::as_const(volumes))
            expected.append({Paths::fileName(volume), {}, volume});

        QStringList sections{QStringLiteral("Schnellzugriff"), QStringLiteral("Dieser Computer")};
        // The heading for drives appears only when there is something to list under it.
        if (!volumes.isEmpty())
            sections.append(QStringLiteral("Laufwerke"));
        QCOMPARE(picker->sections(), sections);

        auto shown = [picker] {
            QList<PickerView::Place> places = picker->places();
            for (PickerView::Place& place : places) {
                // Only the two volume symbols are blanked, so a wrong symbol on any other row
                // still makes the comparison fail.
                if (place.symbol == u"externaldrive" || place.symbol == u"server.rack")
                    place.symbol.clear();
            }
            return places;
        };
        auto highlighted = [&](const QString& folder) {
            QList<PickerView::Place> places = expected;
            for (PickerView::Place& place : places)
                place.highlighted = Paths::standardized(place.folder) == Paths::standardized(folder);
            return places;
        };
        // No start was given and cleanup() has removed any remembered folder, so the chooser
        // begins in the home folder.
        QCOMPARE(shown(), highlighted(KnownFolders::home()));

        // Whatever way the pane gets to a place's folder, that row is the highlighted one.
        QVERIFY(picker->clickPlace(SidebarView::startupVolumeTitle()));
        QCOMPARE(picker->model().current(), QStringLiteral("/"));
        QCOMPARE(shown(), highlighted(QStringLiteral("/")));
        picker->model().navigate(path(QStringLiteral("Urlaub")));
        QCOMPARE(shown(), highlighted(path(QStringLiteral("Urlaub"))));
        // Checks the pinned row by hand as well, with name, symbol, folder and highlight,
        // independently of the list built above.
        QVERIFY(picker->places().contains(PickerView::Place{QStringLiteral("Strand"), QStringLiteral("emoji:🏖️"),
                                                            path(QStringLiteral("Urlaub")), true}));

        // A change of the quick-access list shows at once.
        pins.removeLast();
        Pins::shared().setEntries(pins);
        expected.removeIf([](const PickerView::Place& place) { return place.title == u"Strand"; });
        // The pane still shows Urlaub although its row is gone. There is no waiting here, so the
        // list must have been updated by the time setEntries() returned.
        QCOMPARE(shown(), highlighted(path(QStringLiteral("Urlaub"))));
        picker->cancelButton()->click();
        QVERIFY(future.isFinished());
        // The pinned list is shared by the whole process, so the default entries are put back for
        // later tests.
        Pins::shared().reset();
    }

    void chooseFolderAndTransferUsesTheChooser_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");

        QTest::newRow("kopieren") << false << "1 Element kopieren nach …" << "Hierhin kopieren";
        QTest::newRow("verschieben") << true << "1 Element verschieben nach …" << "Hierhin verschieben";
    }

    void chooseFolderAndTransferUsesTheChooser()
    {
        QFETCH(bool, move);
        QFETCH(QString, title);
        QFETCH(QString, prompt);

        // The file pane does not open the chooser directly; it asks through FolderChooser, whose
        // handler this call sets. Without it the transfer below would not bring up this window.
        OrvalisPanel::installAsFolderChooser();
        const QString source = TestSupport::makeFolder(QStringLiteral("quelle"));
        const QString target = TestSupport::makeFolder(QStringLiteral("ziel"));
        const QString file = TestSupport::writeFile(Paths::appending(source, QStringLiteral("Brief.txt")), "Hallo");
        BrowserModel pane(source);
        pane.chooseFolderAndTransfer({file}, move);

        PickerView* picker = lastPicker();
        QVERIFY(picker);
        QCOMPARE(picker->window()->windowTitle(), title);
        QCOMPARE(picker->chooseButton()->text(), prompt);
        // The chooser opens in the source folder, so the test has to navigate away before
        // choosing, or source and target would be the same.
        QCOMPARE(picker->model().current(), source);
        picker->model().navigate(target);
        picker->chooseButton()->click();

        const QString arrived = Paths::appending(target, QStringLiteral("Brief.txt"));
        // The file may appear in the target before the transfer is done, so the wait also requires
        // that the job has ended before the contents are read.
        QTRY_VERIFY(TestSupport::exists(arrived) && !pane.job());
        QCOMPARE(TestSupport::readFile(arrived), QByteArray("Hallo"));
        // A copy leaves the original in place, a move removes it.
        QCOMPARE(TestSupport::exists(file), !move);
        // The handler is global; clearing it keeps later users of FolderChooser from opening this
        // chooser.
        FolderChooser::setHandler({});
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
ORVALIS_TEST_MAIN(tst_OrvalisPanel)
#include "tst_OrvalisPanel.moc"
