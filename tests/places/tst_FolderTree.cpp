/*
 * Checks the folder tree behind the sidebar, from directory listings up to the rows of the model,
 * and the volume names and figures shown with it. FolderTree caches listings and keeps the set of
 * opened nodes; FolderTreeModel turns both into rows and follows the tree's changes. Small local
 * folders are read at once, while shares and large folders go to a background reader, which the
 * tests replace by one that waits on a semaphore. Such tests run in a fixed order: install the
 * reader, open or ask for the folder, check the loading state, release the semaphore, then wait
 * for childrenLoaded.
 */
#include "core/Volumes.h"
#include "places/FolderTree.h"
#include "places/FolderTreeModel.h"
#include "places/VolumeInfo.h"
#include "platform/GioMounts.h"
#include "platform/VolumeName.h"
#include "support/ShareMountTable.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

// Keeps the order of the listing, so a comparison checks the sorting as well as the content.
QStringList urlsOf(const QList<TreeChild>& children)
{
    QStringList urls;
    for (const TreeChild& child : children)
        urls.append(child.url);
    return urls;
}

// Reduces the paths to their last component, which makes an expected list independent of the
// temporary folder.
QStringList namesOf(const QList<TreeChild>& children)
{
    QStringList names;
    for (const TreeChild& child : children)
        names.append(QFileInfo(child.url).fileName());
    return names;
}

// Asks the model and not the tree, so it shows what a view would get. A node that is not open has
// no rows and gives an empty list.
QStringList childUrls(const FolderTreeModel& model, const QModelIndex& parent)
{
    QStringList urls;
    for (int row = 0; row < model.rowCount(parent); ++row)
        urls.append(model.index(row, 0, parent).data(FolderTreeModel::UrlRole).toString());
    return urls;
}

// A model with one section holding the folder as a root node.
// The tree's background reads wait until the test lets each go.
void holdReads(FolderTree& tree, QSemaphore& go)
{
    // The wait comes before the read, so the listing shows the folder as it is after the release.
    // The semaphore is captured by reference and has to stay alive as long as a read may be
    // waiting on it.
    tree.setBackgroundReader([&go](const QString& url, bool hidden) {
        go.acquire();
        return FolderTree::read(url, hidden);
    });
}

// The section is the model's first top-level row and the root its first child, which is why the
// tests reach the root node by model.index(0, 0, model.index(0, 0)).
void showRoot(FolderTreeModel& model, const QString& root)
{
    model.setSections({{QStringLiteral("Dieser Computer"), {FolderTreeModel::Row::node(root, root, true)}}});
}

} // namespace

class tst_FolderTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Mount table and mount backend are static settings shared by the whole process. Without this
    // reset, one test's made-up mounts would still apply in the next.
    void cleanup()
    {
        Volumes::setMountTableFile({});
        GioMounts::setBackend(std::nullopt);
    }

    void listsFoldersInNameOrder()
    {
        const QString root = TestSupport::makeFolder();
        // The names tell natural order from plain string order. Compared by character codes,
        // "Ordner 10" would come before "ordner 2"; expected is 1, 2, 10 regardless of case.
        TestSupport::makeTree(root, {QStringLiteral("Ordner 10/"), QStringLiteral("ordner 2/"),
                                     QStringLiteral("Ordner 1/"), QStringLiteral("Datei.txt"),
                                     QStringLiteral(".versteckt/")});
        QVERIFY(QFile::link(root + QStringLiteral("/Ordner 1"), root + QStringLiteral("/Verweis")));
        FolderTree tree;
        const QList<TreeChild> children = tree.children(root);
        // Files, links to folders and hidden folders are no children.
        QCOMPARE(namesOf(children), (QStringList{QStringLiteral("Ordner 1"), QStringLiteral("ordner 2"),
                                                  QStringLiteral("Ordner 10")}));
        QCOMPARE(children.first().url, root + QStringLiteral("/Ordner 1"));
    }

    void hiddenSubfoldersFollowTheSwitch()
    {
        const QString root = TestSupport::makeFolder();
        // Sorted by name, the children are A, B and D at positions 0 to 2. A holds just a hidden
        // folder, B a visible one and D just a file, so with hidden folders switched off B alone
        // has something to open.
        TestSupport::makeTree(root, {QStringLiteral("A/.nur-versteckt/"), QStringLiteral("B/C/"),
                                     QStringLiteral("D/datei.txt")});
        FolderTree tree;
        QList<TreeChild> children = tree.children(root);
        QCOMPARE(children.size(), 3);
        QCOMPARE(children.at(0).hasSubfolders, false);
        QCOMPARE(children.at(1).hasSubfolders, true);
        QCOMPARE(children.at(2).hasSubfolders, false);

        tree.setShowHidden(true);
        // The listing of root is cached together with its hasSubfolders flags. Dropping the cache
        // makes the next call look again under the new switch, and A then counts its hidden
        // folder.
        tree.invalidate(std::nullopt);
        children = tree.children(root);
        QCOMPARE(children.at(0).hasSubfolders, true);
    }

    void unreadableFolderIsEmpty()
    {
        FolderTree tree;
        // A path that cannot be read gives an empty list, not an error, so callers need no
        // separate case for it.
        QVERIFY(tree.children(TestSupport::home() + QStringLiteral("/gibt-es-nicht")).isEmpty());
        QCOMPARE(FolderTree::hasSubfolders(TestSupport::home() + QStringLiteral("/gibt-es-nicht"), true), false);
    }

    void childrenOnNetworkVolumesAreNotProbed()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("Freigabe/"), QStringLiteral("Lokal/")});
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
        // The table has the layout of Linux's mountinfo. It declares Freigabe a cifs share
        // although it is an ordinary local folder, so both children are equally empty on disk and
        // differ by their mount entry alone.
        TestSupport::writeFile(table, QStringLiteral("28 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                                     "40 28 0:50 / %1 rw - cifs //nas/Fotos rw\n")
                                          .arg(root + QStringLiteral("/Freigabe"))
                                          .toUtf8());
        Volumes::setMountTableFile(table);
        FolderTree tree;
        const QList<TreeChild> children = tree.children(root);
        QCOMPARE(namesOf(children), (QStringList{QStringLiteral("Freigabe"), QStringLiteral("Lokal")}));
        QCOMPARE(children.at(0).hasSubfolders, true); // empty, but never looked into
        QCOMPARE(children.at(1).hasSubfolders, false);
    }

    void invalidateDropsFolderAndParentOnly()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("a/b/c/")});
        const QString a = root + QStringLiteral("/a");
        const QString b = a + QStringLiteral("/b");
        FolderTree tree;
        // These three calls fill the cache. The folders made afterwards can show up just where a
        // listing is read again, which tells dropped entries from kept ones.
        tree.children(root);
        tree.children(a);
        tree.children(b);
        QVERIFY(QDir().mkdir(root + QStringLiteral("/neu-oben")));
        QVERIFY(QDir().mkdir(a + QStringLiteral("/neu-mitte")));
        QVERIFY(QDir().mkdir(b + QStringLiteral("/neu-unten")));

        QSignalSpy version(&tree, &FolderTree::versionChanged);
        // The parent has to go as well, because its listing carries the hasSubfolders flag of b,
        // which a change inside b can turn.
        tree.invalidate(b);
        QCOMPARE(version.count(), 1);
        QCOMPARE(tree.version(), 1);
        QVERIFY(urlsOf(tree.children(b)).contains(b + QStringLiteral("/neu-unten")));
        QVERIFY(urlsOf(tree.children(a)).contains(a + QStringLiteral("/neu-mitte")));
        // The grandparent is still answered from the cache.
        QVERIFY(!urlsOf(tree.children(root)).contains(root + QStringLiteral("/neu-oben")));

        // Without a folder the whole cache is dropped, so the root's new folder appears at last.
        tree.invalidate(std::nullopt);
        QCOMPARE(version.count(), 2);
        QVERIFY(urlsOf(tree.children(root)).contains(root + QStringLiteral("/neu-oben")));
    }

    void revealOpensThePathDown()
    {
        FolderTree tree;
        QSignalSpy expanded(&tree, &FolderTree::expandedChanged);
        // These paths need not exist: reveal works on the path text here and reads no listing to
        // find the way.
        const QString home = QStringLiteral("/home/a");
        const std::optional<SidebarItem> item =
            tree.reveal(QStringLiteral("/home/a/Projekte/2024/Bilder/"), {home, QStringLiteral("/")});
        // The trailing slash of the request is gone in the result. Otherwise the same folder would
        // have two different items.
        QCOMPARE(item, SidebarItem::tree(home, QStringLiteral("/home/a/Projekte/2024/Bilder")));
        // The root and the folders between are opened, the revealed folder itself is not. Both
        // roots contain the path, and the keys belong to the deeper one, /home/a.
        const QSet<TreeKey> keys{{home, QStringLiteral("/home/a")},
                                 {home, QStringLiteral("/home/a/Projekte")},
                                 {home, QStringLiteral("/home/a/Projekte/2024")}};
        QCOMPARE(tree.expanded(), keys);
        QCOMPARE(expanded.count(), 3); // one announcement per opened node
    }

    void revealChoosesTheRoot_data()
    {
        // An empty root column means that no root contains the folder, so reveal must return
        // nothing and open nothing.
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("root");
        QTest::newRow("tiefste Wurzel gewinnt") << QStringList{"/home/a", "/home/a/Dokumente"}
                                                << "/home/a/Dokumente/Rechnungen" << "/home/a/Dokumente";
        QTest::newRow("tiefste Wurzel auch an zweiter Stelle") << QStringList{"/home/a/Dokumente", "/home/a"}
                                                               << "/home/a/Dokumente/Rechnungen" << "/home/a/Dokumente";
        QTest::newRow("Systemlaufwerk") << QStringList{"/home/a", "/"} << "/usr/share/applications" << "/";
        QTest::newRow("Wurzel selbst") << QStringList{"/home/a", "/"} << "/home/a" << "/home/a";
        // "/media/Data2/x" begins with the text "/media/Data" but does not lie inside that folder,
        // so a bare prefix test would choose wrongly.
        QTest::newRow("nur ganze Namen") << QStringList{"/media/Data"} << "/media/Data2/x" << "";
        QTest::newRow("keine Wurzeln") << QStringList{} << "/home/a" << "";
    }

    void revealChoosesTheRoot()
    {
        QFETCH(QStringList, roots);
        QFETCH(QString, folder);
        QFETCH(QString, root);
        FolderTree tree;
        const std::optional<SidebarItem> item = tree.reveal(folder, roots);
        if (root.isEmpty()) {
            QCOMPARE(item, std::nullopt);
            QVERIFY(tree.expanded().isEmpty());
            return;
        }
        QCOMPARE(item, SidebarItem::tree(root, folder));
        // A key pairs a root with a path, so the same folder can be open under one root and closed
        // under another. All keys opened here must belong to the chosen root.
        for (const TreeKey& key : tree.expanded())
            QCOMPARE(key.root, root);
        if (root == folder)
            QVERIFY(tree.expanded().isEmpty()); // a root itself opens nothing
    }

    void collapsingKeepsDescendantsOpen()
    {
        FolderTree tree;
        // Opens /home/a, x and y. Closing x below removes its own key and leaves that of y, so
        // reopening x brings back the earlier view of the branch.
        tree.reveal(QStringLiteral("/home/a/x/y/z"), {QStringLiteral("/home/a")});
        tree.setExpanded({QStringLiteral("/home/a"), QStringLiteral("/home/a/x")}, false);
        QVERIFY(!tree.isExpanded({QStringLiteral("/home/a"), QStringLiteral("/home/a/x")}));
        QVERIFY(tree.isExpanded({QStringLiteral("/home/a"), QStringLiteral("/home/a/x/y")}));
    }

    void modelFollowsTheTree()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("a/b/c/"), QStringLiteral("d/"), QStringLiteral("e.txt")});
        FolderTree tree;
        FolderTreeModel model(tree);
        // The tester follows the model's signals for the rest of the test and reports a broken
        // index, parent or row count as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        showRoot(model, root);
        const QModelIndex node = model.index(0, 0, model.index(0, 0));
        QCOMPARE(model.valueOf(node), SidebarItem::tree(root, root));
        // hasChildren() is true while rowCount() is still 0. A view can thus offer the node for
        // opening before its rows exist.
        QVERIFY(model.hasChildren(node));
        QCOMPARE(model.rowCount(node), 0); // built only when opened

        tree.setExpanded({root, root}, true);
        QCOMPARE(childUrls(model, node), (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/d")}));
        const QModelIndex a = model.index(0, 0, node);
        QVERIFY(model.hasChildren(a));
        QVERIFY(!model.hasChildren(model.index(1, 0, node)));

        // A new listing changes the rows that differ, never the whole model.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // The rows go from a, d to a, b0. That is one insertion and one removal, which the counts
        // below require; a rebuilt list would show up in the signals.
        QVERIFY(QDir().mkdir(root + QStringLiteral("/b0")));
        QVERIFY(QDir().rmdir(root + QStringLiteral("/d")));
        // Dropping the listing is enough: the model notices the change and updates the open node
        // without being told.
        tree.invalidate(root);
        QCOMPARE(childUrls(model, node), (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/b0")}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.index(0, 0, node), a); // the row that stayed keeps its place

        // Revealing opens the path; closing drops the rows but keeps deeper nodes open.
        tree.reveal(root + QStringLiteral("/a/b/c"), {root});
        // Opening a and b on the way makes c a row as well, so b is expected to have one child.
        const QModelIndex b = model.index(0, 0, a);
        QCOMPARE(b.data(FolderTreeModel::UrlRole).toString(), root + QStringLiteral("/a/b"));
        QCOMPARE(model.rowCount(b), 1);
        tree.setExpanded({root, root + QStringLiteral("/a")}, false);
        QCOMPARE(model.rowCount(a), 0);
        tree.setExpanded({root, root + QStringLiteral("/a")}, true);
        // The rows below a were removed and made again, so the earlier index b must not be used
        // any more and the node is looked up from the top. Its single row shows that b stayed open
        // while a was closed.
        QCOMPARE(model.rowCount(model.index(0, 0, model.index(0, 0, node))), 1);
        QCOMPARE(reset.count(), 0);
        QVERIFY(model.indexOf(SidebarItem::tree(root, root + QStringLiteral("/a/b/c"))).isValid());
    }

    void networkFolderIsReadOffTheMainThread()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("server"));
        TestSupport::makeTree(root, {QStringLiteral("Fotos/"), QStringLiteral("Musik/")});
        // From here on the local folder counts as a network share, which is what sends its listing
        // to the background reader.
        TestSupport::mountAsShare(root);
        FolderTree tree;
        // The reader blocks as a hanging server would, until the test lets it go.
        QSemaphore go;
        // Let go also when a check fails, so the held reads end with the test.
        const auto letGo = qScopeGuard([&go] { go.release(100); });
        holdReads(tree, go);
        FolderTreeModel model(tree);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        showRoot(model, root);
        const QModelIndex node = model.index(0, 0, model.index(0, 0));
        QSignalSpy loaded(&tree, &FolderTree::childrenLoaded);
        tree.setExpanded({root, root}, true);
        QVERIFY(tree.isLoading(root));
        // While the listing is missing, one placeholder row stands in for the children.
        QCOMPARE(model.rowCount(node), 1);
        QCOMPARE(model.kindOf(model.index(0, 0, node)), FolderTreeModel::RowKind::loading);

        // The main thread keeps running while the read hangs.
        int ticks = 0;
        // The timer can fire just while the main event loop runs. Five ticks with the read still
        // held show that the window would stay responsive.
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(1);
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(tree.isLoading(root));
        QCOMPARE(loaded.count(), 0);

        // One permit lets one read go on. Its result replaces the placeholder with the real rows.
        go.release();
        QVERIFY(loaded.wait(TestSupport::kPatience));
        QVERIFY(!tree.isLoading(root));
        QCOMPARE(childUrls(model, node), (QStringList{root + QStringLiteral("/Fotos"), root + QStringLiteral("/Musik")}));
        // Children on the share are offered for opening without a look inside.
        QVERIFY(model.hasChildren(model.index(0, 0, node)));
    }

    void bigFolderIsReadOffTheMainThread_data()
    {
        // The row false puts the files into the opened folder, true into its subfolder "Viele". In
        // the second case the folder itself is small, and the look inside the subfolder is what
        // makes the read large.
        QTest::addColumn<bool>("bigChild");
        QTest::newRow("viele Dateien im Ordner selbst") << false;
        QTest::newRow("viele Dateien in einem Unterordner") << true;
    }

    void bigFolderIsReadOffTheMainThread()
    {
        // Reading it, with the looks into its subfolders, takes more entries than the
        // window reads at once: it is read on a worker, into the same listing. The big
        // subfolder holds a hidden folder, so its link count does not tell that it has
        // none to show and its names are read.
        QFETCH(bool, bigChild);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("Viele/.versteckt/"), QStringLiteral("Mit Unterordner/Unter/"),
                                     QStringLiteral("a.txt")});
        const QString filled = bigChild ? root + QStringLiteral("/Viele") : root;
        // Because of <= this makes kReadAtOnce + 1 files, one more than the limit, so the read
        // must go to the background even if nothing else counted.
        for (int i = 0; i <= FolderTree::kReadAtOnce; ++i) {
            QFile file(QStringLiteral("%1/Datei %2").arg(filled).arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The direct call does not pass through the held reader, so it gives the expected listing
        // at once.
        const QList<TreeChild> expected = FolderTree::read(root, false);
        QCOMPARE(namesOf(expected), (QStringList{QStringLiteral("Mit Unterordner"), QStringLiteral("Viele")}));

        FolderTree tree;
        QSemaphore go;
        const auto letGo = qScopeGuard([&go] { go.release(100); });
        holdReads(tree, go);
        FolderTreeModel model(tree);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        showRoot(model, root);
        const QModelIndex node = model.index(0, 0, model.index(0, 0));
        QSignalSpy loaded(&tree, &FolderTree::childrenLoaded);
        tree.setExpanded({root, root}, true);
        QVERIFY(tree.isLoading(root));
        QCOMPARE(model.rowCount(node), 1);
        QCOMPARE(model.kindOf(model.index(0, 0, node)), FolderTreeModel::RowKind::loading);
        QCOMPARE(model.data(model.index(0, 0, node), Qt::DisplayRole).toString(), QStringLiteral("Lade Ordner …"));

        go.release();
        QVERIFY(loaded.wait(TestSupport::kPatience));
        // Once loaded, the listing comes from the cache. It has to equal the direct read, so a
        // folder looks the same whichever way it was read.
        QCOMPARE(urlsOf(tree.children(root)), urlsOf(expected));
        QCOMPARE(childUrls(model, node), urlsOf(expected));
        // "Mit Unterordner" is row 0 and has a visible subfolder. "Viele" is row 1 and holds just
        // a hidden one, so it must not be offered for opening.
        QVERIFY(model.hasChildren(model.index(0, 0, node)));
        QVERIFY(!model.hasChildren(model.index(1, 0, node)));
    }

    void lateListingOfAnInvalidatedFolderIsDropped()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("server2"));
        TestSupport::makeTree(root, {QStringLiteral("Alt/")});
        TestSupport::mountAsShare(root);
        FolderTree tree;
        // The gates outlive the test: a read let through at its end may wake only after the
        // test has returned, and must not wait on a gate that is gone.
        struct Gates {
            // started counts listings that have been read, go lets them be handed back, and passed
            // counts the readers that have got through.
            QSemaphore started, go, passed;
        };
        const auto gates = std::make_shared<Gates>();
        tree.setBackgroundReader([gates](const QString& url, bool hidden) {
            // Reading before the wait, the reverse of holdReads(), fixes the old content in the
            // list. It can then arrive late, after the folder has changed.
            QList<TreeChild> list = FolderTree::read(url, hidden);
            gates->started.release();
            gates->go.acquire();
            gates->passed.release();
            return list;
        });
        QSignalSpy loaded(&tree, &FolderTree::childrenLoaded);
        QVERIFY(tree.children(root).isEmpty());
        // Without this wait, Neu could be made before the first read and would then appear in the
        // listing that is meant to be outdated.
        QVERIFY(gates->started.tryAcquire(1, TestSupport::kPatience)); // the old listing has been read
        QVERIFY(QDir().mkdir(root + QStringLiteral("/Neu")));
        // Invalidating ends the loading state although the first reader is still held. Its result
        // no longer belongs to the folder's current state.
        tree.invalidate(root);
        QVERIFY(!tree.isLoading(root));
        gates->go.release();
        // The second read is the one that counts.
        QVERIFY(tree.children(root).isEmpty());
        // Two reads may be waiting by now, and it does not matter which takes which permit, since
        // two are given in all.
        gates->go.release();
        QVERIFY(loaded.wait(TestSupport::kPatience));
        // One signal for two reads: the outdated listing is dropped without being announced, and
        // the one kept holds both Alt and Neu.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(urlsOf(tree.children(root)), (QStringList{root + QStringLiteral("/Alt"), root + QStringLiteral("/Neu")}));
        // Waits until both readers have passed the gate, so that neither is still held when the
        // test returns.
        QVERIFY(gates->passed.tryAcquire(2, TestSupport::kPatience));
    }

    void volumeBar_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<QString>("caption");
        // The limit itself is not critical: 900 of 1000 used is exactly 90 % and gives false,
        // while 905 is 90.5 % and gives true. Sizes count in steps of 1000, so 1000 bytes read as
        // 1 KB.
        QTest::newRow("genau 90 %") << qint64(1000) << qint64(100) << qint64(900) << false << "100 Byte frei von 1 KB";
        QTest::newRow("90,5 %") << qint64(1000) << qint64(95) << qint64(905) << true << "95 Byte frei von 1 KB";
        // More free than total would make the used part negative, 1000000 - 1500000; it is held at
        // 0. The caption still states the free space as given.
        QTest::newRow("mehr frei als gesamt") << qint64(1000000) << qint64(1500000) << qint64(0) << false
                                              << "1,5 MB frei von 1 MB";
        // A total of 0 must not be divided by. It counts as not critical.
        QTest::newRow("unbekannt") << qint64(0) << qint64(0) << qint64(0) << false << "0 Byte frei von 0 Byte";
    }

    void volumeBar()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, free);
        QFETCH(qint64, used);
        QFETCH(bool, critical);
        QFETCH(QString, caption);
        QCOMPARE(VolumeInfo::used(total, free), used);
        QCOMPARE(VolumeInfo::isCritical(total, free), critical);
        QCOMPARE(VolumeInfo::caption(total, free), caption);
    }

    void volumeInfoReadsInTheBackground()
    {
        VolumeInfo info(TestSupport::home());
        // The constructor returns before anything has been read. Until then the total is 0 and the
        // last part of the path serves as the name.
        QCOMPARE(info.total(), 0);
        QCOMPARE(info.shownName(), QFileInfo(TestSupport::home()).fileName());
        QSignalSpy changed(&info, &VolumeInfo::changed);
        // The wait runs the event loop, through which the result of the background read comes in.
        QVERIFY(changed.wait(TestSupport::kPatience));
        QVERIFY(info.total() > 0);
        QVERIFY(!info.name().isEmpty());
    }

    void volumeName_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        // A label wins over the other sources. Without one, the name depends on the mount point:
        // "/" has its own, a gvfs share is named by the mount backend, and the rest fall back to
        // "Laufwerk".
        QTest::newRow("Bezeichnung") << "/media/a/STICK" << "Urlaub" << "Urlaub";
        QTest::newRow("Startlaufwerk") << "/" << "" << "Dateisystem";
        QTest::newRow("anderes Laufwerk") << "/mnt/platte" << "" << "Laufwerk";
        QTest::newRow("gvfs-Freigabe") << "$RUN/gvfs/smb-share:server=nas,share=fotos" << "" << "fotos auf nas";
    }

    void volumeName()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, label);
        QFETCH(QString, name);
        // The runtime folder differs between sessions, so the table holds a placeholder that is
        // filled in here.
        mountPoint.replace(QStringLiteral("$RUN"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        GioMounts::setBackend(GioMounts::Backend{
            [](const QString&) { return false; }, [](const QString&) {},
            [](const QString& path) -> std::optional<QString> {
                if (path.endsWith(u"share=fotos"))
                    return QStringLiteral("fotos auf nas");
                return std::nullopt;
            }});
        // An empty label column stands for a volume without a label and is passed as nullopt.
        QCOMPARE(VolumeName::of(mountPoint, label.isEmpty() ? std::nullopt : std::optional<QString>(label)), name);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_FolderTree)
#include "tst_FolderTree.moc"
