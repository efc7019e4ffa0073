/*
 * Runs FolderWalker::walk over real folder trees and checks FileTree's time functions against
 * hand-filled statx values and real files. A walk test builds its tree through TestSupport, passes
 * a callback that records entries or picks the next Step, and compares the record afterwards.
 * Tests that need only paths share the helper walked(); the others bring their own callback to
 * look at facts, kinds or workers. With several threads the callback runs concurrently, so those
 * tests guard what they record with a mutex or an atomic. Sibling order is not taken for granted:
 * results are sorted or checked by position relative to their folder.
 */
#include "platform/FileTree.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSet>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The relative paths a walk reports, in order.
QStringList walked(const QString& root, FolderWalker::Options options = {},
                   const std::function<FolderWalker::Step(const FolderWalker::Entry&)>& decide = {})
{
    QStringList seen;
    FolderWalker::walk(root, options, [&](const FolderWalker::Entry& entry) {
        // Cuts off the root and the slash after it, so root must come without a trailing slash:
        // with root "/tmp/x", the entry "/tmp/x/a/b" becomes "a/b". The slash added to folders
        // tells them from files and links in the comparisons.
        seen.append(entry.path().mid(root.size() + 1) + (entry.isFolder() ? QStringLiteral("/") : QString()));
        // An empty decide tests false and the walk simply goes on; calling it would throw
        // std::bad_function_call.
        return decide ? decide(entry) : FolderWalker::Step::next;
    });
    return seen;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, to fill the rows that QFETCH reads by column name. The names in both must therefore match
// exactly.
class tst_FolderWalker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file's creation is the earlier of its birth and its last change; the facts of
    // a walk and of FileTree tell the same for a file copied from June 2025.
    void created_data()
    {
        QTest::addColumn<qint64>("birthSeconds"); // negative: no birth time kept
        QTest::addColumn<qint64>("birthNanos");
        QTest::addColumn<qint64>("modifiedSeconds");
        QTest::addColumn<qint64>("modifiedNanos");
        QTest::addColumn<bool>("birthWins");
        QTest::newRow("geboren vor der Änderung") << qint64(100) << qint64(0) << qint64(200) << qint64(0) << true;
        QTest::newRow("kopiert: geboren nach der Änderung") << qint64(300) << qint64(0) << qint64(200) << qint64(0) << false;
        // The seconds tie at 200, so the nanoseconds decide: 7 is later than 5 and the
        // modification wins. A comparison of seconds alone would not notice.
        QTest::newRow("gleiche Sekunde, Nanosekunden") << qint64(200) << qint64(7) << qint64(200) << qint64(5) << false;
        // Both times are equal, so birthWins could be either value here: the expected timestamp is
        // 200 s and 5 ns in both cases.
        QTest::newRow("ganz gleich") << qint64(200) << qint64(5) << qint64(200) << qint64(5) << true;
        // The birth stays zeroed and its mask bit unset. Read without a look at the mask, it would
        // pass for 1970 and win as the earlier time.
        QTest::newRow("ohne Geburtszeit") << qint64(-1) << qint64(0) << qint64(200) << qint64(0) << false;
    }
    void created()
    {
        QFETCH(qint64, birthSeconds);
        QFETCH(qint64, birthNanos);
        QFETCH(qint64, modifiedSeconds);
        QFETCH(qint64, modifiedNanos);
        QFETCH(bool, birthWins);
        struct statx info {};
        // The mask tells which fields of a statx result are valid, so a time counts only when its
        // bit is set along with the value.
        info.stx_mask = STATX_MTIME;
        info.stx_mtime = {modifiedSeconds, quint32(modifiedNanos), 0};
        if (birthSeconds >= 0) {
            info.stx_mask |= STATX_BTIME;
            info.stx_btime = {birthSeconds, quint32(birthNanos), 0};
        }
        // The expected value is picked from the same struct that goes in; its fields are compared
        // one by one below, as a C struct has no operator==.
        const struct statx_timestamp expected = birthWins ? info.stx_btime : info.stx_mtime;
        const struct statx_timestamp found = FileTree::creationTime(info);
        QCOMPARE(found.tv_sec, expected.tv_sec);
        QCOMPARE(found.tv_nsec, expected.tv_nsec);
    }

    void createdOfACopiedFile()
    {
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Foto.jpg"), "x");
        const QDateTime june(QDate(2025, 6, 14), QTime(10, 0), Qt::UTC);
        // Setting the times reaches access and modification only; the birth stays at the moment
        // the file was made in this run. That is the state of a copied file, where the
        // modification is the earlier time.
        QVERIFY(TestSupport::setTimes(file, june, june));
        QCOMPARE(FileTree::creationTime(file), std::optional(june));
        std::optional<QDateTime> walked;
        FolderWalker::walk(Paths::parent(file), {}, [&](const FolderWalker::Entry& entry) {
            // The facts can be null. In that case walked stays empty and the comparison after the
            // walk fails, rather than the callback reading through a null pointer.
            if (const FolderWalker::Entry::Facts* facts = entry.facts())
                walked = FolderWalker::Entry::toDateTime(facts->created());
            return FolderWalker::Step::next;
        });
        QCOMPARE(walked, std::optional(june));
        QVERIFY(!FileTree::creationTime(file + QStringLiteral(".fehlt")));
    }

    // A date given to a file comes back as it was, before 1970 too, where whole
    // seconds round down and the nanoseconds stay positive.
    void fileTimeRoundTrip_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("nanos");
        QTest::newRow("1970") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("nach 1970 mit Millisekunden") << qint64(1500) << qint64(1) << qint64(500'000'000);
        QTest::newRow("vor 1970, ganze Sekunde") << qint64(-1000) << qint64(-1) << qint64(0);
        // -1500 ms is -2 s plus 500,000,000 ns. Division that rounds toward zero would give -1 s
        // and a negative rest, and utimensat refuses negative nanoseconds.
        QTest::newRow("vor 1970 mit Millisekunden") << qint64(-1500) << qint64(-2) << qint64(500'000'000);
        // The same rounding far from zero: -242,956,800 s plus 0.75 s is -242,956,799.25 s, the
        // milliseconds given.
        QTest::newRow("Rezept von 1962") << qint64(-242'956'799'250) << qint64(-242'956'800) << qint64(750'000'000);
    }
    void fileTimeRoundTrip()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, seconds);
        QFETCH(qint64, nanos);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const struct timespec time = FileTree::fileTime(date);
        QCOMPARE(qint64(time.tv_sec), seconds);
        QCOMPARE(qint64(time.tv_nsec), nanos);
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Karte.jpg"), "x");
        // utimensat takes the access time first and the modification time second; both get the
        // same value.
        const struct timespec times[2] = {time, time};
        QCOMPARE(::utimensat(AT_FDCWD, Paths::encode(file).constData(), times, 0), 0);
        // The file was born just now, later than every date in the rows, so the creation time read
        // back is the modification time just set.
        QCOMPARE(FileTree::creationTime(file), std::optional(date));
    }

    void folderComesBeforeItsContents()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("a/b/c.txt"), QStringLiteral("a/d.txt"), QStringLiteral("e.txt")});
        const QStringList seen = walked(root);
        // The five are a/, a/b/, a/b/c.txt, a/d.txt and e.txt. The count is checked first because
        // indexOf gives -1 for a missing entry, which would pass below as coming before
        // everything.
        QCOMPARE(seen.size(), 5);
        QVERIFY(seen.indexOf(QStringLiteral("a/")) < seen.indexOf(QStringLiteral("a/b/")));
        QVERIFY(seen.indexOf(QStringLiteral("a/b/")) < seen.indexOf(QStringLiteral("a/b/c.txt")));
        // Depth-first: the contents of a come right after a.
        const qsizetype a = seen.indexOf(QStringLiteral("a/"));
        // Below a there are exactly three entries, so they must fill the three places after it. If
        // e.txt came in between, one of them would be pushed out of this slice.
        QVERIFY(seen.mid(a + 1, 3).contains(QStringLiteral("a/b/c.txt")));
        QVERIFY(seen.mid(a + 1, 3).contains(QStringLiteral("a/d.txt")));
    }

    void hiddenEntriesAreLeftOut()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral(".env"), QStringLiteral(".git/config"), QStringLiteral("x.txt")});
        // The file config has no dot of its own; it is missing because the walk does not enter the
        // hidden folder above it.
        QCOMPARE(walked(root), QStringList{QStringLiteral("x.txt")});
        FolderWalker::Options all;
        all.skipHidden = false;
        // The four are .env, .git/, .git/config and x.txt.
        QCOMPARE(walked(root, all).size(), 4);
    }

    void skippedFolderKeepsItsContents()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("node_modules/x.js"), QStringLiteral("y.txt")});
        const QStringList seen = walked(root, {}, [](const FolderWalker::Entry& entry) {
            return entry.isFolder() ? FolderWalker::Step::skipContents : FolderWalker::Step::next;
        });
        QCOMPARE(seen.size(), 2);
        QVERIFY(!seen.contains(QStringLiteral("node_modules/x.js")));
    }

    void linksAreReportedButNeverFollowed()
    {
        const QString root = TestSupport::makeFolder();
        const QString elsewhere = TestSupport::makeFolder(QStringLiteral("anderswo"));
        TestSupport::makeTree(elsewhere, {QStringLiteral("fremd.txt")});
        QVERIFY(QFile::link(elsewhere, root + QStringLiteral("/verweis")));
        // This link points back at the folder being walked, so following it would lead round in a
        // circle.
        QVERIFY(QFile::link(root, root + QStringLiteral("/schleife")));
        QStringList kinds;
        FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
            kinds.append(entry.name() + (entry.kind() == FolderWalker::Kind::link ? QStringLiteral("=link") : QString()));
            return FolderWalker::Step::next;
        });
        kinds.sort();
        QCOMPARE(kinds, (QStringList{QStringLiteral("schleife=link"), QStringLiteral("verweis=link")}));
    }

    void stopEndsTheWholeWalk()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("a/1"), QStringLiteral("a/2"), QStringLiteral("b/3"), QStringLiteral("4")});
        int files = 0;
        // A walk ended by the callback still returns true; false is what a folder that cannot be
        // walked gives, as in missingFolderCannotBeWalked.
        QVERIFY(FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
            // The check for a file comes first, so folders do not raise the counter. Any further
            // file reported after the stop would take it past 2.
            if (entry.isFile() && ++files == 2)
                return FolderWalker::Step::stop;
            return FolderWalker::Step::next;
        }));
        QCOMPARE(files, 2);
    }

    void flatWalkStaysOnTop()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("a/b.txt"), QStringLiteral("c.txt")});
        FolderWalker::Options flat;
        flat.recursive = false;
        QStringList seen = walked(root, flat);
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("a/"), QStringLiteral("c.txt")}));
    }

    void factsOfAFile()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/f.txt"), "12345");
        TestSupport::setModified(root + QStringLiteral("/f.txt"), QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC));
        // Starts as false so that a walk that reports nothing fails the test. The folder holds a
        // single file, so no later entry overwrites the result.
        bool checked = false;
        FolderWalker::walk(root, {}, [&](const FolderWalker::Entry& entry) {
            const FolderWalker::Entry::Facts* facts = entry.facts();
            checked = facts && facts->size == 5 && facts->id.inode != 0
                && FolderWalker::Entry::toDateTime(facts->modified) == QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC);
            return FolderWalker::Step::next;
        });
        QVERIFY(checked);
    }

    // Several threads: every entry once, each after its folder, from known workers.
    void parallelWalkSeesEverythingOnce()
    {
        const QString root = TestSupport::makeFolder();
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 4; ++j) {
                // Folder u(i) lies in t(i % 5), so i = 7 gives t2/u7/v0.txt to t2/u7/v3.txt. In
                // all there are 160 files, 40 u folders, 5 t folders and one link: 206 entries.
                const QString file = QStringLiteral("t%1/u%2/v%3.txt").arg(i % 5).arg(i).arg(j);
                TestSupport::writeFile(root + u'/' + file);
                expected.append(file);
            }
            expected.append(QStringLiteral("t%1/u%2/").arg(i % 5).arg(i));
        }
        for (int i = 0; i < 5; ++i)
            expected.append(QStringLiteral("t%1/").arg(i));
        // A link to a sibling folder must appear once, without a slash. If it were followed, the
        // contents of t0 would turn up a second time below t1/verweis.
        QVERIFY(QFile::link(root + QStringLiteral("/t0"), root + QStringLiteral("/t1/verweis")));
        expected.append(QStringLiteral("t1/verweis"));
        expected.sort();

        FolderWalker::Options options;
        options.threads = 4;
        // Guards seen, workers and folderFirst, since the callback runs on up to four threads and
        // Qt's containers do not allow concurrent writes.
        std::mutex lock;
        QStringList seen;
        QSet<int> workers;
        bool folderFirst = true;
        QVERIFY(FolderWalker::walk(root, options, [&](const FolderWalker::Entry& entry) {
            const QString relative = entry.path().mid(root.size() + 1);
            std::lock_guard guard(lock);
            const qsizetype slash = relative.lastIndexOf(u'/');
            // For "t2/u7/v0.txt" the last slash is at 5, so "t2/u7/" must already be in seen,
            // spelled as folders are appended below. Top-level entries have no slash (-1) and are
            // passed over. A flag keeps the result because QVERIFY returns without a value, which
            // a callback returning a Step cannot do.
            if (slash > 0 && !seen.contains(relative.left(slash + 1)))
                folderFirst = false;
            seen.append(relative + (entry.isFolder() ? QStringLiteral("/") : QString()));
            workers.insert(entry.worker());
            return FolderWalker::Step::next;
        }));
        seen.sort();
        QCOMPARE(seen, expected);
        QVERIFY(folderFirst);
        // Worker numbers run from 0 to 3. How many of them took part is left open, as a fast
        // thread may leave nothing for the others.
        for (int worker : workers)
            QVERIFY(worker >= 0 && worker < 4);
    }

    void parallelStopEndsEveryThread()
    {
        const QString root = TestSupport::makeFolder();
        // Each file gets a folder of its own, such as d1/e13/f.txt for i = 13, so there are many
        // folders to share among the threads.
        for (int i = 0; i < 60; ++i)
            TestSupport::writeFile(QStringLiteral("%1/d%2/e%3/f.txt").arg(root).arg(i % 6).arg(i));
        FolderWalker::Options options;
        options.threads = 4;
        std::atomic<int> files{0};
        QVERIFY(FolderWalker::walk(root, options, [&](const FolderWalker::Entry& entry) {
            // With >= instead of ==, every thread that counts a file after the twentieth also asks
            // to stop. The atomic increment gives each of them a number of its own.
            if (entry.isFile() && ++files >= 20)
                return FolderWalker::Step::stop;
            return FolderWalker::Step::next;
        }));
        // Other threads may still count a file before they notice the stop, so the total is
        // checked as a range and not as exactly 20.
        QVERIFY(files.load() >= 20);
        QVERIFY(files.load() < 60); // each thread ends after its current entry
    }

    void missingFolderCannotBeWalked()
    {
        QVERIFY(!FolderWalker::walk(TestSupport::makeFolder() + QStringLiteral("/fehlt"), {},
                                    [](const FolderWalker::Entry&) { return FolderWalker::Step::next; }));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FolderWalker)
#include "tst_FolderWalker.moc"
