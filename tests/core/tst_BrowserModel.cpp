/*
 * Checks BrowserModel, the state behind one pane, against folders made on disk: what it lists, how
 * it sorts and filters, its title and status line, its modes, selection, history and opening of
 * entries. A test typically lays out a tree, builds a model on it, calls its setters or navigates,
 * and compares names, texts and signal counts. Ordinary folders are read as soon as the call
 * returns, while the Trash and folder sizes arrive later, so tests that need those wait with QTRY
 * macros. The opener's handler, the Trash and FolderSizes::shared() are state outside the model:
 * the handler is replaced for the whole run and must be put back by whoever swaps it in between.
 */
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/FolderSizes.h"
#include "core/FreeSpace.h"
#include "core/KnownFolders.h"
#include "platform/ByteCount.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

// Keeps the order of the entries, so one comparison of the result checks both what is listed and
// how it is sorted.
QStringList names(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

// The free bytes depend on the disk the tests run on, so the end of the status line is built from
// the model's own figure. A comparison using this checks the wording and place of that part, not
// the number; without a figure the part is empty.
QString freeText(const BrowserModel& model)
{
    return model.freeSpace() ? QStringLiteral("   |   ") + ByteCount::format(*model.freeSpace()) + QStringLiteral(" frei")
                             : QString();
}

// The four mode flags as one text, e.g. "Fotos" or "Gerät:kamera-2" or "Dateien".
QString modeOf(const BrowserModel& model)
{
    // Collects the modes that are on instead of returning the first one found: two modes on at
    // once would give "Fotos+Agent" and fail the comparison, where an early return would hide the
    // second.
    QStringList on;
    if (model.showPhotos())
        on << QStringLiteral("Fotos");
    if (model.showNetwork())
        on << QStringLiteral("Netzwerk");
    if (model.showAgent())
        on << QStringLiteral("Agent");
    if (model.showDevice())
        on << QStringLiteral("Gerät:") + *model.showDevice();
    return on.isEmpty() ? QStringLiteral("Dateien") : on.join(u'+');
}

// Carries out one step of a table row, written "name=value". For the three switches "an" means on
// and any other value off. Any other name ends up at the device, whose value is its identifier, or
// "aus" for none: "gerät=kamera-1" sets "kamera-1". A mistyped mode name would therefore set a
// device without complaint.
void assignMode(BrowserModel& model, const QString& step)
{
    const QString name = step.section(u'=', 0, 0);
    const QString value = step.section(u'=', 1);
    if (name == u"fotos")
        model.setShowPhotos(value == u"an");
    else if (name == u"netzwerk")
        model.setShowNetwork(value == u"an");
    else if (name == u"agent")
        model.setShowAgent(value == u"an");
    else
        model.setShowDevice(value == u"aus" ? std::nullopt : std::optional<QString>(value));
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. Models are local to their
// test, so only the two members below carry over from one test to the next.
class tst_BrowserModel : public QObject {
    Q_OBJECT

private:
    // The last path handed to the opener. It outlives a test, so a test that reads it has to clear
    // it first.
    QString m_openedPath;
    // The handler found before the first test, kept so that cleanupTestCase() can put it back.
    Opener::Handler m_previousOpener;

private Q_SLOTS:
    // From here on opening a file only records its path, so no test starts a program on the
    // desktop.
    void initTestCase()
    {
        m_previousOpener = Opener::setHandler([this](const QString& path) { m_openedPath = path; });
    }

    // The handler captures this object, so it must not stay installed once the tests are over.
    void cleanupTestCase()
    {
        Opener::setHandler(m_previousOpener);
    }

    // Fixes the defaults of a new pane. The listing is there when the constructor returns, hence
    // no waiting: folders come first, then files by name, and ".versteckt" is left out, so
    // "b.txt", "a.txt", "Ordner/" shows as Ordner, a.txt, b.txt.
    void newPaneListsItsStartFolder()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"b.txt", "a.txt", "Ordner/", ".versteckt"});
        BrowserModel model(root);
        QCOMPARE(model.current(), root);
        QCOMPARE(model.viewMode(), ViewMode::details);
        QCOMPARE(model.iconSize(), 72.0);
        QCOMPARE(names(model.displayedItems()), (QStringList{"Ordner", "a.txt", "b.txt"}));
        QCOMPARE(model.title(), QDir(root).dirName());
        QVERIFY(!model.canGoBack());
        QVERIFY(!model.canGoForward());
        QVERIFY(!model.loading());
        QVERIFY(!model.errorMessage());
        QVERIFY(model.freeSpace());
        // The default order is a list of exactly one default comparator, not an empty list.
        QCOMPARE(model.sortOrder(), SortOrder{SortComparator{}});
        QVERIFY(!model.partner());
    }

    // Panes on one volume show one figure of free bytes: the latest reading of any of
    // them, also in a pane that has not read its folder since.
    void panesOnOneVolumeShowOneFreeFigure()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"links/", "rechts/"});
        BrowserModel left(root + QStringLiteral("/links"));
        BrowserModel right(root + QStringLiteral("/rechts"));
        QVERIFY(right.freeSpace());
        // The volume fills: only the left pane reads again.
        TestSupport::writeFile(root + QStringLiteral("/links/gross.bin"), QByteArray(8 * 1024 * 1024, 'x'));
        // Attached after both panes have read their folders, so what it records comes from the
        // left pane's reload alone; the right pane is never told to read again here.
        QSignalSpy told(&right, &BrowserModel::freeSpaceChanged);
        left.reload();
        QVERIFY(left.freeSpace());
        QCOMPARE(right.freeSpace(), left.freeSpace());
        QVERIFY(!told.isEmpty());

        // A pane on another volume keeps its own figure.
        const QString other = QStringLiteral("/proc");
        // The second half needs a folder on a different volume. Where /proc is reported as the
        // same one, there is nothing to compare and the test ends early, as passed.
        if (FreeSpace::read(other).volume == FreeSpace::read(root).volume)
            return;
        BrowserModel elsewhere(other + QStringLiteral("/sys"));
        // Taken before the next file is written, so the last comparison shows that a reading on
        // the first volume does not reach this pane.
        const std::optional<qint64> own = elsewhere.freeSpace();
        TestSupport::writeFile(root + QStringLiteral("/rechts/noch.bin"), QByteArray(1024 * 1024, 'y'));
        right.reload();
        QCOMPARE(left.freeSpace(), right.freeSpace());
        QCOMPARE(elsewhere.freeSpace(), own);
    }

    // Hidden entries are missing from items() itself, not just from what is displayed, so
    // switching them on has to read the folder again. The tree has one visible and two hidden
    // entries, which makes 3.
    void hiddenEntriesFollowShowHidden()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"sichtbar", ".versteckt", ".config/"});
        BrowserModel model(root);
        QCOMPARE(names(model.items()), QStringList{"sichtbar"});
        // Created after the constructor has loaded the folder, so that first load is not counted;
        // the two calls below account for the 2.
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.setShowHidden(true);
        QCOMPARE(model.items().size(), 3);
        model.setShowHidden(true); // the same value reloads again
        QCOMPARE(loaded.count(), 2);
    }

    // The steps are in the form assignMode() reads and the result in the form modeOf() writes. The
    // rows cover switching a mode on over another one, which replaces it, and switching off a mode
    // that is not on, which must leave the active one alone.
    void modesExcludeEachOther_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");

        QTest::newRow("Fotos bei Agent") << QStringList{"agent=an", "fotos=an"} << "Fotos";
        QTest::newRow("Gerät bei Netzwerk") << QStringList{"netzwerk=an", "gerät=kamera-1"} << "Gerät:kamera-1";
        QTest::newRow("zweites Gerät ersetzt das erste")
            << QStringList{"gerät=kamera-1", "gerät=iphone-2"} << "Gerät:iphone-2";
        QTest::newRow("Agent aus bei Fotos ändert nichts") << QStringList{"fotos=an", "agent=aus"} << "Fotos";
        QTest::newRow("eigener Modus aus") << QStringList{"netzwerk=an", "netzwerk=aus"} << "Dateien";
        QTest::newRow("Netzwerk nach Gerät") << QStringList{"gerät=kamera-1", "netzwerk=an"} << "Netzwerk";
        QTest::newRow("Gerät aus bei Agent") << QStringList{"agent=an", "gerät=aus"} << "Agent";
    }

    // Starts from a pane with no mode on, applies the steps in order and looks only at the state
    // they end in.
    void modesExcludeEachOther()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        BrowserModel model(TestSupport::makeFolder());
        for (const QString& step : steps)
            assignMode(model, step);
        QCOMPARE(modeOf(model), expected);
    }

    // Switching photos on assigns "off" to the other three modes without first asking whether they
    // were on, so listeners must expect a signal that brings no new value. The folder is not
    // announced and the selection stays, as a mode lies over the folder and does not leave it.
    void switchingAModeOnAnnouncesTheOthers()
    {
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        // No such file exists in the folder. The path is kept all the same, as a selection is
        // pruned on reading the folder, not on being set or on a change of mode.
        model.setSelection({root + QStringLiteral("/x")});
        QSignalSpy network(&model, &BrowserModel::showNetworkChanged);
        QSignalSpy agent(&model, &BrowserModel::showAgentChanged);
        QSignalSpy device(&model, &BrowserModel::showDeviceChanged);
        QSignalSpy current(&model, &BrowserModel::currentChanged);
        model.setShowPhotos(true);
        // Already off, still assigned and announced once each.
        QCOMPARE(network.count(), 1);
        QCOMPARE(agent.count(), 1);
        QCOMPARE(device.count(), 1);
        QCOMPARE(current.count(), 0);
        QCOMPARE(model.selection().size(), 1); // nothing else changes
    }

    // The partner is held without owning it. Once the second pane is destroyed, the first must
    // report null and not a pointer to freed memory.
    void partnerLinkIsWeak()
    {
        BrowserModel first(TestSupport::makeFolder());
        auto second = std::make_unique<BrowserModel>(TestSupport::makeFolder());
        first.setPartner(second.get());
        second->setPartner(&first);
        QCOMPARE(first.partner(), second.get());
        second.reset();
        QCOMPARE(first.partner(), nullptr);
    }

    // Names ending in a slash become folders. The expected texts stop before the free space, which
    // statusLine() appends.
    void statusLine_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("expected");

        QTest::newRow("leerer Ordner") << QStringList{} << QStringList{} << "0 Elemente";
        QTest::newRow("ein Element") << QStringList{"a.txt"} << QStringList{} << "1 Element";
        // With only folders of unknown size selected, the part with the bytes is left out entirely
        // and does not read as zero.
        QTest::newRow("nur Ordner ohne Größe ausgewählt")
            << QStringList{"A/", "B/", "c.txt"} << QStringList{"A", "B"} << "3 Elemente   |   2 ausgewählt";
        // The 5 bytes are those of a.txt alone; the empty folder is counted among the 2 selected
        // but adds nothing to the size.
        QTest::newRow("Dateien ausgewählt")
            << QStringList{"a.txt", "Ordner/"} << QStringList{"a.txt", "Ordner"} << "2 Elemente   |   2 ausgewählt  5 Byte";
    }

    // Turns the names into full paths first, since the model's selection is a set of paths and not
    // of names.
    void statusLine()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, selected);
        QFETCH(QString, expected);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, tree);
        BrowserModel model(root);
        QSet<QString> selection;
        for (const QString& name : selected)
            selection.insert(root + u'/' + name);
        model.setSelection(selection);
        QCOMPARE(model.statusText(), expected + freeText(model));
    }

    // However a selection is made (its paths handed over, runs of rows a view selected,
    // every entry), the pane reports the same for it: paths, entries, first entry,
    // status line, and whether "In den Papierkorb" is offered, as the paths' own check
    // answers it. The entries come from a folder, its subfolder and the Trash (as a
    // search or tag view lists several folders); paths of no entry may be mixed in.
    void selectionReportsTheSameHoweverMade_data()
    {
        QTest::addColumn<QStringList>("picked"); // entries by name; "*" for all of them
        QTest::addColumn<QStringList>("stray");  // paths of no entry: "~" for the Trash's files
        QTest::addColumn<bool>("trashable");

        // An empty selection counts as one that can be trashed: nothing in it speaks against it.
        QTest::newRow("nichts") << QStringList{} << QStringList{} << true;
        QTest::newRow("Läufe in einem Ordner") << QStringList{"a.txt", "b.txt", "c.txt", "e.txt"} << QStringList{}
                                               << true;
        QTest::newRow("Ordner und Unterordner") << QStringList{"a.txt", "f.txt", "u1.txt", "u2.txt"} << QStringList{}
                                                << true;
        // One entry that already lies in the Trash is enough to refuse the whole selection.
        QTest::newRow("mit einem Eintrag im Papierkorb") << QStringList{"a.txt", "b.txt", "weg.txt", "u1.txt"}
                                                         << QStringList{} << false;
        QTest::newRow("alle") << QStringList{"*"} << QStringList{} << false;
        QTest::newRow("ein Pfad ohne Eintrag dabei") << QStringList{"a.txt", "d.txt"}
                                                     << QStringList{"/nirgends/x.txt"} << true;
        // A path decides by where it lies, not by whether the pane lists it: this one is in the
        // Trash and refuses the selection, while the unlisted path outside the Trash in the row
        // before does not.
        QTest::newRow("ein Pfad im Papierkorb ohne Eintrag") << QStringList{"a.txt", "d.txt"}
                                                            << QStringList{"~/fort.txt"} << false;
    }

    // Makes the same selection twice, first as paths and then as rows or by selectAll(), and
    // compares the two reports. The first is also checked against values worked out here, so both
    // ways being wrong alike would still show.
    void selectionReportsTheSameHoweverMade()
    {
        QFETCH(QStringList, picked);
        QFETCH(QStringList, stray);
        QFETCH(bool, trashable);
        const QString root = TestSupport::realFolder();
        TestSupport::makeTree(root, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "Unter/u1.txt", "Unter/u2.txt"});
        // Puts a real entry in the Trash, so the list below holds one from a folder whose entries
        // cannot be trashed again. Its location also tells which folder that is.
        const QString trashed = TestSupport::writeFile(root + QStringLiteral("/weg.txt"), "w");
        const Expected<Trash::Location> location = Trash::moveToTrash(trashed);
        QVERIFY(location.ok());
        const QString trashFiles = Paths::parent(location->filesPath);
        BrowserModel model(root);
        // The pane's own listing has to be finished before other entries are put in its place.
        QTRY_VERIFY(!model.loading());
        // Listed as a folder's listing lists: the entries of one folder share its text.
        QList<FileItem> items;
        for (const QString& folder : QStringList{root, trashFiles, root + QStringLiteral("/Unter")}) {
            const Expected<QList<FileItem>> listed = FileItem::list(folder);
            QVERIFY(listed.ok());
            items += *listed;
        }
        model.setItems(items);

        // Picks by name over all three folders, so a name that occurs in two of them selects both
        // entries. The "*" row takes whatever the Trash holds as well.
        QSet<QString> paths;
        for (const FileItem& item : std::as_const(items)) {
            if (picked.contains(QStringLiteral("*")) || picked.contains(item.name))
                paths.insert(item.url());
        }
        // Built in the order of items, which is the order selectedItems() and firstSelectedItem()
        // must keep, whatever order the rows are displayed in.
        QList<FileItem> expected;
        for (const FileItem& item : std::as_const(items)) {
            if (paths.contains(item.url()))
                expected.append(item);
        }
        // Added only after the expected entries are settled, as these paths belong to no entry.
        // "~/fort.txt" loses its "~" and becomes "/fort.txt" below the Trash's folder of files.
        for (const QString& path : std::as_const(stray))
            paths.insert(path.startsWith(u'~') ? trashFiles + path.mid(1) : path);

        // The runs of rows of the picked entries, as a view hands them over.
        const std::shared_ptr<const DisplayRows> rows = model.displayRows();
        // The entries are in items order, but runs are made of displayed rows, so the row numbers
        // have to be sorted before neighbours can be joined.
        std::vector<int> marked;
        for (const FileItem& item : std::as_const(expected))
            marked.push_back(rows->rowOf(item));
        std::sort(marked.begin(), marked.end());
        // Both ends of a run are inclusive. Rows 0, 1, 2 and 4 give (0, 2) and (4, 4): row 1
        // follows the end of the first run and extends it, row 4 does not follow 2 and opens a new
        // one.
        std::vector<std::pair<int, int>> runs;
        for (int row : marked) {
            if (!runs.empty() && runs.back().second == row - 1)
                runs.back().second = row;
            else
                runs.emplace_back(row, row);
        }

        // Puts the pane's answers into one list of texts, so a single comparison covers them all
        // and a failure shows which one differs.
        const auto report = [&model] {
            QStringList entries;
            for (const FileItem& item : model.selectedItems())
                entries.append(item.url());
            const std::optional<FileItem> first = model.firstSelectedItem();
            return QStringList{entries.join(u'|'), first ? first->url() : QString(), model.statusText(),
                               model.canTrashSelection() ? QStringLiteral("trashable") : QStringLiteral("not")};
        };
        model.setSelection(paths);
        const QStringList byPaths = report();
        QCOMPARE(model.selectedItems(), expected);
        QCOMPARE(model.firstSelectedItem(), expected.isEmpty() ? std::nullopt : std::optional(expected.constFirst()));
        QCOMPARE(model.canTrashSelection(), trashable);
        QCOMPARE(model.canTrash(model.selection().values()), trashable);
        // The status line counts entries, not paths: a.txt and d.txt together with
        // "/nirgends/x.txt" are three paths but read "2 ausgewählt".
        QVERIFY(model.statusText().contains(
            expected.isEmpty() ? QStringLiteral("Elemente") : QStringLiteral("%1 ausgewählt").arg(expected.size())));
        if (!stray.isEmpty())
            return; // no view selects what it does not show
        // Cleared first, so the second way starts from nothing and cannot pass on what
        // setSelection() left behind.
        model.setSelection({});
        if (picked.contains(QStringLiteral("*")))
            model.selectAll();
        else
            model.selectRows(*rows, runs);
        // Asked before the paths are put together, then the paths themselves.
        QCOMPARE(model.selectionCount(), paths.size());
        QCOMPARE(report(), byPaths);
        QCOMPARE(model.selection(), paths);
    }

    // Setting a selection accepts all three paths; it is the reload that drops those without an
    // entry, both the deleted file and the path from another folder.
    void selectionIsPrunedToTheFolder()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"bleibt.txt", "geht.txt"});
        BrowserModel model(root);
        model.setSelection({root + QStringLiteral("/bleibt.txt"), root + QStringLiteral("/geht.txt"),
                            QStringLiteral("/anderswo")});
        // Removed past the model, which learns of it from the reload below.
        QFile::remove(root + QStringLiteral("/geht.txt"));
        model.reload();
        QCOMPARE(model.selection(), QSet<QString>{root + QStringLiteral("/bleibt.txt")});
        QCOMPARE(model.selectedItems().size(), 1);
    }

    // The folder vanishes after it was listed. The reload must empty the list, not keep the old
    // entries, and give a reason along with a hint.
    void unreadableFolderIsReported()
    {
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        QVERIFY(QDir(root).removeRecursively());
        model.reload();
        QVERIFY(model.items().isEmpty());
        QCOMPARE(*model.errorMessage(),
                 QStringLiteral("Ordner kann nicht geöffnet werden: Das Objekt existiert nicht (mehr).\n\n"
                                "Tipp: Prüfe, ob der Ordner noch da ist und ob du ihn mit deinen Zugriffsrechten "
                                "lesen darfst."));
    }

    // Removes only the Trash's folder of files and leaves its parent alone, which is reported as
    // an error; trashNotMadeYetIsAnEmptyTrash() removes the parent too and gets an empty Trash.
    // The path carries a trailing slash and must still be recognised as the Trash, both for the
    // text and for the title.
    void unreadableTrashHasItsOwnText()
    {
        QDir(KnownFolders::trash()).removeRecursively();
        BrowserModel model(KnownFolders::trash() + u'/');
        // The Trash is listed on a worker, so neither its entries nor its error are there when the
        // constructor returns.
        QTRY_VERIFY(!model.loading());
        QVERIFY(model.items().isEmpty());
        QVERIFY(model.errorMessage()->startsWith(QStringLiteral("Der Papierkorb kann nicht gelesen werden.\n\n")));
        QVERIFY(model.errorMessage()->contains(u"„" + Edition::appName() + u"“"));
        QVERIFY(!model.errorMessage()->contains(QStringLiteral("macOS")));
        QCOMPARE(model.title(), QStringLiteral("Papierkorb"));
    }

    // A home on another disk ("/home → /var/home") reaches its Trash by two paths: under
    // the real one it is the Trash too, titled as such, not by its last part "files".
    void theTrashAtItsRealPathIsTitledPapierkorb_data()
    {
        // Chooses how the home is reached by its second path: false for a symbolic link, true for
        // a bind mount, which resolving links does not reveal.
        QTest::addColumn<bool>("mounted");
        QTest::newRow("Verweis") << false;
        QTest::newRow("Einhängung") << true;
    }
    void theTrashAtItsRealPathIsTitledPapierkorb()
    {
        QFETCH(bool, mounted);
        TestSupport::ReachedHome reached(mounted ? TestSupport::ReachedHome::Way::bindMount
                                                 : TestSupport::ReachedHome::Way::link);
        // Where this way to the home cannot be set up, the row is skipped with the reason and does
        // not fail.
        if (!reached.isReady())
            QSKIP(qPrintable(reached.reason()));
        BrowserModel model(reached.realTrash() + QStringLiteral("/files"));
        // The Trash, with what the volumes' Trashes hold, is listed on a worker.
        QTRY_VERIFY(model.showsTrash());
        QCOMPARE(model.title(), QStringLiteral("Papierkorb"));
        // Its own folders keep their names.
        model.navigate(reached.realTrash());
        QCOMPARE(model.title(), QStringLiteral("Trash"));
    }

    // Datei9 is deleted behind the model's back and yet appears in the new order, which proves
    // that sorting works on the entries already held. The names also show that digits compare as
    // numbers: Datei9 comes before Datei10.
    void resortingNeverRereadsTheFolder()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"Datei10", "Datei9", "Datei1"});
        BrowserModel model(root);
        QCOMPARE(names(model.displayedItems()), (QStringList{"Datei1", "Datei9", "Datei10"}));
        QFile::remove(root + QStringLiteral("/Datei9"));
        QSignalSpy order(&model, &BrowserModel::displayedItemsChanged);
        model.setSortOrder({SortComparator{SortComparator::Key::name, Qt::DescendingOrder}});
        QCOMPARE(order.count(), 1);
        QCOMPARE(names(model.displayedItems()), (QStringList{"Datei10", "Datei9", "Datei1"}));
        QVERIFY(!model.sortsBySize());
        model.setSortOrder({SortComparator{SortComparator::Key::size, Qt::AscendingOrder}});
        QVERIFY(model.sortsBySize());
        // A sort order may be empty, and then it does not count as sorting by size.
        model.setSortOrder({});
        QVERIFY(!model.sortsBySize());
    }

    // Folder sizes are worked out in the background and shared by the panes, so the order by size
    // depends on results that arrive after the listing.
    void sizeSortUsesComputedFolderSizes()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Klein/a"), QByteArray(10, 'a'));
        TestSupport::writeFile(root + QStringLiteral("/Groß/b"), QByteArray(1000, 'b'));
        QDir().mkpath(root + QStringLiteral("/Leer"));
        TestSupport::writeFile(root + QStringLiteral("/x.txt"), QByteArray(500, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/y.txt"), QByteArray(5, 'y'));
        BrowserModel model(root); // asks for the sizes of its folders
        const FolderSizes& sizes = FolderSizes::shared();
        // Sorting before all three sizes are known would make the order depend on which came
        // first. The question is whether a size is known, so the empty folder counts too once it
        // has its 0.
        QTRY_VERIFY(sizes.size(root + QStringLiteral("/Klein")) && sizes.size(root + QStringLiteral("/Groß"))
                    && sizes.size(root + QStringLiteral("/Leer")));

        model.setSortOrder({SortComparator{SortComparator::Key::size, Qt::AscendingOrder}});
        // Folders stay ahead of files in both directions, and the direction applies within each
        // group: 0, 10, 1000 for the folders, then 5, 500 for the files.
        QCOMPARE(names(model.displayedItems()), (QStringList{"Leer", "Klein", "Groß", "y.txt", "x.txt"}));
        model.setSortOrder({SortComparator{SortComparator::Key::size, Qt::DescendingOrder}});
        QCOMPARE(names(model.displayedItems()), (QStringList{"Groß", "Klein", "Leer", "x.txt", "y.txt"}));

        // New sizes are announced while sorting by size, and change the order.
        QSignalSpy changed(&model, &BrowserModel::displayedItemsChanged);
        // With 2000 bytes, Leer outgrows Groß with its 1000 and must move from last of the folders
        // to the very first row, as the order is descending here.
        TestSupport::writeFile(root + QStringLiteral("/Leer/c"), QByteArray(2000, 'c'));
        FolderSizes::shared().request({root + QStringLiteral("/Leer")}, true);
        // How many signals come is left open, and the first need not bring the final order, so the
        // order is waited for separately.
        QTRY_VERIFY(changed.count() > 0);
        QTRY_COMPARE(names(model.displayedItems()).first(), QStringLiteral("Leer"));

        // The status line counts a selected folder with its computed size.
        model.setSelection({root + QStringLiteral("/Groß"), root + QStringLiteral("/y.txt")});
        // Groß and y.txt make 1000 + 5 = 1005 bytes, shown as 1 KB; if the folder's size were left
        // out, the line would read 5 Byte.
        QCOMPARE(model.statusText(), QStringLiteral("5 Elemente   |   2 ausgewählt  1 KB") + freeText(model));
    }

    // The filter works on the display alone: items() and the count in the status line still cover
    // all 3 entries, though only 2 are shown.
    void itemFilterRestrictsTheDisplay()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"bild.jpg", "text.txt", "Ordner/"});
        BrowserModel model(root);
        model.setItemFilter([](const FileItem& item) { return item.isFolder || item.name.endsWith(QStringLiteral(".jpg")); });
        QCOMPARE(names(model.displayedItems()), (QStringList{"Ordner", "bild.jpg"}));
        QCOMPARE(model.items().size(), 3);
        // Compares just the 10 characters of the count, as the free space behind it varies.
        QCOMPARE(model.statusText().left(10), QStringLiteral("3 Elemente"));
    }

    // ---- Navigation ----------------------------------------------------------------

    void historyStacks_data()
    {
        // The steps "zurück", "vor" and "hoch" are commands; anything else is a folder below the
        // root to navigate to. The pane begins in "start".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<bool>("canGoForward");

        QTest::newRow("neue Ansicht") << QStringList{} << "start" << false << false;
        QTest::newRow("zwei Schritte") << QStringList{"A", "B"} << "B" << true << false;
        QTest::newRow("zurück") << QStringList{"A", "B", "zurück"} << "A" << true << true;
        QTest::newRow("zweimal zurück") << QStringList{"A", "B", "zurück", "zurück"} << "start" << false << true;
        QTest::newRow("zurück und vor") << QStringList{"A", "B", "zurück", "zurück", "vor"} << "A" << true << true;
        // After A, B and back, B waits in the forward list; going to C drops it, so there is no
        // way forward any more.
        QTest::newRow("neues Ziel leert vorwärts") << QStringList{"A", "B", "zurück", "C"} << "C" << true << false;
        QTest::newRow("nach oben") << QStringList{"A", "A/tief", "hoch"} << "A" << true << false;
        // Going back or forward with nothing to go to does nothing and, as historyStacks() checks
        // for each row, leaves no error message.
        QTest::newRow("zurück ohne Verlauf") << QStringList{"zurück", "vor"} << "start" << false << false;
        QTest::newRow("gleicher Ordner ohne Verlauf") << QStringList{"A", "A", "A"} << "A" << true << false;
        QTest::newRow("Punkte werden aufgelöst") << QStringList{"A", "A/tief/..", "./A"} << "A" << true << false;
    }

    // Plays the steps on a fresh tree and looks at the end state: the folder shown and whether
    // either history list still has an entry.
    void historyStacks()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        QFETCH(bool, canGoBack);
        QFETCH(bool, canGoForward);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"start/", "A/tief/", "B/", "C/"});
        BrowserModel model(root + QStringLiteral("/start"));
        for (const QString& step : steps) {
            if (step == u"zurück")
                model.goBack();
            else if (step == u"vor")
                model.goForward();
            else if (step == u"hoch")
                model.goUp();
            else
                model.navigate(step.startsWith(u'.') ? root + u'/' + step.mid(2) : root + u'/' + step);
        }
        QCOMPARE(model.current(), root + u'/' + expected);
        QCOMPARE(model.canGoBack(), canGoBack);
        QCOMPARE(model.canGoForward(), canGoForward);
        QVERIFY(!model.errorMessage());
    }

    // The mode is left before it is known whether the target can be shown, so even a failed
    // navigation ends in the file view, with the old folder still current.
    void navigatingLeavesModesAlsoWhenItFails()
    {
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        model.setShowDevice(QStringLiteral("kamera"));
        model.navigate(root + QStringLiteral("/fehlt/../fehlt"));
        QCOMPARE(modeOf(model), QStringLiteral("Dateien"));
        QCOMPARE(model.current(), root);
        // The message names the resolved path: "/fehlt/../fehlt" is reported as "/fehlt".
        QCOMPARE(*model.errorMessage(), QStringLiteral("„") + root + QStringLiteral("/fehlt“ wurde nicht gefunden."));

        TestSupport::writeFile(root + QStringLiteral("/datei"));
        model.setShowAgent(true);
        model.navigate(root + QStringLiteral("/datei")); // a file is no folder
        QCOMPARE(modeOf(model), QStringLiteral("Dateien"));
        QCOMPARE(model.current(), root);
        // Neither of the two failed attempts may have put the current folder on the back list.
        QVERIFY(!model.canGoBack());
    }

    // A fresh home has no Trash folder before the first item is trashed: going there
    // shows an empty Trash, made as trashing would make it, on every visit.
    void trashNotMadeYetIsAnEmptyTrash()
    {
        // Takes the folder above the Trash's files, so that "files" and "info" both go and the
        // state is that of a home where nothing was ever trashed.
        const QString trash = Paths::parent(KnownFolders::trash());
        QVERIFY(QDir(trash).removeRecursively());
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        // The first visit finds no folders and has to make them, the second finds them made; both
        // must look the same.
        for (int visit = 0; visit < 2; ++visit) {
            model.navigate(KnownFolders::trash());
            QTRY_VERIFY(!model.loading());
            QCOMPARE(model.errorMessage(), std::nullopt);
            QCOMPARE(model.current(), KnownFolders::trash());
            QCOMPARE(model.title(), QStringLiteral("Papierkorb"));
            QVERIFY(model.items().isEmpty());
            model.goBack();
            QCOMPARE(model.current(), root);
        }
        // "info" is checked as well, though the pane never lists it: trashing needs both folders,
        // so making only the one shown would not do.
        for (const QString& folder : QStringList{trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
            struct stat info {};
            QVERIFY2(::stat(Paths::encode(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode), qPrintable(folder));
            QCOMPARE(info.st_mode & 0777, 0700u); // the user's alone
        }
    }

    // A trailing slash makes no other folder. Navigating to the folder already shown reads it
    // again, which finds the new file, but keeps the selection, adds nothing to the history and
    // still leaves the network mode.
    void sameFolderReloadsAndKeepsSelection()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"a.txt"});
        BrowserModel model(root);
        model.setSelection({root + QStringLiteral("/a.txt")});
        TestSupport::writeFile(root + QStringLiteral("/neu.txt"));
        model.setShowNetwork(true);
        model.navigate(root + u'/');
        QCOMPARE(model.items().size(), 2);
        QCOMPARE(model.selection().size(), 1);
        QVERIFY(!model.canGoBack());
        QVERIFY(!model.showNetwork());
    }

    // Going back fails here, as the folder is gone: the pane stays where it is and says so, yet
    // the history lists have changed.
    void goingBackToADeletedFolder()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"weg/", "hier/"});
        BrowserModel model(root + QStringLiteral("/weg"));
        model.navigate(root + QStringLiteral("/hier"));
        QVERIFY(QDir(root + QStringLiteral("/weg")).removeRecursively());
        model.goBack();
        QCOMPARE(model.current(), root + QStringLiteral("/hier"));
        QVERIFY(model.errorMessage()->endsWith(QStringLiteral("/weg“ wurde nicht gefunden.")));
        // The entry has left the back list; the folder shown went to the forward list.
        model.navigate(root + QStringLiteral("/hier"));
        QVERIFY(!model.canGoBack());
        QVERIFY(model.canGoForward());
    }

    // View mode and icon size belong to the folder, not to the pane: A gets its icons at 120 back
    // although B was set to details in between, and going forward brings B's details back.
    void navigationRestoresTheFolderView()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"A/", "B/"});
        BrowserModel model(root + QStringLiteral("/A"));
        model.setViewMode(ViewMode::icons);
        model.setIconSize(120);
        model.navigate(root + QStringLiteral("/B"));
        model.setViewMode(ViewMode::details);
        model.goBack();
        QCOMPARE(model.viewMode(), ViewMode::icons);
        QCOMPARE(model.iconSize(), 120.0);
        model.goForward();
        QCOMPARE(model.viewMode(), ViewMode::details);
    }

    // Goes through the cases of openSelection(): several entries, one file, one folder, and
    // nothing selected.
    void openingEntries()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"Ordner/", "a.txt", "b.txt"});
        BrowserModel model(root);
        m_openedPath.clear();

        // A folder among several entries is skipped; the files are opened in items order.
        QStringList opened;
        // This handler writes to a local list, so it has to be replaced by the previous one before
        // the list goes. While it is in place, m_openedPath stays empty, which the check further
        // down relies on.
        Opener::Handler previous = Opener::setHandler([&](const QString& path) { opened << Paths::fileName(path); });
        model.setSelection({root + QStringLiteral("/Ordner"), root + QStringLiteral("/a.txt"), root + QStringLiteral("/b.txt")});
        model.openSelection();
        QCOMPARE(model.current(), root);
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened.contains(QStringLiteral("a.txt")) && opened.contains(QStringLiteral("b.txt")));
        Opener::setHandler(previous);

        // The chooser's action replaces opening a file.
        QString chosen;
        // With this action set, a file goes to it alone; the empty m_openedPath proves that the
        // opener was not called as well.
        model.setOnOpenFile([&](const FileItem& item) { chosen = item.name; });
        model.setSelection({root + QStringLiteral("/a.txt")});
        model.openSelection();
        QCOMPARE(chosen, QStringLiteral("a.txt"));
        QVERIFY(m_openedPath.isEmpty());
        // An empty function takes the action away, and files go to the opener again.
        model.setOnOpenFile({});
        model.open(*FileItem::read(root + QStringLiteral("/b.txt")));
        QCOMPARE(m_openedPath, root + QStringLiteral("/b.txt"));

        // A single selected folder is entered.
        model.setSelection({root + QStringLiteral("/Ordner")});
        // Entering the folder also clears the selection, so the second call finds nothing to open
        // and must stay in place.
        model.openSelection();
        QCOMPARE(model.current(), root + QStringLiteral("/Ordner"));
        QVERIFY(model.selection().isEmpty());
        model.openSelection(); // empty selection: nothing
        QCOMPARE(model.current(), root + QStringLiteral("/Ordner"));
    }
};

// The test needs no window system. The class with its Q_OBJECT is defined in a .cpp file, so the
// generated moc code has to be included below for its slots and signals to link.
ORVALIS_TEST_GUILESS_MAIN(tst_BrowserModel)
#include "tst_BrowserModel.moc"
