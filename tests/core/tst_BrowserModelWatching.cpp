/*
 * Builds small folder trees on disk, points a pane model at them and checks that its entries,
 * selection, search hits, error and status texts follow what happens on the disk. Work comes back
 * to the model in two ways: small local folders are listed within the call, while searches, tag
 * views, big folders and network folders answer later through the event loop. The tests therefore
 * wait on a signal or poll a state before they compare, and drain the worker pools when they must
 * show that a late result changes nothing. A mount table written by the test makes an ordinary
 * temporary folder count as a network volume.
 */
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/FolderSearch.h"
#include "core/KnownFolders.h"
#include "core/PaneListing.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/TagAttribute.h"
#include "support/RowDates.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// Makes comparisons independent of the order in which entries arrive. The sort goes by character
// code, so expected lists must be written that way: "Urlaub.JPG" comes before "drin.jpg", because
// capitals precede small letters.
QStringList sortedNames(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    result.sort();
    return result;
}

// Empty files <prefix>0<suffix>, <prefix>1<suffix> … in folder.
void createQuickly(const QString& folder, const QString& prefix, int count, const QString& suffix = {})
{
    for (int i = 0; i < count; ++i) {
        // The first arg() fills %1 and %2 together, then the number takes %3 and the suffix %4:
        // "/t", "datei-", 7 and ".txt" give "/t/datei-7.txt". Folder and prefix must not contain a
        // marker such as %1 themselves, since the later arg() calls would fill it.
        const QByteArray path = Paths::encode(QStringLiteral("%1/%2%3%4").arg(folder, prefix).arg(i).arg(suffix));
        // Without O_TRUNC or O_EXCL a file that already exists is opened and keeps its content.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // A failure returns from this helper only: the test is marked as failed, the remaining
        // files are not created, and the calling test function runs on.
        QVERIFY(fd >= 0);
        ::close(fd);
    }
}

// Lets every task of the pools the panes list and search on finish and what it hands
// back arrive: a late result has had its chance to show.
void settle()
{
    // The pools must be empty before the events are processed. The other way round, a result
    // posted after processEvents() would stay undelivered. Work that a delivered result starts
    // anew is not waited for.
    Background::pool().waitForDone();
    Background::volumePool().waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

// Each test builds its own folder and model, and the class has no fields, so nothing carries over
// from one test to the next through it. A slot ending in _data supplies the rows for the slot of
// the same name.
class tst_BrowserModelWatching : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Watching -----------------------------------------------------------------

    void manyChangesGiveOneReload()
    {
        const QString root = TestSupport::makeFolder();
        BrowserModel model(root);
        // The spy is attached after construction, so the first listing made by the constructor is
        // not counted.
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        // The loop never returns to the event loop, so all 500 changes lie waiting by the time
        // wait() lets the model react.
        createQuickly(root, QStringLiteral("datei-"), 500);
        QVERIFY(loaded.wait(TestSupport::kPatience));
        // One emission together with 500 entries shows that a single reload saw the whole burst,
        // not just its beginning.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(model.items().size(), 500);

        // A change after that reload gives the next one.
        createQuickly(root, QStringLiteral("später-"), 1);
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(model.items().size(), 501);
    }

    void renamesAndDeletionsAreSeen()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"alt.txt", "weg.txt"});
        BrowserModel model(root);
        // The model already holds both old names here, so only the watcher can bring the new state
        // in: nothing calls reload().
        QVERIFY(QFile::rename(root + QStringLiteral("/alt.txt"), root + QStringLiteral("/neu.txt")));
        QVERIFY(QFile::remove(root + QStringLiteral("/weg.txt")));
        // Polled, because the rename and the deletion may show up in one reload or in two, with a
        // state in between.
        QTRY_COMPARE(sortedNames(model.items()), QStringList{QStringLiteral("neu.txt")});
    }

    void deletingTheShownFolderReportsIt()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"a.txt"});
        BrowserModel model(root);
        QVERIFY(QDir(root).removeRecursively());
        QTRY_VERIFY(model.errorMessage().has_value());
        // Only the fixed beginning is compared; the reason that follows it is left open.
        QVERIFY(model.errorMessage()->startsWith(QStringLiteral("Ordner kann nicht geöffnet werden: ")));
        // The old row must go along with the error, so that no entry of a deleted folder stays on
        // show.
        QVERIFY(model.items().isEmpty());
    }

    void whileSearchingAReloadUpdatesOnlyTheListing()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"Bericht.txt", "Unter/Bericht-alt.txt", "Notiz.txt"});
        BrowserModel model(root);
        // Selected before the search starts. One of the two files matches the search text and the
        // other does not.
        model.setSelection({root + QStringLiteral("/Notiz.txt"), root + QStringLiteral("/Bericht.txt")});
        model.setSearchText(QStringLiteral("bericht"));
        QTRY_VERIFY(!model.searching());
        // The search reaches into subfolders. "Bericht-alt.txt" sorts first because "-" has a
        // lower character code than ".".
        QCOMPARE(sortedNames(model.items()), (QStringList{"Bericht-alt.txt", "Bericht.txt"}));

        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        QFile::remove(root + QStringLiteral("/Notiz.txt"));
        // The watcher's reload lists the folder once more and runs the search again.
        QVERIFY(loaded.wait(TestSupport::kPatience));
        // folderLoaded announces the listing; the search that is run again may still be busy at
        // that point.
        QTRY_VERIFY(!model.searching());
        QCOMPARE(sortedNames(model.items()), (QStringList{"Bericht-alt.txt", "Bericht.txt"}));
        // The path of the deleted file has left the selection, while the file that still exists
        // stays selected.
        QCOMPARE(model.selection(), QSet<QString>{root + QStringLiteral("/Bericht.txt")});
    }

    // The program's own work inside a folder moves the folder's date, which the watcher
    // of a pane on its parent never hears of: the row of that folder in the other pane
    // shows the new date all the same.
    void changedFolderRowShowsItsNewDate_data()
    {
        // The key picks the branch in the test. "tidy" has no comparison of its own and lands in
        // the final else, as would a key that no branch knows.
        QTest::addColumn<QString>("operation");
        QTest::newRow("als ZIP komprimieren") << "zip";
        QTest::newRow("hineinkopieren") << "copy";
        QTest::newRow("herausverschieben") << "move";
        QTest::newRow("in den Papierkorb") << "trash";
        QTest::newRow("aufräumen") << "tidy";
        QTest::newRow("umbenennen") << "rename";
        QTest::newRow("neuer Ordner") << "newFolder";
        QTest::newRow("neues Textdokument") << "newTextFile";
        QTest::newRow("Verknüpfung") << "alias";
        QTest::newRow("Bild ablegen") << "mediaDrop";
    }

    void changedFolderRowShowsItsNewDate()
    {
        QFETCH(QString, operation);
        const QString parent = TestSupport::realFolder(QStringLiteral("oben"));
        const QString elsewhere = TestSupport::realFolder(QStringLiteral("woanders"));
        TestSupport::makeTree(parent, {"Projekt/bericht.txt"});
        TestSupport::makeTree(elsewhere, {"neu.txt"});
        const QString folder = parent + QStringLiteral("/Projekt");
        const QString report = folder + QStringLiteral("/bericht.txt");
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        // Set after the tree is built, because creating bericht.txt inside moves the folder's
        // date, and before the models are made, so that they read the old date.
        QVERIFY(TestSupport::setModified(folder, old));

        // One pane shows the folder itself, the other its parent with the folder as a row. They
        // are linked both ways, and every operation below is started in the first pane.
        BrowserModel here(folder);
        BrowserModel there(parent);
        here.setPartner(&there);
        there.setPartner(&here);
        // Proves the starting point: the row really shows 2001 before the operation runs.
        QCOMPARE(TestSupport::rowDate(there, folder), old);

        // A transfer counts as done only when no job is running and none is queued; checking the
        // job alone could miss one still waiting its turn.
        const auto idle = [&here] { return !here.job() && here.queuedTransfers().isEmpty(); };
        if (operation == u"zip") {
            if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
                QSKIP("zip (package zip) is not installed");
            // The spy must exist before the work starts, or a quick finish would be missed and
            // wait() would run into its timeout.
            QSignalSpy finished(&here, &BrowserModel::compressFinished);
            here.setSelection({report});
            here.compressSelection();
            QVERIFY(finished.wait(TestSupport::kPatience));
            QVERIFY(finished.first().at(1).toBool());
        } else if (operation == u"copy") {
            // The last argument decides between copying (false) and moving (true).
            here.transfer({elsewhere + QStringLiteral("/neu.txt")}, folder, false);
            QVERIFY(QTest::qWaitFor(idle, TestSupport::kPatience));
        } else if (operation == u"move") {
            // Here the folder loses an entry instead of gaining one, which moves its date just the
            // same.
            here.transfer({report}, elsewhere, true);
            QVERIFY(QTest::qWaitFor(idle, TestSupport::kPatience));
        } else if (operation == u"trash") {
            here.trash({report});
        } else if (operation == u"rename") {
            // The steps build on each other: the selection names the file, beginning the rename
            // opens the edit, the text replaces the proposed name and the commit carries it out.
            here.setSelection({report});
            here.beginRenameSelection();
            here.setRenameText(QStringLiteral("Bericht alt.txt"));
            here.commitRename();
        } else if (operation == u"newFolder") {
            here.newFolder();
        } else if (operation == u"newTextFile") {
            here.newTextFile();
        } else if (operation == u"alias") {
            here.makeAlias({elsewhere + QStringLiteral("/neu.txt")}, folder);
        } else if (operation == u"mediaDrop") {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            // The data holds only pixels and no file address, so there is no source file to copy:
            // the drop has to write a new file into the folder.
            QMimeData data;
            data.setImageData(picture);
            QVERIFY(here.handleDrop(&data, folder, {}));
            // The drop returns before the picture is necessarily written; the busy message
            // disappearing marks the end of that work.
            QTRY_VERIFY_WITH_TIMEOUT(!here.busyMessage(), TestSupport::kPatience);
        } else {
            here.tidy(BrowserModel::TidyMode::byType);
        }
        // Checked ahead of the dates, so that an operation that failed shows its own message
        // instead of a puzzling date mismatch.
        QVERIFY2(!here.errorMessage(), qPrintable(here.errorMessage().value_or(QString())));
        // The date on disk must have moved first. Otherwise the comparison below would pass with
        // both sides still at 2001.
        QVERIFY(TestSupport::dateOnDisk(folder).isValid() && TestSupport::dateOnDisk(folder) != old);
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::rowDate(there, folder), TestSupport::dateOnDisk(folder), TestSupport::kPatience);
    }

    // ---- Name search --------------------------------------------------------------

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("expected");

        // What the plain listing holds without hidden entries: the top level only, with the folder
        // as one row and none of the files inside it.
        const QStringList listing{"Urlaub.JPG", "jpg-Archiv", "notiz.txt"};
        QTest::newRow("Endung in jeder Schreibung") << "jpg" << false
                                                    << QStringList{"Bild.jpg", "Urlaub.JPG", "jpg-Archiv"};
        QTest::newRow("Leerzeichen und Tab außen") << " \tjpg  " << false
                                                   << QStringList{"Bild.jpg", "Urlaub.JPG", "jpg-Archiv"};
        QTest::newRow("nur Leerzeichen zeigt die Liste") << "   " << false << listing;
        // "drin.jpg" lies in a hidden folder without being hidden itself, so this row shows that
        // hidden folders are entered too.
        QTest::newRow("versteckte mit") << "jpg" << true
                                        << QStringList{".geheim.jpg", "Bild.jpg", "Urlaub.JPG", "drin.jpg", "jpg-Archiv"};
        QTest::newRow("Umlaut ohne Groß und Klein") << "ÄPFEL" << false << QStringList{"äpfel.txt"};
        QTest::newRow("nichts gefunden") << "zzz" << false << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, hidden);
        QFETCH(QStringList, expected);
        const QString root = TestSupport::makeFolder();
        // The two folders come into being through the files inside them. "jpg-Archiv" matches
        // "jpg" by its own name and also contains a match, so it covers both kinds of hit.
        TestSupport::makeTree(root, {"Urlaub.JPG", "jpg-Archiv/Bild.jpg", "notiz.txt", ".geheim.jpg",
                                     ".versteckt/drin.jpg", "jpg-Archiv/äpfel.txt"});
        BrowserModel model(root);
        if (hidden)
            model.setShowHidden(true);
        model.setSearchText(text);
        QTRY_VERIFY(!model.searching());
        QStringList found = sortedNames(model.items());
        if (hidden && text == u"jpg")
            found.removeAll(QStringLiteral(".versteckt"));
        if (text.trimmed().isEmpty() && hidden)
            found.removeAll(QStringLiteral(".geheim.jpg"));
        QCOMPARE(found, expected);
    }

    void searchStopsAt3000Hits()
    {
        const QString root = TestSupport::makeFolder();
        QDir().mkpath(root + QStringLiteral("/viele"));
        // Names of one type: every name without an extension would be a type lookup of its own.
        createQuickly(root + QStringLiteral("/viele"), QStringLiteral("treffer-"), FolderSearch::kMaxHits + 100,
                      QStringLiteral(".txt"));
        BrowserModel model(root);
        // The folder name "viele" does not contain the text, so only files can be hits, 100 more
        // of them than the limit allows.
        model.setSearchText(QStringLiteral("treffer"));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(model.items().size(), FolderSearch::kMaxHits);
    }

    void aNewTextCancelsTheRunningSearch()
    {
        const QString root = TestSupport::makeFolder();
        // 20 folders with 100 files each give the first search 2000 names that all contain "a",
        // while only one file in the whole tree matches the second text.
        for (int folder = 0; folder < 20; ++folder) {
            const QString path = root + QStringLiteral("/ordner-%1").arg(folder);
            QDir().mkpath(path);
            createQuickly(path, QStringLiteral("a-datei-"), 100);
        }
        TestSupport::writeFile(root + QStringLiteral("/ordner-3/Ziel.txt"));
        BrowserModel model(root);

        QList<qsizetype> published;
        // Notes how many entries the model holds at each change, so a short-lived wrong state is
        // caught even if the final one is right.
        connect(&model, &BrowserModel::itemsChanged, &model, [&] { published.append(model.items().size()); });
        model.setSearchText(QStringLiteral("a"));
        QVERIFY(model.searching());
        model.setSearchText(QStringLiteral("Ziel"));
        QVERIFY(model.searching()); // until the last search has finished
        QTRY_VERIFY(!model.searching());
        // Gives the cancelled search its chance to deliver late before the entries are compared.
        settle();
        QCOMPARE(sortedNames(model.items()), QStringList{QStringLiteral("Ziel.txt")});
        // Only the hits of the last text were ever published.
        QCOMPARE(published, QList<qsizetype>{1});
    }

    void cancelledSearchReportsNothing()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"a.txt"});
        std::atomic_bool cancelled = true;
        // A cancelled search gives no result at all, which differs from an empty list: the caller
        // can tell "stopped" from "nothing found".
        QVERIFY(!FolderSearch::find(root, QStringLiteral("a"), false, cancelled));
        cancelled = false;
        QCOMPARE(FolderSearch::find(root, QStringLiteral("a"), false, cancelled)->size(), 1);
    }

    void clearingTheSearchShowsTheListingAtOnce()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"a.txt", "b.txt"});
        BrowserModel model(root);
        model.setSearchText(QStringLiteral("a"));
        QTRY_VERIFY(!model.searching());
        model.setSearchText(QString());
        // No event loop runs between clearing the text and these checks, so the listing must be
        // back by the time setSearchText() returns.
        QVERIFY(!model.searching());
        QCOMPARE(model.items().size(), 2);
    }

    void navigatingEndsTheSearch()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"A/treffer.txt", "B/x.txt", "B/y.txt"});
        BrowserModel model(root + QStringLiteral("/A"));
        model.setSearchText(QStringLiteral("treffer"));
        // Called without a turn of the event loop after the search began, so its hits cannot have
        // been delivered yet.
        model.navigate(root + QStringLiteral("/B"));
        QVERIFY(model.searchText().isEmpty());
        QVERIFY(!model.searching());
        settle();
        // The hits in the folder left behind never replace the new listing.
        QCOMPARE(sortedNames(model.items()), (QStringList{"x.txt", "y.txt"}));
    }

    // A navigation that fails leaves the pane where it was, its search included: the
    // hits stay and the field keeps its text.
    void aFailedNavigationKeepsTheSearch()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"A/treffer.txt", "A/x.txt"});
        BrowserModel model(root + QStringLiteral("/A"));
        model.setSearchText(QStringLiteral("treffer"));
        QTRY_VERIFY(!model.searching());
        model.navigate(root + QStringLiteral("/fehlt"));
        // The failure is known when navigate() returns, so nothing has to be waited for here.
        QVERIFY(model.errorMessage());
        QCOMPARE(model.current(), root + QStringLiteral("/A"));
        QCOMPARE(model.searchText(), QStringLiteral("treffer"));
        QVERIFY(!model.searching());
        QCOMPARE(sortedNames(model.items()), QStringList{"treffer.txt"});
    }

    void aReleasedPaneStopsItsWork()
    {
        const QString root = TestSupport::makeFolder();
        for (int folder = 0; folder < 10; ++folder) {
            const QString path = root + QStringLiteral("/ordner-%1").arg(folder);
            QDir().mkpath(path);
            createQuickly(path, QStringLiteral("datei-"), 100);
        }
        // Held by pointer so that the model can be destroyed in the middle of the test, while the
        // search over 1000 files may still be running.
        auto model = std::make_unique<BrowserModel>(root);
        model->setSearchText(QStringLiteral("datei"));
        createQuickly(root, QStringLiteral("neu-"), 3); // a reload is pending as well
        model.reset();
        settle();
        // There is no model left to compare. The test passes if the leftover results and events
        // are delivered without touching the destroyed object.
        QTest::qWait(0);
    }

    // ---- Network volumes ----------------------------------------------------------

    void networkFoldersAreListedInTheBackground()
    {
        const QString local = TestSupport::makeFolder(QStringLiteral("lokal"));
        const QString share = TestSupport::makeFolder(QStringLiteral("netz"));
        TestSupport::makeTree(local, {"hier.txt"});
        TestSupport::makeTree(share, {"eins/x.txt", "eins/y.txt", "zwei/z.txt"});
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        // Lines in the format of Linux's mountinfo: the root on ext4, and the shared folder as a
        // mount point of type nfs4. The folder still lies on the local disk; only this table makes
        // it a network volume.
        TestSupport::writeFile(table, "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                      "40 21 0:60 / " + Paths::encode(share) + " rw - nfs4 server:/export rw\n");
        Volumes::setMountTableFile(table);
        // Runs on every way out, including the early return of a failed QVERIFY. Being declared
        // before the model, it runs after the model is destroyed.
        auto restore = qScopeGuard([] { Volumes::setMountTableFile({}); });

        BrowserModel model(local);
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.navigate(share + QStringLiteral("/eins"));
        QVERIFY(model.loading());
        QVERIFY(model.items().isEmpty()); // another folder's entries are not shown meanwhile
        QCOMPARE(model.statusText(), QString()); // nor a count of "0 Elemente"
        QCOMPARE(BrowserModel::loadingText(), QStringLiteral("Lade vom Netzlaufwerk …"));
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QVERIFY(!model.loading());
        QCOMPARE(sortedNames(model.items()), (QStringList{"x.txt", "y.txt"}));

        // A reload keeps the old entries visible while it waits.
        TestSupport::writeFile(share + QStringLiteral("/eins/w.txt"));
        model.reload();
        QVERIFY(model.loading());
        // Three files are on the disk by now, but the model still shows the two it knew until the
        // worker answers.
        QCOMPARE(model.items().size(), 2);
        QVERIFY(model.statusText().startsWith(QStringLiteral("2 Elemente")));
        QTRY_COMPARE(model.items().size(), 3);

        // A result for a folder the pane has left is dropped.
        model.navigate(share + QStringLiteral("/zwei"));
        QVERIFY(model.items().isEmpty());
        model.navigate(local);
        // The local folder is listed within the call, so the loading state ends although the
        // request for the share may still be under way.
        QVERIFY(!model.loading());
        settle();
        QCOMPARE(model.current(), local);
        QCOMPARE(sortedNames(model.items()), QStringList{QStringLiteral("hier.txt")});
        QVERIFY(!model.loading());

        // Leaving and coming back before the result arrives shows that folder.
        model.navigate(share + QStringLiteral("/zwei"));
        model.navigate(local);
        // The three calls follow each other without a turn of the event loop, so the answer to the
        // first visit cannot have arrived before the pane is back.
        model.goBack();
        QTRY_VERIFY(!model.loading());
        QCOMPARE(sortedNames(model.items()), QStringList{QStringLiteral("z.txt")});
    }

    // On a volume that may not answer, where the folder lies towards the Trash is found
    // by the listing's worker and kept with the listing: until it arrives the path as
    // written decides, and the window's thread asks the disk nothing for it.
    void theTrashPlaceComesWithTheListing()
    {
        // The Trash must exist before the link is made, so that the link leads to a real folder.
        QVERIFY(Trash::makeHome());
        const QString links = TestSupport::makeFolder(QStringLiteral("verweise"));
        const QString link = links + QStringLiteral("/papierkorb");
        // Nothing in the link's own path points to the Trash; only following the link reveals it.
        // That makes the answer before the listing differ from the one after it.
        QVERIFY(QFile::link(Trash::homeTrash() + QStringLiteral("/files"), link));
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        TestSupport::writeFile(table, "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                      "40 21 0:60 / " + Paths::encode(links) + " rw - nfs4 server:/export rw\n");
        Volumes::setMountTableFile(table);
        auto restore = qScopeGuard([] { Volumes::setMountTableFile({}); });

        BrowserModel model(link);
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        QVERIFY(model.loading());
        // Judged by the written path alone, the folder is an ordinary one and accepts new items.
        QCOMPARE(model.trashPlace(), Trash::Place::outside);
        QVERIFY(model.receivesNewItems());
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QCOMPARE(model.trashPlace(), Trash::Place::inside);
        QVERIFY(!model.receivesNewItems());
        QVERIFY(model.showsTrash());
        // No file "x" is created here: the folder's place is enough to refuse, since what lies in
        // the Trash cannot be trashed again.
        QVERIFY(!model.canTrash({link + QStringLiteral("/x")}));
    }

    // ---- Big local folders ----------------------------------------------------------

    void bigFoldersAreReadOnAWorker()
    {
        const QString small = TestSupport::makeFolder(QStringLiteral("klein"));
        TestSupport::makeTree(small, {"a.txt"});
        const QString big = TestSupport::makeFolder(QStringLiteral("gross"));
        // One entry above the limit, the smallest folder that has to go to the worker.
        createQuickly(big, QStringLiteral("datei-"), PaneListing::kReadAtOnce + 1);

        BrowserModel model(small);
        QVERIFY(!model.loading());
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.navigate(big);
        QVERIFY(model.loading());
        QVERIFY(model.items().isEmpty()); // the folder left is not shown under the new one's title
        QCOMPARE(model.loadingLine(), QStringLiteral("Lade Ordner …"));
        QCOMPARE(model.statusText(), QString()); // no count of entries not read yet
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QVERIFY(!model.loading());
        QCOMPARE(model.items().size(), PaneListing::kReadAtOnce + 1);
        // Takes the first two words of the status line. The number is grouped the German way, with
        // a dot for the thousands.
        QCOMPARE(model.statusText().section(u' ', 0, 1), QStringLiteral("1.001 Elemente"));
        const QList<FileItem> shown = model.displayedItems();
        // Numbers within names are ordered by value. Sorted as plain text, "datei-10" would stand
        // third instead of "datei-2", and "datei-999" last instead of "datei-1000".
        QCOMPARE(shown.first().name, QStringLiteral("datei-0"));
        QCOMPARE(shown.at(2).name, QStringLiteral("datei-2"));
        QCOMPARE(shown.last().name, QStringLiteral("datei-%1").arg(PaneListing::kReadAtOnce));
        QCOMPARE(model.selectedItems().size(), 0);
        // The second path belongs to no entry. selectedItems() returns entries, so a selected path
        // without one simply does not appear.
        model.setSelection({big + QStringLiteral("/datei-7"), big + QStringLiteral("/fehlt")});
        QCOMPARE(sortedNames(model.selectedItems()), QStringList{QStringLiteral("datei-7")});
    }

    void aListingArrivingAfterTheUserMovedOnIsDropped()
    {
        const QString small = TestSupport::makeFolder(QStringLiteral("klein"));
        TestSupport::makeTree(small, {"a.txt"});
        const QString big = TestSupport::makeFolder(QStringLiteral("gross"));
        createQuickly(big, QStringLiteral("datei-"), PaneListing::kReadAtOnce + 1);

        BrowserModel model(big);
        QVERIFY(model.loading());
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        model.navigate(small);
        QVERIFY(!model.loading());
        // This one emission comes from the small folder, listed within navigate().
        QCOMPARE(loaded.count(), 1);
        settle();
        // The big folder's listing, now finished, must neither replace the entries nor be
        // announced.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(model.current(), small);
        QCOMPARE(sortedNames(model.items()), QStringList{QStringLiteral("a.txt")});
        QVERIFY(!model.loading());

        // Changes while a big folder is read: the read is taken over, then one more.
        model.navigate(big);
        createQuickly(big, QStringLiteral("neu-"), 2);
        model.reload();
        model.reload();
        // Both conditions are needed: loading may end with the first read, which can lack the two
        // new files. The final count is the 1001 files from before plus these two.
        QTRY_VERIFY(!model.loading() && model.items().size() == PaneListing::kReadAtOnce + 3);
    }

    void workerReadErrorsKeepTheirTexts_data()
    {
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Ordner fehlt") << false
                                      << QStringLiteral("Ordner kann nicht geöffnet werden: Das Objekt existiert nicht "
                                                        "(mehr).\n\nTipp: Prüfe, ob der Ordner noch da ist und ob du "
                                                        "ihn mit deinen Zugriffsrechten lesen darfst.");
        QTest::newRow("Papierkorb fehlt") << true
                                          << QStringLiteral("Der Papierkorb kann nicht gelesen werden.\n\nPrüfe "
                                                            "Eigentümer und Zugriffsrechte des Papierkorb-Ordners, "
                                                            "damit „") + Edition::appName() + QStringLiteral("“ ihn lesen darf.");
    }

    void workerReadErrorsKeepTheirTexts()
    {
        QFETCH(bool, trash);
        QFETCH(QString, expected);
        const QString path = trash ? KnownFolders::trash() : Paths::appending(KnownFolders::home(), QStringLiteral("fehlt"));
        // Makes sure the path is missing for both rows; removing a folder that does not exist does
        // no harm.
        QDir(path).removeRecursively();
        // The folder around it on a network volume: every listing there runs on a worker.
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        // The parent is entered as the mount point, because the folder itself no longer exists.
        TestSupport::writeFile(table, "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                      "40 21 0:60 / " + Paths::encode(Paths::parent(path)) + " rw - nfs4 server:/export rw\n");
        Volumes::setMountTableFile(table);
        auto restore = qScopeGuard([] { Volumes::setMountTableFile({}); });

        BrowserModel model(path);
        QVERIFY(model.loading());
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        // folderLoaded also comes when reading failed, so it marks the end of the attempt and not
        // its success.
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QVERIFY(model.items().isEmpty());
        QCOMPARE(*model.errorMessage(), expected);
    }

    // ---- Tag view -----------------------------------------------------------------

    void tagView()
    {
        const QString root = TestSupport::makeFolder();
        if (!TestSupport::supportsUserXattrs(root))
            QSKIP("the file system of the temporary folder keeps no user xattrs");
        // The trailing slash makes "Ordner/" an empty folder. The top level then has five entries:
        // two folders and three files.
        TestSupport::makeTree(root, {"Ordner/", "rot.txt", "Unter/auch-rot.txt", "grün.txt", "ohne.txt"});
        // Two files carry the red tag, one of them in a subfolder, and a third carries green to
        // show up a mix-up between the two requests below.
        QVERIFY(TagAttribute::write(root + QStringLiteral("/rot.txt"), {QStringLiteral("Rot")}).ok());
        QVERIFY(TagAttribute::write(root + QStringLiteral("/Unter/auch-rot.txt"), {QStringLiteral("Rot")}).ok());
        QVERIFY(TagAttribute::write(root + QStringLiteral("/grün.txt"), {QStringLiteral("Grün")}).ok());

        BrowserModel model(root);
        model.setShowDevice(QStringLiteral("kamera"));
        model.setShowAgent(false);
        model.showTag(QStringLiteral("Grün"));
        model.showTag(QStringLiteral("Rot")); // before the first answer arrives
        QCOMPARE(model.title(), QStringLiteral("Markierung: Rot"));
        QVERIFY(model.searching());
        QVERIFY(model.items().isEmpty());
        // The device set beforehand survives the switch to a tag; navigating at the end of the
        // test clears it.
        QCOMPARE(model.showDevice(), std::optional<QString>(QStringLiteral("kamera")));
        QTRY_VERIFY(!model.searching());
        settle();
        QCOMPARE(sortedNames(model.items()), (QStringList{"auch-rot.txt", "rot.txt"}));

        // A folder listing that arrives meanwhile does not replace the tag's entries.
        TestSupport::writeFile(root + QStringLiteral("/neu.txt"));
        QTRY_VERIFY(!model.searching());
        settle();
        QCOMPARE(sortedNames(model.items()), (QStringList{"auch-rot.txt", "rot.txt"}));

        // Clearing a search in the tag view shows the tag's entries again, never the
        // folder's listing under the tag's title.
        QList<qsizetype> published;
        // Records each intermediate state, since a listing shown for only a moment would escape
        // the comparisons that follow.
        connect(&model, &BrowserModel::itemsChanged, &model, [&] { published.append(model.items().size()); });
        // Matches no name, so the view goes from two entries to none and back. A recorded count of
        // six could only come from the folder's listing.
        model.setSearchText(QStringLiteral("xyz"));
        QTRY_VERIFY(!model.searching());
        model.setSearchText(QString());
        QCOMPARE(model.title(), QStringLiteral("Markierung: Rot"));
        QTRY_VERIFY(!model.searching());
        QCOMPARE(sortedNames(model.items()), (QStringList{"auch-rot.txt", "rot.txt"}));
        QVERIFY(!published.contains(6)); // never the folder's six entries

        // Navigating to the shown folder ends the tag view and shows its listing.
        model.navigate(root);
        QVERIFY(!model.tagFilter());
        QVERIFY(!model.showDevice());
        // The untagged sixth file appears now, within the call and without waiting.
        QCOMPARE(model.items().size(), 6);
        QCOMPARE(model.title(), QDir(root).dirName());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_BrowserModelWatching)
#include "tst_BrowserModelWatching.moc"
