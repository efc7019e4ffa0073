/*
 * Runs the folder size walk and its cache against real folders, links and mounts. The first tests
 * call the static functions, which return their sum directly; the later ones use a FolderSizes
 * object, whose request marks folders as pending and stores their sizes once the event loop runs.
 * Those tests therefore check the pending state right after a request and let the loop turn,
 * mostly through the QTRY macros, before they read results. The settings store and the mount table
 * path are reset before every test, while the clock is a member that keeps its value from one test
 * to the next.
 */
#include "core/FileItem.h"
#include "core/FolderSizes.h"
#include "core/TreeBounds.h"
#include "core/Volumes.h"
#include "features/SizeCell.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>

namespace {

// Joins with one slash and normalizes nothing, so name may span several levels, as in "b/c/d".
QString child(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

// The folders in the order their sizes were stored.
QStringList storedOrder(const QSignalSpy& spy)
{
    QStringList order;
    // The spy holds one argument list per emission, oldest first; the folder is the first argument
    // of sizeStored.
    for (const QList<QVariant>& arguments : spy)
        order.append(arguments.at(0).toString());
    return order;
}

} // namespace

// Qt Test calls initTestCase once and init before every test function, and again before every row
// of a data-driven one. A slot ending in _data fills the rows for the slot of the same name.
class tst_FolderSizes : public QObject {
    Q_OBJECT

    bool m_privateMounts = false;
    // The clock stands still unless a test moves it, so a slow run cannot make a stored size
    // stale.
    QDateTime m_now = QDateTime(QDate(2024, 3, 15), QTime(14, 5), Qt::UTC);
    // Empty until init has run, so makeSizes may only be called from a test.
    std::unique_ptr<Defaults> m_defaults;

    // The callback reads m_now whenever it is called, so changing the member also moves the clock
    // of an object that already exists.
    std::unique_ptr<FolderSizes> makeSizes()
    {
        return std::make_unique<FolderSizes>(*m_defaults, [this] { return m_now; });
    }

    // Folders named by the list, each holding one file of `bytes` bytes.
    QStringList makeFolders(const QStringList& names, int bytes = 10)
    {
        // The returned paths keep the order of names, which is why tests can address a folder by
        // its index. Nothing creates the folders explicitly: writeFile makes the parents of the
        // file it writes.
        const QString root = TestSupport::makeFolder(QStringLiteral("groessen"));
        QStringList folders;
        for (const QString& name : names) {
            TestSupport::writeFile(child(root, name + QStringLiteral("/datei")), QByteArray(bytes, 'x'));
            folders.append(child(root, name));
        }
        return folders;
    }

private Q_SLOTS:
    // Without the right to create a namespace the flag stays false and just mountsInsideAFolder is
    // skipped. The order inside the condition matters: a new namespace can inherit shared
    // propagation, so "/" is made private recursively, and only after unshare succeeded, or the
    // test's mounts could spread to the rest of the system.
    void initTestCase()
    {
        // A private mount namespace lets one test mount file systems inside a tree.
        m_privateMounts = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    void init()
    {
        // A new settings file for each test keeps switches stored by one test from becoming the
        // starting state of the next.
        m_defaults = std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("einstellungen"))
                                                + QStringLiteral("/settings.json"));
        // Drops the table path that mountsInsideAFolder and networkFoldersOnlyWhenAllowed set, so
        // their invented network mounts end with them.
        Volumes::setMountTableFile({});
    }

    // compute ---------------------------------------------------------------------

    void hiddenFileCountsLinkDoesNot()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(child(root, QStringLiteral(".versteckt")), QByteArray(10, 'x'));
        const QString big = TestSupport::makeFolder(QStringLiteral("gross"));
        TestSupport::writeFile(child(big, QStringLiteral("viel")), QByteArray(100000, 'x'));
        QVERIFY(QFile::link(big, child(root, QStringLiteral("verweis"))));
        QVERIFY(QFile::link(child(big, QStringLiteral("viel")), child(root, QStringLiteral("datei-verweis"))));
        // Just the hidden file's 10 bytes. Following either link would add 100000, and the links'
        // own sizes, the lengths of their target paths, are left out too.
        QCOMPARE(FolderSizes::compute(root), 10);
        // A link given as the folder itself is the folder it points to.
        QCOMPARE(FolderSizes::compute(child(root, QStringLiteral("verweis"))), 100000);
    }

    // The tree holds a with 3 bytes, b/c/d with 40, and one file of 500 bytes that has two names,
    // b/e and b/c/f.
    void sumsNestedFilesAndHardLinks()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("leer/")});
        TestSupport::writeFile(child(root, QStringLiteral("a")), QByteArray(3, 'x'));
        TestSupport::writeFile(child(root, QStringLiteral("b/c/d")), QByteArray(40, 'x'));
        TestSupport::writeFile(child(root, QStringLiteral("b/e")), QByteArray(500, 'x'));
        // QFile::link makes symbolic links on Unix, so a second name for the same file needs the
        // POSIX call.
        QVERIFY(::link(Paths::encode(child(root, QStringLiteral("b/e"))).constData(),
                       Paths::encode(child(root, QStringLiteral("b/c/f"))).constData())
                == 0);
        QCOMPARE(FolderSizes::compute(root), 3 + 40 + 500); // a file of two names once, as du counts it
        // An empty folder, a missing one and a path that is a plain file all give 0, so a caller
        // cannot tell them apart by the result.
        QCOMPARE(FolderSizes::compute(child(root, QStringLiteral("leer"))), 0);
        QCOMPARE(FolderSizes::compute(child(root, QStringLiteral("fehlt"))), 0);
        QCOMPARE(FolderSizes::compute(child(root, QStringLiteral("a"))), 0);
        QCOMPARE(FolderSizes::compute(root + QStringLiteral("/b/../b/")), 540);
        // Where the walk met only one of its names, the other lies outside the folder.
        QVERIFY(FolderSizes::count(child(root, QStringLiteral("b"))).shared.isEmpty());
        // Under b both names are met, so nothing is reported as shared. Under b/c just f is met:
        // its 500 bytes are still part of the sum, 40 + 500 = 540, and are listed in shared as
        // well.
        const FolderSizes::Count inner = FolderSizes::count(child(root, QStringLiteral("b/c")));
        QCOMPARE(inner.bytes, 540);
        QCOMPARE(inner.shared.size(), 1);
        QCOMPARE(inner.shared.first().bytes, 500);
    }

    // Many files of several names, walked by several threads: each counts once.
    void hardLinksCountOnceAcrossThreads()
    {
        const QString root = TestSupport::makeFolder();
        qint64 expected = 0;
        for (int i = 0; i < 40; ++i) {
            // Every file gets four names spread over the top folders, so different threads can
            // meet the same file. For i = 5 they are t1/u5/f, t0/v5-0/g, t1/v5-1/g and t2/v5-2/g.
            // The sizes 1 to 40 add up to 820; counting every name would give 3280.
            const QString first = QStringLiteral("%1/t%2/u%3/f").arg(root).arg(i % 4).arg(i);
            TestSupport::writeFile(first, QByteArray(i + 1, 'x'));
            expected += i + 1;
            for (int j = 0; j < 3; ++j) {
                const QString other = QStringLiteral("%1/t%2/v%3-%4").arg(root).arg(j).arg(i).arg(j);
                QVERIFY(QDir().mkpath(other));
                QVERIFY(::link(Paths::encode(first).constData(), Paths::encode(other + QStringLiteral("/g")).constData())
                        == 0);
            }
        }
        // Repeated because the threads interleave differently each time, and a race could stay
        // hidden in a single run.
        for (int run = 0; run < 5; ++run)
            QCOMPARE(FolderSizes::compute(root), expected);
    }

    // Big enough that several threads share the walk.
    void manyFoldersAddUp()
    {
        const QString root = TestSupport::makeFolder();
        qint64 expected = 0;
        for (int i = 0; i < 60; ++i) {
            for (int j = 0; j < 5; ++j) {
                // The sizes vary, so a lost or doubled folder shows up in the sum: folder i = 2
                // holds files of 14 to 18 bytes. The very first file is empty. All 300 files
                // together make 62550 bytes.
                const int bytes = i * 7 + j;
                TestSupport::writeFile(QStringLiteral("%1/t%2/u%3/f%4").arg(root).arg(i % 6).arg(i).arg(j),
                                       QByteArray(bytes, 'x'));
                expected += bytes;
            }
        }
        for (int run = 0; run < 5; ++run)
            QCOMPARE(FolderSizes::compute(root), expected);
    }

    void kernelTreesAreNeverSummed_data()
    {
        // Some rows name a tree's top and others a folder inside it, so comparing the path with
        // the top folders alone would not be enough.
        QTest::addColumn<QString>("path");
        QTest::newRow("/proc") << "/proc";
        QTest::newRow("/proc/self") << "/proc/self";
        QTest::newRow("/sys") << "/sys";
        QTest::newRow("/sys/kernel") << "/sys/kernel";
        QTest::newRow("/dev") << "/dev";
        QTest::newRow("/run") << "/run";
    }
    void kernelTreesAreNeverSummed()
    {
        // A missing folder gives 0 as well, so this checks just the outcome; kernelTreeRule checks
        // the decision itself.
        QFETCH(QString, path);
        QCOMPARE(FolderSizes::compute(path), 0);
    }

    // The volumes the desktop mounts below /run hold the user's files; the rest of
    // /run is the kernel's.
    void kernelTreeRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kernel");
        QTest::newRow("/run") << "/run" << true;
        QTest::newRow("/run/lock") << "/run/lock" << true;
        QTest::newRow("Wechseldatenträger") << "/run/media/al/STICK/Fotos" << false;
        QTest::newRow("/run/media selbst") << "/run/media" << false;
        QTest::newRow("Laufzeitordner") << "/run/user/4242" << true;
        // This row and the next differ in the user number alone. The gvfs folder counts as the
        // user's files only below the runtime folder named by XDG_RUNTIME_DIR, which the test sets
        // to /run/user/4242.
        QTest::newRow("gvfs-Freigabe") << "/run/user/4242/gvfs/smb-share:server=nas,share=fotos" << false;
        QTest::newRow("gvfs eines anderen") << "/run/user/4243/gvfs/smb-share:server=nas,share=fotos" << true;
        QTest::newRow("/proc") << "/proc" << true;
        QTest::newRow("/dev/shm") << "/dev/shm" << true;
        QTest::newRow("/home") << "/home" << false;
        // Shares its first letters with /run but is a different folder, so the rule has to compare
        // whole path components, not a bare string prefix.
        QTest::newRow("/running") << "/running" << false;
    }
    void kernelTreeRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, kernel);
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Set to a fixed folder so that the gvfs rows do not depend on the account that runs the
        // test.
        qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
        const bool answer = TreeBounds::isKernelTree(path);
        // Comes before the comparison because a failing QCOMPARE returns from the function at
        // once.
        qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(answer, kernel);
    }

    // Mounted inside a folder: another disk is summed like its own files, the kernel's
    // trees and network shares are not.
    void mountsInsideAFolder()
    {
        if (!m_privateMounts)
            QSKIP("mounting needs a private mount namespace, which this user may not create");
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(child(root, QStringLiteral("eigen")), QByteArray(7, 'x'));
        for (const char* name : {"proc", "platte", "freigabe"})
            QDir().mkpath(child(root, QString::fromLatin1(name)));
        // The type also serves as the source argument, since neither proc nor tmpfs is backed by a
        // device.
        const auto mountAt = [&](const char* name, const char* type) {
            return mount(type, Paths::encode(child(root, QString::fromLatin1(name))).constData(), type, 0, nullptr) == 0;
        };
        QVERIFY(mountAt("proc", "proc")); // /proc/kcore alone reports terabytes
        QVERIFY(mountAt("platte", "tmpfs"));
        QVERIFY(mountAt("freigabe", "tmpfs"));
        // Written after mounting: files put there earlier would be hidden beneath the mounted file
        // system.
        TestSupport::writeFile(child(root, QStringLiteral("platte/x")), QByteArray(100, 'x'));
        TestSupport::writeFile(child(root, QStringLiteral("freigabe/y")), QByteArray(1000, 'x'));
        // The mount table says the last one is a network share.
        const QString table = TestSupport::writeFile(
            child(TestSupport::makeFolder(), QStringLiteral("mountinfo")),
            QStringLiteral("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:99 / %1 rw - nfs4 nas:/export rw\n")
                .arg(child(root, QStringLiteral("freigabe")))
                .toUtf8());
        // In truth freigabe is a tmpfs just like platte; the table alone makes it a network share.
        // The table does not list proc, so that one must be recognized by other means.
        Volumes::setMountTableFile(table);

        // 7 bytes from eigen plus 100 from platte/x. The 1000 bytes in freigabe and everything in
        // proc are left out.
        QCOMPARE(FolderSizes::compute(root), 107);
        // A share asked for itself is summed (its owner allowed network sizes).
        QCOMPARE(FolderSizes::compute(child(root, QStringLiteral("freigabe"))), 1000);
        // Unlike a share, a kernel tree stays at 0 even when it is the folder asked for.
        QCOMPARE(FolderSizes::compute(child(root, QStringLiteral("proc"))), 0);
        for (const char* name : {"proc", "platte", "freigabe"})
            umount(Paths::encode(child(root, QString::fromLatin1(name))).constData());
    }

    // The flag is set before the walk starts, so the result does not depend on timing. A stopped
    // walk returns 0 like an empty folder; a caller that needs the difference has to look at its
    // flag.
    void stopFlagEndsTheWalk()
    {
        const QStringList folders = makeFolders({QStringLiteral("a")});
        std::atomic<bool> stop{true};
        QCOMPARE(FolderSizes::compute(folders.first(), &stop), 0);
        stop = false;
        QCOMPARE(FolderSizes::compute(folders.first(), &stop), 10);
    }

    // the cache -------------------------------------------------------------------

    void switchesAreStored()
    {
        {
            // The inner block destroys this object before the settings are read, so the values
            // checked below must have reached m_defaults by then.
            auto sizes = makeSizes();
            QVERIFY(sizes->enabled());    // absent means on
            QVERIFY(!sizes->onNetwork()); // absent means off
            QSignalSpy enabled(sizes.get(), &FolderSizes::enabledChanged);
            sizes->setEnabled(false);
            sizes->setEnabled(false);
            QCOMPARE(enabled.size(), 2); // announced on every assignment
            sizes->setOnNetwork(true);
        }
        QCOMPARE(m_defaults->boolValue(QStringLiteral("folderSizesOn")), std::optional<bool>(false));
        QCOMPARE(m_defaults->boolValue(QStringLiteral("folderSizesNetwork")), std::optional<bool>(true));
        auto again = makeSizes();
        QVERIFY(!again->enabled());
        QVERIFY(again->onNetwork());

        // Neither value is a boolean, so both switches fall back to their defaults. The 1 in
        // particular is not taken as true: network sizes stay off.
        m_defaults->setValue(QStringLiteral("folderSizesOn"), QStringLiteral("ja"));
        m_defaults->setValue(QStringLiteral("folderSizesNetwork"), 1);
        auto wrongTypes = makeSizes();
        QVERIFY(wrongTypes->enabled());
        QVERIFY(!wrongTypes->onNetwork());
    }

    // Covers two ways of asking for nothing: an empty list while sizes are on, and real folders
    // while they are off. Neither may emit a signal or leave a folder pending.
    void emptyRequestChangesNothing()
    {
        auto sizes = makeSizes();
        QSignalSpy pending(sizes.get(), &FolderSizes::pendingChanged);
        QSignalSpy changed(sizes.get(), &FolderSizes::sizesChanged);
        sizes->request({});
        sizes->setEnabled(false);
        sizes->request(makeFolders({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(pending.size(), 0);
        QCOMPARE(changed.size(), 0);
        QVERIFY(sizes->pending().isEmpty());
    }

    void forceIgnoresTheSwitch()
    {
        auto sizes = makeSizes();
        sizes->setEnabled(false);
        const QStringList folders = makeFolders({QStringLiteral("a")}, 1234);
        sizes->request(folders, /*force=*/true);
        // Holds reliably because the result arrives through the event loop, which has not run
        // since the request.
        QVERIFY(sizes->isPending(folders.first()));
        QTRY_COMPARE(sizes->size(folders.first()), std::optional<qint64>(1234));
        QVERIFY(!sizes->isPending(folders.first()));
        // Keys are standardized: one folder, one key.
        QCOMPARE(sizes->size(folders.first() + QStringLiteral("/")), std::optional<qint64>(1234));
        QCOMPARE(sizes->size(folders.first() + QStringLiteral("/../a")), std::optional<qint64>(1234));
    }

    // A stored size is fresh while its age is below 600 seconds; at exactly 600 it is computed
    // again. Force skips this check, even at age 0.
    void freshnessEndsAt600Seconds_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("computed");
        QTest::newRow("599 Sekunden") << 599 << false << false;
        QTest::newRow("600 Sekunden") << 600 << false << true;
        QTest::newRow("601 Sekunden") << 601 << false << true;
        QTest::newRow("599 Sekunden erzwungen") << 599 << true << true;
        QTest::newRow("0 Sekunden erzwungen") << 0 << true << true;
    }
    void freshnessEndsAt600Seconds()
    {
        QFETCH(int, age);
        QFETCH(bool, force);
        QFETCH(bool, computed);
        auto sizes = makeSizes();
        QSignalSpy stored(sizes.get(), &FolderSizes::sizeStored);
        const QStringList folders = makeFolders({QStringLiteral("a")});
        sizes->request(folders);
        QTRY_COMPARE(stored.size(), 1);
        // The clock is not set back afterwards, so later rows start from a later time. That does
        // no harm, as each row makes its own object and only the distance between its two requests
        // counts.
        m_now = m_now.addSecs(age);
        sizes->request(folders, force);
        // If the size is still fresh, the folder is not even queued, so the answer is known
        // without waiting for a walk that never comes.
        QCOMPARE(sizes->isPending(folders.first()), computed);
        if (computed)
            QTRY_COMPARE(stored.size(), 2);
    }

    void networkFoldersOnlyWhenAllowed()
    {
        auto sizes = makeSizes();
        const QStringList folders = makeFolders({QStringLiteral("netz"), QStringLiteral("lokal")});
        const QString table = TestSupport::writeFile(
            child(TestSupport::makeFolder(), QStringLiteral("mountinfo")),
            QStringLiteral("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:99 / %1 rw - cifs //nas/x rw\n").arg(folders.first()).toUtf8());
        Volumes::setMountTableFile(table);
        sizes->request(folders);
        // The refused network folder does not hold up its local neighbour from the same request.
        // It is not kept waiting either, so it is requested again once the switch is on.
        QVERIFY(!sizes->isPending(folders.at(0)));
        QVERIFY(sizes->isPending(folders.at(1)));
        sizes->setOnNetwork(true);
        sizes->request(folders);
        QVERIFY(sizes->isPending(folders.at(0)));
        QTRY_VERIFY(sizes->pending().isEmpty());
        QCOMPARE(sizes->size(folders.at(0)), std::optional<qint64>(10));
    }

    // A, B requested, then C, D while A is computed: A, C, D, B.
    void newestRequestFirst()
    {
        auto sizes = makeSizes();
        QSignalSpy stored(sizes.get(), &FolderSizes::sizeStored);
        const QStringList f = makeFolders({"A", "B", "C", "D"});
        // A is taken into work at once, which leaves just B waiting. The next request goes ahead
        // of B as a block and keeps its own order, C before D.
        sizes->request({f[0], f[1]});
        sizes->request({f[2], f[3]});
        QTRY_COMPARE(stored.size(), 4);
        QCOMPARE(storedOrder(stored), (QStringList{f[0], f[2], f[3], f[1]}));
        QVERIFY(sizes->pending().isEmpty());
    }

    void waitingFolderMovesToTheFront()
    {
        auto sizes = makeSizes();
        QSignalSpy stored(sizes.get(), &FolderSizes::sizeStored);
        const QStringList f = makeFolders({"A", "B", "C"});
        sizes->request({f[0], f[1], f[2]});
        // C is moved ahead of B instead of being queued a second time: three stores follow, not
        // four or five. The trailing slash in the next request leads to the same entry.
        sizes->request({f[2]});
        sizes->request({f[2] + QStringLiteral("/")}); // the same folder once more
        QTRY_COMPARE(sizes->pending().size(), 0);
        QCOMPARE(storedOrder(stored), (QStringList{f[0], f[2], f[1]}));
    }

    // The folder being walked is requested again: it is walked a second time and
    // stays pending until then.
    void folderInTheWorksIsComputedAgain()
    {
        auto sizes = makeSizes();
        QSignalSpy stored(sizes.get(), &FolderSizes::sizeStored);
        const QStringList f = makeFolders({"A"});
        // Looked at once each store has been handled (the second walk only starts then).
        QList<bool> pendingAfterStore;
        connect(sizes.get(), &FolderSizes::sizeStored, this, [&](const QString& url) {
            // The queued call runs after the emitting code has returned, when the pending state is
            // settled. The path is captured by value because the signal's reference need not
            // outlive the emission.
            QMetaObject::invokeMethod(
                this, [&, url] { pendingAfterStore.append(sizes->isPending(url)); }, Qt::QueuedConnection);
        });
        sizes->request(f);
        sizes->request(f, /*force=*/true);
        QTRY_COMPARE(pendingAfterStore.size(), 2);
        QCOMPARE(stored.size(), 2);
        // After the first store the folder still waits for its second walk; after the second store
        // it is done.
        QCOMPARE(pendingAfterStore, (QList<bool>{true, false}));
        QVERIFY(!sizes->isPending(f[0]));
    }

    void switchingOffLetsQueuedFoldersFinish()
    {
        auto sizes = makeSizes();
        QStringList names;
        for (int i = 0; i < 10; ++i)
            names.append(QStringLiteral("Ordner %1").arg(i));
        const QStringList folders = makeFolders(names, 5);
        sizes->request(folders);
        // The switch is consulted when a request comes in, not when a queued folder gets its turn,
        // so all ten sizes still arrive.
        sizes->setEnabled(false);
        QTRY_COMPARE(sizes->sizes().size(), 10);
        for (const QString& folder : folders)
            QCOMPARE(sizes->size(folder), std::optional<qint64>(5));
        QVERIFY(sizes->pending().isEmpty());
    }

    void vanishedFolderGetsZero()
    {
        auto sizes = makeSizes();
        const QStringList f = makeFolders({"A", "B"});
        sizes->request(f);
        // B is removed while it waits behind A. It gets a stored 0 rather than no value, and so
        // leaves the pending state like any other folder.
        QVERIFY(QDir(f[1]).removeRecursively());
        QTRY_VERIFY(sizes->pending().isEmpty());
        QCOMPARE(sizes->size(f[1]), std::optional<qint64>(0));
    }

    void invalidateReachesTheAncestors()
    {
        auto sizes = makeSizes();
        QSignalSpy stored(sizes.get(), &FolderSizes::sizeStored);
        const QString root = TestSupport::makeFolder();
        const QString a = child(root, QStringLiteral("a"));
        const QString b = child(a, QStringLiteral("b"));
        const QString other = child(root, QStringLiteral("x"));
        TestSupport::writeFile(child(b, QStringLiteral("f")), "1234");
        TestSupport::writeFile(child(other, QStringLiteral("f")), "1");
        sizes->request({root, a, b, other});
        QTRY_COMPARE(stored.size(), 4);

        TestSupport::writeFile(child(b, QStringLiteral("g")), "56");
        // Marks b, a and root as stale but leaves their sizes in place, and does not touch the
        // sibling x. The added file takes b from 4 to 6 bytes and root from 5 to 7.
        sizes->invalidate(b + QStringLiteral("/"));
        QCOMPARE(sizes->size(b), std::optional<qint64>(4)); // shown until replaced
        sizes->request({root, a, b, other});
        QVERIFY(sizes->isPending(root) && sizes->isPending(a) && sizes->isPending(b));
        QVERIFY(!sizes->isPending(other)); // still fresh
        QTRY_VERIFY(sizes->pending().isEmpty());
        QCOMPARE(sizes->size(b), std::optional<qint64>(6));
        QCOMPARE(sizes->size(root), std::optional<qint64>(7));
    }

    // The program's own moves: the folders an item left and reached (with their
    // ancestors) lose their freshness, and one `staled` per turn asks the panes to
    // request what they show again.
    void anItemMovedStalesBothFoldersOnce()
    {
        auto sizes = makeSizes();
        QSignalSpy stored(sizes.get(), &FolderSizes::sizeStored);
        QSignalSpy staled(sizes.get(), &FolderSizes::staled);
        const QString root = TestSupport::makeFolder();
        const QString from = child(root, QStringLiteral("Dokumente"));
        const QString to = child(root, QStringLiteral("Ziel"));
        const QString other = child(root, QStringLiteral("Anderes"));
        const QString file = TestSupport::writeFile(child(from, QStringLiteral("bericht.pdf")), QByteArray(1000, 'x'));
        TestSupport::writeFile(child(other, QStringLiteral("f")), "1");
        QVERIFY(QDir().mkpath(to));
        sizes->request({from, to, other});
        QTRY_COMPARE(stored.size(), 3);

        QVERIFY(QFile::rename(file, child(to, QStringLiteral("bericht.pdf"))));
        // itemMoved takes the old and new path of the item and stales the folders around them,
        // while contentsChanged takes the folders themselves. Both calls concern the target
        // folder, yet one signal has to cover them. The rename on disk comes first, so that new
        // walks find the file in its new place.
        sizes->itemMoved(file, child(to, QStringLiteral("bericht.pdf")));
        sizes->contentsChanged({to});
        QCOMPARE(staled.size(), 0); // on the next turn, once
        QVERIFY(staled.wait(TestSupport::kPatience));
        QCOMPARE(staled.size(), 1);
        sizes->request({from, to, other});
        // The clock has not moved since the sizes were stored, so only the reported move can have
        // made these two stale.
        QVERIFY(sizes->isPending(from) && sizes->isPending(to));
        QVERIFY(!sizes->isPending(other));
        QTRY_VERIFY(sizes->pending().isEmpty());
        QCOMPARE(sizes->size(from), std::optional<qint64>(0));
        QCOMPARE(sizes->size(to), std::optional<qint64>(1000));
        // Nothing changed, nothing asked.
        sizes->contentsChanged({});
        // Gives the loop a turn, since a signal queued by the empty list would not be visible
        // before that.
        QCoreApplication::processEvents();
        QCOMPARE(staled.size(), 1);
    }

    void sizeCellText()
    {
        auto sizes = makeSizes();
        const QStringList f = makeFolders({"A", "B"}, 1500);
        FileItem folder = *FileItem::read(f[0]);
        const FileItem untouched = *FileItem::read(f[1]);
        const FileItem file = *FileItem::read(f[0] + QStringLiteral("/datei"));
        // A file's size comes from the item itself, without any request. 1500 bytes read as 2 KB
        // because the unit is 1000 bytes and KB are rounded to whole numbers; with 1024 it would
        // be 1 KB.
        QCOMPARE(SizeCell(file, *sizes).text(), QStringLiteral("2 KB"));
        // The same item gives different texts as the cache changes: empty when nothing is known or
        // requested, an ellipsis during the first walk, then the size.
        QCOMPARE(SizeCell(folder, *sizes).text(), QString());
        sizes->request({f[0]});
        QCOMPARE(SizeCell(folder, *sizes).text(), QStringLiteral("…"));
        QTRY_VERIFY(sizes->pending().isEmpty());
        QCOMPARE(SizeCell(folder, *sizes).text(), QStringLiteral("2 KB"));
        // Pending again after an invalidation: the known size stays.
        sizes->invalidate(f[0]);
        sizes->request({f[0]});
        QVERIFY(sizes->isPending(f[0]));
        QCOMPARE(SizeCell(folder, *sizes).text(), QStringLiteral("2 KB"));
        QCOMPARE(SizeCell(untouched, *sizes).text(), QString());
        // The switch does not hide a known size.
        sizes->setEnabled(false);
        QCOMPARE(SizeCell(folder, *sizes).text(), QStringLiteral("2 KB"));
        QTRY_VERIFY(sizes->pending().isEmpty());
        // From MB on there is one decimal, written with a comma.
        QCOMPARE(FolderSizes::text(1234567), QStringLiteral("1,2 MB"));
    }

    void sharedInstanceReadsTheSettings()
    {
        // Written before the first call of FolderSizes::shared in this program, so the instance
        // cannot have started with another value. This store is separate from m_defaults, and init
        // does not reset it.
        Defaults::shared().setValue(QStringLiteral("folderSizesOn"), false);
        QVERIFY(!FolderSizes::shared().enabled());
        QCOMPARE(&FolderSizes::shared(), &FolderSizes::shared());
    }
};

// Supplies main with an application that needs no display. The moc include has to stay below the
// class, because the generated code needs its full definition.
ORVALIS_TEST_GUILESS_MAIN(tst_FolderSizes)
#include "tst_FolderSizes.moc"
