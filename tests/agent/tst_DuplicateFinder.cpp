/*
 * Checks the duplicate finder against real files in fresh test folders: what counts as equal,
 * which file of a group is kept, and what the search passes over. Most tests write files, call the
 * local find(), which adds the filters of documentFilters(), and compare the pairs; a
 * DuplicatePair names the duplicate first and the kept file second. Where the expected pair
 * depends on age, the files come from writeInOrder, oldest first, so the order of those calls is
 * part of the test. The tests of the keep order, of a refused folder and of reported limits call
 * DuplicateFinder directly.
 */
#include "AgentTestSupport.h"
#include "agent/DuplicateFinder.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// The rules shared by the tests. Extensions are matched without the dot and in lower case, so a
// test file must end in .pdf or .jpg to become a candidate at all.
DuplicateFinder::Filters documentFilters()
{
    DuplicateFinder::Filters filters;
    filters.isAllowed = [](const QString& folder) { return folder != u"/"; };
    filters.isCandidateExtension = [](const QString& extension) {
        return extension == u"pdf" || extension == u"jpg";
    };
    // Judges the last part of the path alone: "/x/.git" is skipped, while "/x/.git/sub" by itself
    // would pass.
    filters.skipFolder = [](const QString& folder) {
        const QString name = Paths::fileName(folder);
        return name.startsWith(u'.') || name == u"node_modules";
    };
    return filters;
}

// The result is a list, so a comparison with it checks the order of the pairs as well as their
// content.
QList<DuplicatePair> find(const QStringList& folders)
{
    return DuplicateFinder::find(folders, documentFilters());
}

// A folder shown a second time at another path through a bind mount (needs root).
class BindMount {
public:
    // The source must exist beforehand, while the target is created here because a mount needs an
    // existing folder to sit on. Without the privilege the mount fails, m_mounted stays false, and
    // the caller has to ask isMounted() before relying on it.
    BindMount(const QString& source, const QString& target) : m_target(target)
    {
        QDir().mkpath(target);
        // The two null pointers are the file system type and its options, which the kernel ignores
        // for a bind mount.
        m_mounted = ::mount(Paths::encode(source).constData(), Paths::encode(target).constData(), nullptr,
                            MS_BIND, nullptr)
            == 0;
    }
    ~BindMount()
    {
        // Unmounts only what this object mounted. MNT_DETACH takes the mount out of the tree at
        // once, even when something below it is still in use, where a plain unmount would fail as
        // busy.
        if (m_mounted)
            ::umount2(Paths::encode(m_target).constData(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time in its own destructor.
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool isMounted() const { return m_mounted; }

private:
    QString m_target;
    bool m_mounted = false;
};

} // namespace

using AgentTestSupport::writeInOrder;

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with a new root folder where it needs one.
class tst_DuplicateFinder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noFoldersNoPairs() { QVERIFY(find({}).isEmpty()); }

    void equalFilesInTwoFoldersMakeOnePair()
    {
        const QString a = TestSupport::makeFolder(QStringLiteral("a"));
        const QString b = TestSupport::makeFolder(QStringLiteral("b"));
        const QString kept = writeInOrder(a + QStringLiteral("/Rechnung.pdf"), "gleich");
        const QString copy = writeInOrder(b + QStringLiteral("/Rechnung Kopie.pdf"), "gleich");
        QCOMPARE(find({a, b}), (QList<DuplicatePair>{{copy, kept}}));
        // The folder order does not decide; the older file stays.
        QCOMPARE(find({b, a}), (QList<DuplicatePair>{{copy, kept}}));
    }

    // A group of three gives two pairs, both pointing to the same kept file. The oldest has the
    // longest path and the last name in the alphabet, so neither can be the reason it stays.
    void threeEqualFilesKeepTheOldest()
    {
        const QString root = TestSupport::makeFolder();
        const QString first = writeInOrder(root + QStringLiteral("/zzz-lang-und-alt.pdf"), "drei");
        const QString second = writeInOrder(root + QStringLiteral("/b.pdf"), "drei");
        const QString third = writeInOrder(root + QStringLiteral("/sub/c.pdf"), "drei");
        QCOMPARE(find({root}), (QList<DuplicatePair>{{second, first}, {third, first}}));
    }

    // A copied or downloaded file is born anew but keeps the date it was changed last:
    // the earlier of the two dates decides which file is the older one.
    void keptByCreation_data()
    {
        QTest::addColumn<QDateTime>("laterModified");
        QTest::addColumn<bool>("laterKept");
        // The second file is born later but was changed in March 2024, before the first one was
        // born during this test. Its earlier date wins, so it is kept and the first becomes the
        // duplicate.
        QTest::newRow("Kopie, vorher geändert") << QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC) << true;
        // A change date two days ahead is not the earlier of the two dates, so the birth date
        // counts and the first file stays.
        QTest::newRow("Kopie, danach geändert") << QDateTime::currentDateTimeUtc().addDays(2) << false;
    }
    void keptByCreation()
    {
        QFETCH(QDateTime, laterModified);
        QFETCH(bool, laterKept);
        const QString root = TestSupport::makeFolder();
        const QString first = writeInOrder(root + QStringLiteral("/Rechnung.pdf"), "gleich");
        const QString later = writeInOrder(root + QStringLiteral("/Download/Rechnung.pdf"), "gleich");
        QVERIFY(TestSupport::setTimes(later, laterModified, laterModified));
        const QList<DuplicatePair> expected{laterKept ? DuplicatePair{first, later} : DuplicatePair{later, first}};
        QCOMPARE(find({root}), expected);
    }

    // Checks the comparison alone, without files: an earlier date wins, any date beats none, and
    // only on equal or absent dates does the shorter path win. Length is counted in characters as
    // read: "A" with its combining mark counts once, so "/x/Äb.pdf" has 9 against 10 for
    // "/x/abc.pdf", although both take 10 UTF-16 units.
    void keepOrder_data()
    {
        QTest::addColumn<qint64>("birthA");
        QTest::addColumn<qint64>("birthB");
        QTest::addColumn<QString>("pathA");
        QTest::addColumn<QString>("pathB");
        QTest::addColumn<bool>("aFirst");
        const qint64 none = -1;
        QTest::newRow("älter gewinnt") << qint64(100) << qint64(200) << "/x/lang/a.pdf" << "/x/b.pdf" << true;
        QTest::newRow("jünger verliert") << qint64(300) << qint64(200) << "/a.pdf" << "/x/b.pdf" << false;
        // The undated file has the shorter path and still loses, so the date is looked at before
        // the length.
        QTest::newRow("ohne Datum nach jedem Datum") << none << qint64(200) << "/a.pdf" << "/x/b.pdf" << false;
        QTest::newRow("Datum vor ohne Datum") << qint64(200) << none << "/x/y/a.pdf" << "/b.pdf" << true;
        QTest::newRow("gleiches Datum, kürzerer Pfad") << qint64(5) << qint64(5) << "/x/a.pdf" << "/x/bb.pdf" << true;
        QTest::newRow("beide ohne Datum, kürzerer Pfad") << none << none << "/x/aa.pdf" << "/x/b.pdf" << false;
        // "Ä" written as A and a combining mark is one character to the reader.
        QTest::newRow("Zeichen, nicht Bytes") << qint64(5) << qint64(5) << QStringLiteral("/x/A\u0308b.pdf") << "/x/abc.pdf"
                                              << true;
        // Same date and same length are a tie. The answer is false, as a strict order needs for
        // equals, although "/x/" sorts before "/y/".
        QTest::newRow("ganz gleich") << qint64(5) << qint64(5) << "/x/a.pdf" << "/y/a.pdf" << false;
    }
    void keepOrder()
    {
        QFETCH(qint64, birthA);
        QFETCH(qint64, birthB);
        QFETCH(QString, pathA);
        QFETCH(QString, pathB);
        QFETCH(bool, aFirst);
        // The table cannot hold an absent date, so any negative number becomes an empty optional
        // here.
        auto birth = [](qint64 value) { return value < 0 ? std::nullopt : std::optional<std::int64_t>(value); };
        QCOMPARE(DuplicateFinder::keptBefore({birth(birthA), pathA}, {birth(birthB), pathB}), aFirst);
    }

    void equalSizeDifferentContentIsNoPair_data()
    {
        QTest::addColumn<QByteArray>("one");
        QTest::addColumn<QByteArray>("other");
        QTest::newRow("klein") << QByteArray("abc") << QByteArray("abd");
        QByteArray big(200000, 'x');
        QByteArray bigEnd = big;
        // The changed byte is at offset 199999, far behind the first 65536 bytes; a comparison
        // that stopped after the leading block would pair these files wrongly.
        bigEnd[bigEnd.size() - 1] = 'y';
        QTest::newRow("groß, Unterschied am Ende") << big << bigEnd;
        QByteArray bigStart = big;
        bigStart[0] = 'y';
        QTest::newRow("groß, Unterschied am Anfang") << big << bigStart;
    }
    void equalSizeDifferentContentIsNoPair()
    {
        QFETCH(QByteArray, one);
        QFETCH(QByteArray, other);
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"), one);
        TestSupport::writeFile(root + QStringLiteral("/b.pdf"), other);
        QVERIFY(find({root}).isEmpty());
    }

    // Files of one size that agree in their leading block are split by their whole
    // content: into several groups where they differ later on, in sets small enough to
    // be compared side by side and in larger ones alike.
    void filesOfOneSizeAreGroupedByContent_data()
    {
        // Entry i is the variant of file i: {0, 1, 0, 1} makes files 0 and 2 one group and files 1
        // and 3 another.
        QTest::addColumn<QList<int>>("variants");
        QTest::addColumn<qsizetype>("size");
        // Files of the same variant hold the same bytes; variants differ in their last byte.
        QTest::newRow("zwei Paare, Unterschied nach dem ersten Block") << QList<int>{0, 1, 0, 1} << qsizetype(200000);
        // The differing byte is at offset 65535, the last one inside the leading block.
        QTest::newRow("genau ein Block lang") << QList<int>{0, 0, 1} << qsizetype(65536);
        // The differing byte is at offset 65536, the only one after the leading block, so a reader
        // that is off by one would take all three files for equal.
        QTest::newRow("ein Byte mehr als ein Block") << QList<int>{1, 0, 0} << qsizetype(65537);
        // Files 0, 3 and 5 form the one group; variants 1, 2 and 3 occur once each and must not
        // show up in any pair.
        QTest::newRow("Gruppe und Einzelne im Wechsel") << QList<int>{0, 1, 2, 0, 3, 0} << qsizetype(70000);
        // 23 files in all: a group of twenty, a group of two and one file left alone.
        QList<int> many(20, 0);
        many.append({1, 1, 2});
        QTest::newRow("mehr Dateien, als nebeneinander gelesen werden") << many << qsizetype(5000);
    }
    // Compares whole groups instead of pairs. The files are written without a fixed order of age,
    // so which one of a group is kept is left open and must not affect the result.
    void filesOfOneSizeAreGroupedByContent()
    {
        QFETCH(QList<int>, variants);
        QFETCH(qsizetype, size);
        const QString root = TestSupport::makeFolder();
        QHash<int, QStringList> expected;
        for (qsizetype i = 0; i < variants.size(); ++i) {
            QByteArray content(size, 0);
            // 251 does not divide the block length, so blocks differ from each other: offset 0
            // holds 0, offset 65536 holds 25. Content read from the wrong place would therefore
            // not look equal by chance.
            for (qsizetype at = 0; at < size; ++at)
                content[at] = char(at % 251);
            content[size - 1] = char(variants.at(i));
            const QString path = root + QStringLiteral("/Datei %1.pdf").arg(i, 2, 10, QLatin1Char('0'));
            TestSupport::writeFile(path, content);
            expected[variants.at(i)].append(path);
        }
        QSet<QStringList> groups;
        QHash<QString, QStringList> byKept;
        // Pairs with the same kept file belong to one group; adding the kept file itself below
        // makes the group complete.
        for (const DuplicatePair& pair : find({root}))
            byKept[pair.kept].append(pair.duplicate);
        for (auto group = byKept.cbegin(); group != byKept.cend(); ++group) {
            QStringList members = group.value();
            members.append(group.key());
            // Lists are equal only in the same order, so both sides are sorted before they go into
            // the sets.
            members.sort();
            groups.insert(members);
        }
        QSet<QStringList> wanted;
        for (QStringList members : std::as_const(expected)) {
            // A variant with a single file has no duplicate, so no group is expected for it.
            if (members.size() >= 2) {
                members.sort();
                wanted.insert(members);
            }
        }
        QCOMPARE(groups, wanted);
    }

    void largeEqualFilesArePaired()
    {
        const QString root = TestSupport::makeFolder();
        // Five bytes over three MiB, so the file is no whole number of blocks and its end is a
        // short read.
        QByteArray content(3 * 1048576 + 5, 0);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i % 253);
        const QString kept = writeInOrder(root + QStringLiteral("/Film.jpg"), content);
        const QString copy = writeInOrder(root + QStringLiteral("/Film 2.jpg"), content);
        QCOMPARE(find({root}), (QList<DuplicatePair>{{copy, kept}}));
    }

    // Two empty files agree in size and content, yet they must not be offered as duplicates.
    void emptyFilesAreNeverPaired()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"));
        TestSupport::writeFile(root + QStringLiteral("/b.pdf"));
        QVERIFY(find({root}).isEmpty());
    }

    void onlyDocumentsAreCompared()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.md"), "gleich");
        TestSupport::writeFile(root + QStringLiteral("/b.md"), "gleich");
        QVERIFY(find({root}).isEmpty());
    }

    void hardLinksAreOneFile()
    {
        const QString root = TestSupport::makeFolder();
        const QString original = writeInOrder(root + QStringLiteral("/a.pdf"), "verlinkt");
        // Both names now lead to the same inode, so equal content here does not mean a second
        // copy.
        QCOMPARE(::link(Paths::encode(original).constData(), Paths::encode(root + QStringLiteral("/b.pdf")).constData()), 0);
        QVERIFY(find({root}).isEmpty());
        // A real copy still pairs with the file, once.
        const QString copy = writeInOrder(root + QStringLiteral("/sub/c.pdf"), "verlinkt");
        // Three paths but only two files, hence one pair. The kept side is not checked, because
        // either of the two linked names may stand for the original.
        const QList<DuplicatePair> pairs = find({root});
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().duplicate, copy);
    }

    void linksAreNoCandidates()
    {
        const QString root = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "ziel");
        QVERIFY(QFile::link(file, root + QStringLiteral("/verweis.pdf")));
        QVERIFY(find({root}).isEmpty());
    }

    void oneFileThroughTwoPathsIsNoDuplicate()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/sub/a.pdf"), "einmal");
        const QString linked = TestSupport::makeFolder(QStringLiteral("verweise")) + QStringLiteral("/Ordner");
        QVERIFY(QFile::link(root, linked));
        // The folder itself, its subfolder and a linked path to it.
        QVERIFY(find({root, root + QStringLiteral("/sub"), linked}).isEmpty());
    }

    void oneFileThroughABindMountIsNoDuplicate()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Ablage/a.pdf"), "einmal");
        // The folder to be bound was created by the file written just before. The named object
        // keeps the mount until the test ends; a temporary would be unmounted before the first
        // search.
        const BindMount bound(root + QStringLiteral("/Ablage"), root + QStringLiteral("/Eingehängt"));
        if (!bound.isMounted())
            QSKIP("binding a folder needs root");
        // Inside one searched folder and as a folder of its own.
        QVERIFY(find({root}).isEmpty());
        QVERIFY(find({root + QStringLiteral("/Ablage"), root + QStringLiteral("/Eingehängt")}).isEmpty());
        // A real copy pairs once with the one file.
        writeInOrder(root + QStringLiteral("/b.pdf"), "einmal");
        QCOMPARE(find({root}).size(), 1);
    }

    void hiddenAndToolFoldersAreNotSearched()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "gleich");
        TestSupport::writeFile(root + QStringLiteral("/.versteckt/b.pdf"), "gleich");
        TestSupport::writeFile(root + QStringLiteral("/node_modules/c.pdf"), "gleich");
        // Lies directly in the searched folder, so skipping folders cannot keep it out: the hidden
        // file itself has to be passed over.
        TestSupport::writeFile(root + QStringLiteral("/.d.pdf"), "gleich");
        QVERIFY(find({root}).isEmpty());
    }

    void refusedFolderIsNotSearched()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/a.pdf"), "gleich");
        TestSupport::writeFile(root + QStringLiteral("/b.pdf"), "gleich");
        // Only the permission changes. Under the usual filters these two equal files would make a
        // pair, so the empty result comes from the refusal.
        DuplicateFinder::Filters filters = documentFilters();
        filters.isAllowed = [](const QString&) { return false; };
        QVERIFY(DuplicateFinder::find({root}, filters).isEmpty());
        // A missing folder and a path that is no folder give an empty result as well.
        QVERIFY(find({root + QStringLiteral("/fehlt"), QStringLiteral("/dev/null")}).isEmpty());
    }

    void eachFolderGivesAtMostItsLimit()
    {
        const QString root = TestSupport::makeFolder();
        // One file more than the limit. Without the cut the group would give one pair more than
        // expected below, since a group of n files gives n - 1 pairs.
        const int count = DuplicateFinder::kCandidatesPerFolder + 1;
        for (int i = 0; i < count; ++i)
            TestSupport::writeFile(root + QStringLiteral("/%1.pdf").arg(i), "x");
        // All files are equal: the first 20,001 candidates form one group.
        QCOMPARE(find({root}).size(), DuplicateFinder::kCandidatesPerFolder - 1);
    }

    // Parallel walks meet the files in a different order each time; the limit still
    // cuts where one walk through the sorted names would, on every run, and says so.
    void limitCutsInWalkOrderEveryRun()
    {
        const QString root = TestSupport::makeFolder();
        // 201 folders of 100 files make 20,100. The numbers are padded with zeros so that sorting
        // by name is also sorting by number: folders 000 to 199 give 20,000 candidates and 200/00
        // is the last one within the limit of 20,001.
        for (int folder = 0; folder <= 200; ++folder) {
            for (int file = 0; file < 100; ++file)
                TestSupport::writeFile(root + QStringLiteral("/%1/%2.pdf").arg(folder, 3, 10, QChar(u'0')).arg(file, 2, 10, QChar(u'0')), "x");
        }
        const DuplicateFinder::Findings first = DuplicateFinder::search({root}, documentFilters());
        const DuplicateFinder::Findings second = DuplicateFinder::search({root}, documentFilters());
        QCOMPARE(first.cutFolders, QStringList{root});
        QCOMPARE(first.pairs.size(), DuplicateFinder::kCandidatesPerFolder - 1);
        QVERIFY(first.pairs == second.pairs);
        // Collects both sides of the pairs, because the kept file is a candidate too and appears
        // only as kept.
        QSet<QString> compared;
        for (const DuplicatePair& pair : first.pairs)
            compared << pair.duplicate << pair.kept;
        // The two files just before the cut must be in; 200/01, the first one behind it, and the
        // very last file must be out.
        QVERIFY(compared.contains(root + u"/199/99.pdf"));
        QVERIFY(compared.contains(root + u"/200/00.pdf"));
        QVERIFY(!compared.contains(root + u"/200/01.pdf"));
        QVERIFY(!compared.contains(root + u"/200/99.pdf"));

        // A folder within its limit must not be reported as cut.
        const QString small = TestSupport::makeFolder();
        TestSupport::writeFile(small + u"/a.pdf", "x");
        QCOMPARE(DuplicateFinder::search({small}, documentFilters()).cutFolders, QStringList());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_DuplicateFinder)
#include "tst_DuplicateFinder.moc"
