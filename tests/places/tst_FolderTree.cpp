#include "core/Volumes.h"
#include "places/FolderTree.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

QStringList urlsOf(const QList<TreeChild>& children)
{
    QStringList urls;
    for (const TreeChild& child : children)
        urls.append(child.url);
    return urls;
}

QStringList namesOf(const QList<TreeChild>& children)
{
    QStringList names;
    for (const TreeChild& child : children)
        names.append(QFileInfo(child.url).fileName());
    return names;
}

} // namespace

class tst_FolderTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Volumes::setMountTableFile({});
    }

    void listsFoldersInNameOrder()
    {
        const QString root = TestSupport::makeFolder();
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
        TestSupport::makeTree(root, {QStringLiteral("A/.nur-versteckt/"), QStringLiteral("B/C/"),
                                     QStringLiteral("D/datei.txt")});
        FolderTree tree;
        QList<TreeChild> children = tree.children(root);
        QCOMPARE(children.size(), 3);
        QCOMPARE(children.at(0).hasSubfolders, false);
        QCOMPARE(children.at(1).hasSubfolders, true);
        QCOMPARE(children.at(2).hasSubfolders, false);

        tree.setShowHidden(true);
        tree.invalidate(std::nullopt);
        children = tree.children(root);
        QCOMPARE(children.at(0).hasSubfolders, true);
    }

    void unreadableFolderIsEmpty()
    {
        FolderTree tree;
        QVERIFY(tree.children(TestSupport::home() + QStringLiteral("/gibt-es-nicht")).isEmpty());
        QCOMPARE(FolderTree::hasSubfolders(TestSupport::home() + QStringLiteral("/gibt-es-nicht"), true), false);
    }

    void childrenOnNetworkVolumesAreNotProbed()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("Freigabe/"), QStringLiteral("Lokal/")});
        const QString table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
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
        tree.children(root);
        tree.children(a);
        tree.children(b);
        QVERIFY(QDir().mkdir(root + QStringLiteral("/neu-oben")));
        QVERIFY(QDir().mkdir(a + QStringLiteral("/neu-mitte")));
        QVERIFY(QDir().mkdir(b + QStringLiteral("/neu-unten")));

        QSignalSpy version(&tree, &FolderTree::versionChanged);
        tree.invalidate(b);
        QCOMPARE(version.count(), 1);
        QCOMPARE(tree.version(), 1);
        QVERIFY(urlsOf(tree.children(b)).contains(b + QStringLiteral("/neu-unten")));
        QVERIFY(urlsOf(tree.children(a)).contains(a + QStringLiteral("/neu-mitte")));
        // The grandparent is still answered from the cache.
        QVERIFY(!urlsOf(tree.children(root)).contains(root + QStringLiteral("/neu-oben")));

        tree.invalidate(std::nullopt);
        QCOMPARE(version.count(), 2);
        QVERIFY(urlsOf(tree.children(root)).contains(root + QStringLiteral("/neu-oben")));
    }

    void revealOpensThePathDown()
    {
        FolderTree tree;
        QSignalSpy expanded(&tree, &FolderTree::expandedChanged);
        const QString home = QStringLiteral("/home/a");
        const std::optional<SidebarItem> item =
            tree.reveal(QStringLiteral("/home/a/Projekte/2024/Bilder/"), {home, QStringLiteral("/")});
        QCOMPARE(item, SidebarItem::tree(home, QStringLiteral("/home/a/Projekte/2024/Bilder")));
        const QSet<TreeKey> keys{{home, QStringLiteral("/home/a")},
                                 {home, QStringLiteral("/home/a/Projekte")},
                                 {home, QStringLiteral("/home/a/Projekte/2024")}};
        QCOMPARE(tree.expanded(), keys);
        QCOMPARE(expanded.count(), 3); // one announcement per opened node
    }

    void revealChoosesTheRoot_data()
    {
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("root");
        QTest::newRow("tiefste Wurzel gewinnt") << QStringList{"/home/a", "/home/a/Dokumente"}
                                                << "/home/a/Dokumente/Rechnungen" << "/home/a/Dokumente";
        QTest::newRow("tiefste Wurzel auch an zweiter Stelle") << QStringList{"/home/a/Dokumente", "/home/a"}
                                                               << "/home/a/Dokumente/Rechnungen" << "/home/a/Dokumente";
        QTest::newRow("Systemlaufwerk") << QStringList{"/home/a", "/"} << "/usr/share/applications" << "/";
        QTest::newRow("Wurzel selbst") << QStringList{"/home/a", "/"} << "/home/a" << "/home/a";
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
        for (const TreeKey& key : tree.expanded())
            QCOMPARE(key.root, root);
        if (root == folder)
            QVERIFY(tree.expanded().isEmpty()); // a root itself opens nothing
    }

    void collapsingKeepsDescendantsOpen()
    {
        FolderTree tree;
        tree.reveal(QStringLiteral("/home/a/x/y/z"), {QStringLiteral("/home/a")});
        tree.setExpanded({QStringLiteral("/home/a"), QStringLiteral("/home/a/x")}, false);
        QVERIFY(!tree.isExpanded({QStringLiteral("/home/a"), QStringLiteral("/home/a/x")}));
        QVERIFY(tree.isExpanded({QStringLiteral("/home/a"), QStringLiteral("/home/a/x/y")}));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FolderTree)
#include "tst_FolderTree.moc"
