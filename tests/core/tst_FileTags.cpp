/*
 * Tests the tags of files, stored as a comma-separated list of names in an extended attribute:
 * reading, colours, toggling, removal and search through a folder tree. Many tests plant the
 * attribute's bytes with setRaw, act through FileTags and then read the tags back. Planting them
 * directly allows contents that the regular writing path might refuse or change. The folder
 * prepared by init() is the only state the tests keep in the class. Searches also look at what
 * lies elsewhere in the home folder when they are given no root.
 */
#include "core/FileTags.h"
#include "core/FolderSearch.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/TagAttribute.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <vector>

namespace {

// Joins with exactly one slash and tidies nothing. The search results are compared with these
// strings character by character, so folder must not end in a slash.
QString path(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

// Stores the bytes as they are, past the checks of TagAttribute::write, so that invalid UTF-8 or
// any normal form can be planted. Flags of 0 create the attribute or replace it, and lsetxattr
// acts on a link itself, not on its target. A failed comparison here is recorded and leaves only
// this helper; the calling test goes on.
void setRaw(const QString& file, const QByteArray& value)
{
    QCOMPARE(lsetxattr(Paths::encode(file).constData(), TagAttribute::name, value.constData(), value.size(), 0), 0);
}

} // namespace

class tst_FileTags : public QObject {
    Q_OBJECT

    QString m_folder;

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of a data-driven one.
    // Skipping here keeps the test itself from running, so the tests need no check of their own
    // for attribute support.
    void init()
    {
        m_folder = TestSupport::makeFolder(QStringLiteral("tags"));
        if (!TestSupport::supportsUserXattrs(m_folder))
            QSKIP("the file system of the temporary folder keeps no user xattrs (user.xdg.tags cannot be stored)");
    }

    void standardTagsInOrder()
    {
        QStringList names;
        for (const FileTags::Tag& tag : FileTags::all())
            names.append(tag.name);
        QCOMPARE(names, (QStringList{"Rot", "Orange", "Gelb", "Grün", "Blau", "Lila", "Grau"}));
    }

    void colours_data()
    {
        // Each row gives a tag name and the standard tag whose colour it must get. English names
        // share the German tag's colour, but case counts: "Red" is known, "RED" and "rot" are not.
        // The last row writes ü as u and U+0308 and must still match the composed name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sameAs"); // empty: the secondary colour
        QTest::newRow("Rot") << "Rot" << "Rot";
        QTest::newRow("englisch Red") << "Red" << "Rot";
        QTest::newRow("englisch Purple") << "Purple" << "Lila";
        QTest::newRow("englisch Gray") << "Gray" << "Grau";
        QTest::newRow("Orange in beiden Sprachen") << "Orange" << "Orange";
        QTest::newRow("klein geschrieben") << "rot" << "";
        QTest::newRow("groß geschrieben") << "RED" << "";
        QTest::newRow("eigene Markierung") << "Projekt Alpha" << "";
        QTest::newRow("leer") << "" << "";
        QTest::newRow("Grün zerlegt") << QStringLiteral("Gru\u0308n") << "Grün";
    }
    void colours()
    {
        QFETCH(QString, name);
        QFETCH(QString, sameAs);
        // Asking for an unknown name yields the fallback colour, so the test needs no fixed colour
        // value of its own.
        const QColor secondary = FileTags::color(QStringLiteral("gibt es nicht"));
        if (sameAs.isEmpty()) {
            QCOMPARE(FileTags::color(name), secondary);
            return;
        }
        // A non-empty sameAs has to be spelled like a name in FileTags::all(), since the element
        // found is dereferenced next.
        const auto tag = std::find_if(FileTags::all().begin(), FileTags::all().end(),
                                      [&](const FileTags::Tag& t) { return t.name == sameAs; });
        QCOMPARE(FileTags::color(name), tag->color);
        // If a standard tag had the fallback colour, the comparison above could not tell a
        // recognised name from an unknown one.
        QVERIFY(tag->color != secondary);
    }

    void readsTagsOrNothing()
    {
        const QString file = TestSupport::writeFile(path(m_folder, QStringLiteral("a.txt")));
        QCOMPARE(FileTags::tags(file), QStringList());
        setRaw(file, "Projekt,Rot");
        QCOMPARE(FileTags::tags(file), (QStringList{"Projekt", "Rot"}));
        // A missing file and a file without tags both give an empty list; tags() alone does not
        // tell them apart.
        QCOMPARE(FileTags::tags(path(m_folder, QStringLiteral("fehlt"))), QStringList());
    }

    // One item tagged and one not: the tag is added to the other; once both carry
    // it, it is removed from both. Other tags stay in place.
    void toggleOnAMix()
    {
        const QString first = TestSupport::writeFile(path(m_folder, QStringLiteral("eins.txt")));
        const QString second = TestSupport::writeFile(path(m_folder, QStringLiteral("zwei.txt")));
        QDir().mkpath(path(m_folder, QStringLiteral("Ordner")));
        const QString folder = path(m_folder, QStringLiteral("Ordner"));
        setRaw(first, "Projekt,Rot");
        setRaw(folder, "Blau");
        const QStringList items{first, second, folder};
        // carries() asks whether all items have the tag. Only one of the three does, so the toggle
        // that follows adds it.
        QVERIFY(!FileTags::carries(QStringLiteral("Rot"), items));

        QVERIFY(FileTags::toggle(QStringLiteral("Rot"), items).ok());
        // The item that already had the tag gets no second copy. Where it is added, it goes to the
        // end, as in "Blau,Rot" below.
        QCOMPARE(FileTags::tags(first), (QStringList{"Projekt", "Rot"}));
        QCOMPARE(FileTags::tags(second), QStringList{"Rot"});
        QCOMPARE(FileTags::tags(folder), (QStringList{"Blau", "Rot"}));
        QVERIFY(FileTags::carries(QStringLiteral("Rot"), items));

        (void)FileTags::toggle(QStringLiteral("Rot"), items);
        QCOMPARE(FileTags::tags(first), QStringList{"Projekt"});
        QCOMPARE(FileTags::tags(second), QStringList());
        QCOMPARE(FileTags::tags(folder), QStringList{"Blau"});
        // An empty selection carries nothing, although "all of none" would be true in logic.
        QVERIFY(!FileTags::carries(QStringLiteral("Rot"), {}));
    }

    // Tags the user did not touch keep their bytes, also those that are no UTF-8.
    void untouchedTagsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QByteArray>("expected");
        // In Latin-1, 0xE9 is é; alone it is no valid UTF-8. Decoding the whole list to QString
        // and encoding it again would turn it into a replacement character, so the untouched parts
        // have to be carried over as bytes.
        QTest::newRow("hinzu neben Latin-1") << QByteArray("caf\xe9") << "Rot" << QByteArray("caf\xe9,Rot");
        QTest::newRow("weg neben Latin-1") << QByteArray("caf\xe9,Rot,x\xff\xfey") << "Rot"
                                           << QByteArray("caf\xe9,x\xff\xfey");
        // 0xC3 opens a two-byte character but is followed by the comma. It must neither swallow
        // the separator nor pass for Grün, so Grün is added as a third tag.
        QTest::newRow("halbes UTF-8-Zeichen") << QByteArray("Gr\xc3,Blau") << "Grün" << QByteArray("Gr\xc3,Blau,Grün");
        // The spaces around a name belong to its stored bytes and stay when a neighbouring tag is
        // removed.
        QTest::newRow("Leerzeichen bleiben") << QByteArray(" Projekt ,Rot") << "Rot" << QByteArray(" Projekt ");
        QTest::newRow("nur die Fremdbytes") << QByteArray("\xe9\xe9") << "Blau" << QByteArray("\xe9\xe9,Blau");
        QTest::newRow("zerlegtes Grün weg, zerlegtes Café bleibt")
            << QByteArray("Gru\xcc\x88n,Cafe\xcc\x81") << "Grün" << QByteArray("Cafe\xcc\x81");
        // Names are matched regardless of normal form on either side, yet only for the comparison:
        // Cafe with its combining accent is written back decomposed, as it was.
        QTest::newRow("zerlegt gefragt, zusammengesetzt gespeichert")
            << QByteArray("Gr\xc3\xbcn,Cafe\xcc\x81") << QStringLiteral("Gru\u0308n") << QByteArray("Cafe\xcc\x81");
        QTest::newRow("zerlegtes Café bleibt, Grün hinzu")
            << QByteArray("Cafe\xcc\x81") << "Grün" << QByteArray("Cafe\xcc\x81,Gr\xc3\xbcn");
    }

    void untouchedTagsKeepTheirBytes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, tag);
        QFETCH(QByteArray, expected);
        const QString file = TestSupport::writeFile(path(m_folder, QStringLiteral("bytes.txt")));
        setRaw(file, stored);
        // With a single file, the toggle adds the tag if the file lacks it and removes it
        // otherwise, so the stored bytes of the row decide the direction.
        QVERIFY(FileTags::toggle(tag, {file}).ok());
        char value[256];
        // Reads the attribute directly, because tags() returns decoded text and could hide a
        // changed byte. 256 bytes are ample for the rows above; a longer value would make the call
        // fail with -1. The value has no closing zero, so its length must be used.
        const ssize_t length = lgetxattr(Paths::encode(file).constData(), TagAttribute::name, value, sizeof value);
        QVERIFY(length >= 0);
        QCOMPARE(QByteArray(value, length), expected);
    }

    void doubleOccurrenceGoesAtOnce()
    {
        const QString file = TestSupport::writeFile(path(m_folder, QStringLiteral("doppelt.txt")));
        // Removing just the first match would leave "Grün,Rot", and the file would still carry the
        // tag after the user took it away.
        setRaw(file, "Rot,Grün,Rot");
        (void)FileTags::toggle(QStringLiteral("Rot"), {file});
        QCOMPARE(FileTags::tags(file), QStringList{"Grün"});
    }

    // A name stored in another Unicode form ("u" and a combining diaeresis) is the
    // same tag: it counts as carried, goes when the tag is removed, and is found.
    void otherNormalFormIsTheSameTag()
    {
        const QString decomposed = TestSupport::writeFile(path(m_folder, QStringLiteral("zerlegt.txt")));
        const QString composed = TestSupport::writeFile(path(m_folder, QStringLiteral("zusammen.txt")));
        // The bytes CC 88 are U+0308 in UTF-8, so this name is u with a combining diaeresis; C3 BC
        // in the next line is the single character ü.
        setRaw(decomposed, "Projekt,Gru\xcc\x88n");
        setRaw(composed, "Gr\xc3\xbcn");
        const QString green = QStringLiteral("Grün");
        QVERIFY(FileTags::carries(green, {decomposed}));
        QVERIFY(FileTags::carries(green, {decomposed, composed}));
        // Compared without sorting, so the test also expects zerlegt.txt before zusammen.txt.
        QCOMPARE(FileTags::find(green, m_folder), (QStringList{decomposed, composed}));
        QCOMPARE(FileTags::find(QStringLiteral("Gru\u0308n"), m_folder), (QStringList{decomposed, composed}));

        // Both files count as carrying Grün, each in its own form, so this toggle removes it from
        // both instead of adding a composed copy to the first.
        QVERIFY(FileTags::toggle(green, {decomposed, composed}).ok());
        QCOMPARE(FileTags::tags(decomposed), QStringList{"Projekt"});
        QCOMPARE(FileTags::tags(composed), QStringList());
    }

    void englishNameIsAnotherTag()
    {
        const QString file = TestSupport::writeFile(path(m_folder, QStringLiteral("en.txt")));
        setRaw(file, "Red");
        // Red and Rot share a colour but remain two tags. The toggle therefore adds Rot beside Red
        // and replaces nothing.
        QVERIFY(!FileTags::carries(QStringLiteral("Rot"), {file}));
        (void)FileTags::toggle(QStringLiteral("Rot"), {file});
        QCOMPARE(FileTags::tags(file), (QStringList{"Red", "Rot"}));
    }

    void commaIsRefused()
    {
        const QString file = TestSupport::writeFile(path(m_folder, QStringLiteral("komma.txt")));
        setRaw(file, "Blau");
        // The comma separates the names in the attribute: "A,B" would be read back as the two tags
        // A and B.
        const Expected<void> refused = FileTags::toggle(QStringLiteral("A,B"), {file});
        QCOMPARE(refused.errorText(), QStringLiteral("Eine Markierung darf kein Komma enthalten: „A,B“"));
        // The refusal is the program's own and comes with a text for the user, so it carries no
        // system error number. The lower layer, TagAttribute::write, reports the same case as
        // EINVAL.
        QCOMPARE(refused.errorCode(), 0);
        QCOMPARE(FileTags::tags(file), QStringList{"Blau"});
        QCOMPARE(TagAttribute::write(file, {QStringLiteral("A,B")}).errorCode(), EINVAL);
        QCOMPARE(FileTags::tags(file), QStringList{"Blau"});
        QVERIFY(FileTags::find(QStringLiteral("A,B")).isEmpty());
    }

    // A vanished item is skipped and nothing is created for it; the others change.
    void vanishedItemIsSkipped()
    {
        // The missing item comes first in the list passed to toggle(), so stopping at the first
        // failure would leave da.txt without its tag.
        const QString file = TestSupport::writeFile(path(m_folder, QStringLiteral("da.txt")));
        const QString gone = path(m_folder, QStringLiteral("weg.txt"));
        (void)FileTags::toggle(QStringLiteral("Gelb"), {gone, file});
        QCOMPARE(FileTags::tags(file), QStringList{"Gelb"});
        QVERIFY(!QFile::exists(gone));
    }

    // Tags that exist but cannot be read at the moment are not replaced.
    void unreadableItemKeepsItsTags()
    {
        if (geteuid() == 0)
            QSKIP("root reads every item's attributes, so a read failure cannot be staged here");
        const QString locked = path(m_folder, QStringLiteral("gesperrt"));
        const QString file = TestSupport::writeFile(path(locked, QStringLiteral("a.txt")));
        const QString other = TestSupport::writeFile(path(m_folder, QStringLiteral("b.txt")));
        setRaw(file, "Projekt");
        // Without the execute permission, names inside the folder cannot be looked up. The file
        // still exists, but access to its attribute is denied, which must not be taken for "has no
        // tags".
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        (void)FileTags::toggle(QStringLiteral("Rot"), {file, other});
        // Access is restored before the comparisons: tags() needs it to read the file, and a
        // failed comparison would leave the test with the folder still locked.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(FileTags::tags(file), QStringList{"Projekt"});
        QCOMPARE(FileTags::tags(other), QStringList{"Rot"});
    }

    void removeAllTakesOwnTagsToo()
    {
        const QString a = TestSupport::writeFile(path(m_folder, QStringLiteral("a.txt")));
        const QString b = TestSupport::writeFile(path(m_folder, QStringLiteral("b.txt")));
        setRaw(a, "Rot,Projekt Alpha");
        // The second file has no attribute to remove, and its presence must not disturb the
        // removal from the first.
        FileTags::removeAll({a, b});
        QCOMPARE(FileTags::tags(a), QStringList());
        QCOMPARE(FileTags::tags(b), QStringList());
    }

    void findWalksTheHomeFolder()
    {
        // The test's home is a fresh temporary folder; the hits live below it.
        const QString root = TestSupport::makeFolder(QStringLiteral("suche"));
        TestSupport::makeTree(root, {"a.txt", "b.txt", "Tief/er/c.txt", "Tief/d.txt", ".versteckt/e.txt", ".f.txt",
                                     "Ordner/"});
        const QString outside = TestSupport::makeFolder(QStringLiteral("draussen"));
        const QString outsideFile = TestSupport::writeFile(path(outside, QStringLiteral("x.txt")));
        // Three of these are hits for Rot below root: a.txt, Tief/er/c.txt and the folder Ordner
        // itself. Red and rot are other tags, entries that are hidden or lie in a hidden folder
        // are passed over, and the file outside could be reached from here only through the link.
        setRaw(path(root, "a.txt"), "Rot");
        setRaw(path(root, "b.txt"), "Red");
        setRaw(path(root, "Tief/er/c.txt"), "Projekt,Rot");
        setRaw(path(root, "Tief/d.txt"), "rot");
        setRaw(path(root, ".versteckt/e.txt"), "Rot");
        setRaw(path(root, ".f.txt"), "Rot");
        setRaw(path(root, "Ordner"), "Rot");
        setRaw(outsideFile, "Rot");
        QVERIFY(QFile::link(outside, path(root, "Verweis")));

        QStringList found = FileTags::find(QStringLiteral("Rot"), root);
        // Sorted because the order of the walk does not matter here. Capitals come before small
        // letters, which puts a.txt last.
        found.sort();
        QCOMPARE(found, (QStringList{path(root, "Ordner"), path(root, "Tief/er/c.txt"), path(root, "a.txt")}));
        QCOMPARE(FileTags::find(QStringLiteral("Projekt"), root), QStringList{path(root, "Tief/er/c.txt")});
        QVERIFY(FileTags::find(QStringLiteral("Lila"), root).isEmpty());
        // An empty name matches nothing, not even files without tags, and a root that does not
        // exist gives an empty result as well.
        QVERIFY(FileTags::find(QString(), root).isEmpty());
        QVERIFY(FileTags::find(QStringLiteral("Rot"), path(root, "fehlt")).isEmpty());

        // Without a folder, the search covers the home folder.
        QStringList inHome = FileTags::find(QStringLiteral("Rot"));
        // Looks for single hits instead of comparing the whole list, because folders made by other
        // tests under the same home may hold Rot too.
        QVERIFY(inHome.contains(path(root, "a.txt")));
        QVERIFY(inHome.contains(outsideFile)); // reached as itself, not through the link
        QCOMPARE(inHome.count(outsideFile), 1);
    }

    void findLeavesOutThePhotoLibrary()
    {
        const QString inLibrary =
            TestSupport::writeFile(path(KnownFolders::photoLibrary(), QStringLiteral("IMG_0001.jpg")));
        const QString beside = TestSupport::writeFile(path(KnownFolders::pictures(), QStringLiteral("Urlaub/b.jpg")));
        setRaw(inLibrary, "Bibliothek");
        setRaw(beside, "Bibliothek");
        // Both files carry the same tag, so only their place explains the difference. The whole
        // list can be compared because no other test here uses this tag name.
        QCOMPARE(FileTags::find(QStringLiteral("Bibliothek")), QStringList{beside});
    }

    void entriesDeeperThanTheLongestPathKeepTheirTags()
    {
        // A file whose whole path is longer than the kernel takes (PATH_MAX): the walks
        // reach it folder by folder, and so must the reading of its tags.
        const QString root = TestSupport::makeFolder(QStringLiteral("tief"));
        const QByteArray step(200, 'o');
        // Holds one open descriptor per level, the root at index 0, and each folder is the parent
        // of the next. They are kept open because they are also the way back when the chain is
        // removed.
        std::vector<int> folders{::open(Paths::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        QString deep = root;
        // Each level adds 201 characters, the slash included. With a root path of 40 characters
        // and a PATH_MAX of 4096, 20 levels give 4060, so a 21st is made and the path reaches
        // 4261.
        while (deep.size() <= PATH_MAX) {
            // The length limit applies to the path handed to a call. Relative to the descriptor of
            // the parent, that is just the 200 characters of one name.
            QCOMPARE(::mkdirat(folders.back(), step.constData(), 0755), 0);
            folders.push_back(::openat(folders.back(), step.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            QVERIFY(folders.back() >= 0);
            // Builds the expected result only; this string is never passed to the system, which
            // would refuse it as too long.
            deep += u'/' + QString::fromLatin1(step);
        }
        const int file = ::openat(folders.back(), "Tiefer Brief.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        // Set through the open file, since setRaw would need the full path. The 3 is the length of
        // "Rot" without its closing zero.
        QCOMPARE(::fsetxattr(file, TagAttribute::name, "Rot", 3, 0), 0);
        ::close(file);
        deep += QStringLiteral("/Tiefer Brief.txt");

        // Both searches run before the chain is removed, but their results are compared
        // afterwards: a failed comparison returns at once and would leave the deep folders behind.
        const QStringList tagged = FileTags::find(QStringLiteral("Rot"), root);
        const std::atomic_bool cancelled{false};
        const std::optional<QList<FileItem>> hits = FolderSearch::find(root, QStringLiteral("tiefer"), false, cancelled);

        // The chain is removed by its descriptors: its paths are too long to name it.
        QCOMPARE(::unlinkat(folders.back(), "Tiefer Brief.txt", 0), 0);
        // Goes from the deepest folder upwards, because a folder can be removed only when it is
        // empty. Each is closed and then removed through its parent's descriptor. Level 0, the
        // root, is not removed, and its descriptor is closed after the loop.
        for (size_t level = folders.size() - 1; level > 0; --level) {
            ::close(folders[level]);
            QCOMPARE(::unlinkat(folders[level - 1], step.constData(), AT_REMOVEDIR), 0);
        }
        ::close(folders.front());

        QCOMPARE(tagged, QStringList{deep});
        QVERIFY(hits);
        // The folder names consist of the letter o alone, so only the file can match. It is named
        // "Tiefer Brief.txt" and the search asked for "tiefer", so case does not count here,
        // unlike in the search for tags.
        QCOMPARE(hits->size(), 1);
        QCOMPARE(hits->first().url(), deep);
        QCOMPARE(hits->first().tags, QStringList{QStringLiteral("Rot")});
    }

    void quoteInTheNameIsSearchedAsItIs()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("zitat"));
        const QString file = TestSupport::writeFile(path(root, QStringLiteral("a.txt")));
        QVERIFY(FileTags::toggle(QStringLiteral("Projekt \"A\""), {file}).ok());
        QCOMPARE(FileTags::find(QStringLiteral("Projekt \"A\""), root), QStringList{file});
        // The quotes are part of the name: without them it is a different tag, not a looser way to
        // ask for the same one.
        QVERIFY(FileTags::find(QStringLiteral("Projekt A"), root).isEmpty());
    }
};

// The class is defined in a .cpp file, so the code that moc generates for Q_OBJECT has to be
// included after it; otherwise the meta-object that Qt Test finds the slots through would be
// undefined when linking.
ORVALIS_TEST_GUILESS_MAIN(tst_FileTags)
#include "tst_FileTags.moc"
