/*
 * Checks how long files and folders have lain unused, and whether that can be known at all, on
 * real files whose access and modification times are set at fixed distances from one "now". Where
 * a day count is expected from such a time, the same now goes into UsageFacts::usage, so the
 * result does not depend on how long the test takes. A function ending in _data fills the rows
 * with which Qt Test runs the function of the same name. The later checks turn to what those
 * answers rest on: volumes and mount options that record no reads, and our own reads, which must
 * leave the access times alone.
 */
#include "agent/RemovableFolders.h"
#include "agent/UsageFacts.h"
#include "platform/AccessTime.h"
#include "platform/FileDigest.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// In seconds, and qint64 so that sums with it have the exact type of the qint64 columns; Qt Test
// checks each streamed value against the type of its column.
constexpr qint64 hour = 3600;
using TestSupport::day;

// Asks the kernel directly instead of going through AccessTime, so the check on our own reads does
// not rest on the code it tests. For a link this gives the time of the link itself, not of its
// target.
QDateTime accessTime(const QString& path)
{
    // Zeroed first: a failed call then gives 1970, which differs from the times expected here.
    struct statx info {};
    ::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_ATIME, &info);
    return QDateTime::fromSecsSinceEpoch(info.stx_atime.tv_sec, Qt::UTC);
}

} // namespace

class tst_UsageFacts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The days run from the later of the last read and the last change, cut to whole days. A file
    // counts as never opened unless its access time is later than its change. The odd hours keep
    // the rows away from the edge of a day.
    void fileUsage_data()
    {
        QTest::addColumn<qint64>("accessedAgo");
        QTest::addColumn<qint64>("modifiedAgo");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<bool>("neverOpened");
        // Seconds before "now"; a negative number lies in the future.
        QTest::newRow("nie gelesen, vor 10 Tagen geändert") << 11 * day << 10 * day + 3 * hour << qint64(10) << true;
        // Equal times count as unread; the read has to be strictly later than the change.
        QTest::newRow("gelesen wie geändert") << 10 * day + 3 * hour << 10 * day + 3 * hour << qint64(10) << true;
        // 30 hours are 1.25 days, cut to 1. The read decides here, not the change 365 days back.
        QTest::newRow("vor einem Jahr geändert, vor 30 Stunden gelesen") << 30 * hour << 365 * day << qint64(1)
                                                                        << false;
        // A read before the last change says nothing about the file as it is now.
        QTest::newRow("vor zwei Jahren gelesen, vor 7 Tagen geändert") << 730 * day << 7 * day + hour << qint64(7)
                                                                       << true;
        // 49 hours ahead are about -2.04 days. The expected -2 shows that the cut goes towards
        // zero; rounding down would give -3.
        QTest::newRow("Änderung zwei Tage in der Zukunft") << 3 * day << -(2 * day + hour) << qint64(-2) << true;
        // Cut towards zero as well: 5 hours ahead give 0, where rounding down would give -1.
        QTest::newRow("Änderung Stunden voraus") << 3 * day << -5 * hour << qint64(0) << true;
        QTest::newRow("heute gelesen") << qint64(60) << 40 * day << qint64(0) << false;
    }
    void fileUsage()
    {
        QFETCH(qint64, accessedAgo);
        QFETCH(qint64, modifiedAgo);
        QFETCH(qint64, days);
        QFETCH(bool, neverOpened);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString file = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/Bericht.pdf"),
                                                    QByteArray(1234, 'x'));
        // Has to follow the write, which gives the file fresh times.
        QVERIFY(TestSupport::setTimes(file, now.addSecs(-accessedAgo), now.addSecs(-modifiedAgo)));

        const ItemUsage usage = UsageFacts::usage(file, now);
        QCOMPARE(usage.days, days);
        QCOMPARE(usage.neverOpened, neverOpened);
        QCOMPARE(usage.size, qint64(1234));
        QVERIFY(!usage.isDir);
        // A time is given exactly when the file counts as opened. This needs a test folder on a
        // volume that records reads: without read times neverOpened is false and there is still no
        // time.
        QCOMPARE(UsageFacts::lastOpened(file).has_value(), !neverOpened);
        if (!neverOpened)
            QCOMPARE(UsageFacts::lastOpened(file)->toSecsSinceEpoch(), now.addSecs(-accessedAgo).toSecsSinceEpoch());
    }

    void folderUsageCountsEveryLevel()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString folder = TestSupport::makeFolder(QStringLiteral("Projekt"));
        // Four of these count. The .DS_Store, Icon and .directory entries are left out, in the
        // subfolder too. They keep the time of their creation, so a single one counted would make
        // newest today instead of three days ago.
        TestSupport::makeTree(folder, {QStringLiteral("a.txt"), QStringLiteral("tief/unten/b.txt"),
                                       QStringLiteral(".versteckt/c.txt"), QStringLiteral(".env"),
                                       QStringLiteral(".DS_Store"), QStringLiteral("Icon\r"),
                                       QStringLiteral(".directory"), QStringLiteral("tief/.directory")});
        // Counted as well, the link would make five files.
        QVERIFY(QFile::link(folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/Verweis")));
        const QString newest = folder + QStringLiteral("/tief/unten/b.txt");
        for (const QString& path : QStringList{folder + QStringLiteral("/a.txt"),
                                               folder + QStringLiteral("/.versteckt/c.txt"),
                                               folder + QStringLiteral("/.env")})
            QVERIFY(TestSupport::setTimes(path, now.addSecs(-400 * day), now.addSecs(-400 * day)));
        QVERIFY(TestSupport::setTimes(newest, now.addSecs(-4 * day), now.addSecs(-(3 * day + hour))));
        // Comes after the link is made, because a new entry moves the modification time of its
        // folder.
        QVERIFY(TestSupport::setTimes(folder, now.addSecs(-365 * day), now.addSecs(-365 * day)));

        const FolderSummary info = UsageFacts::folderInfo(folder);
        QCOMPARE(info.files, qint64(4));
        // The contents of each file are its own name: a.txt, tief/unten/b.txt, .versteckt/c.txt, .env.
        QCOMPARE(info.size, qint64(5 + 16 + 16 + 4));
        // The subfolders still carry today's times, so newest has to come from the files alone.
        QCOMPARE(info.newest.toSecsSinceEpoch(), now.addSecs(-(3 * day + hour)).toSecsSinceEpoch());

        const ItemUsage usage = UsageFacts::usage(folder, now);
        // Taken from b.txt, 3 days and 1 hour cut to 3; the folder's own times would give 365.
        QCOMPARE(usage.days, qint64(3));
        QCOMPARE(usage.size, info.size);
        QVERIFY(usage.isDir);
        // Listing a folder moves its access time; a folder's reads are not known.
        QVERIFY(!usage.neverOpened);
        QVERIFY(!UsageFacts::lastOpened(folder));
    }

    void emptyFolder()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString folder = TestSupport::makeFolder(QStringLiteral("leer"));
        QVERIFY(TestSupport::setTimes(folder, now.addSecs(-20 * day), now.addSecs(-(12 * day + hour))));
        const FolderSummary info = UsageFacts::folderInfo(folder);
        QCOMPARE(info.files, qint64(0));
        QCOMPARE(info.size, qint64(0));
        QCOMPARE(info.newest, Clock::distantPast());
        const ItemUsage usage = UsageFacts::usage(folder, now);
        // With no file to go by, the folder's own change counts: 12 days and 1 hour give 12, while
        // its access time would give 20.
        QCOMPARE(usage.days, qint64(12));
        QCOMPARE(usage.size, qint64(0));
    }

    void missingItem()
    {
        const QString path = TestSupport::makeFolder() + QStringLiteral("/gibt es nicht.mov");
        const ItemUsage usage = UsageFacts::usage(path);
        // A missing path is no error: it gets this fixed, very large age.
        QCOMPARE(usage.days, qint64(9999));
        // Nothing is known, and unknown is never "never opened".
        QVERIFY(!usage.neverOpened);
        QCOMPARE(usage.size, qint64(0));
        QVERIFY(!usage.isDir);
        // The same file count and newest date as for an empty folder, so a caller cannot tell the
        // two apart by them.
        const FolderSummary info = UsageFacts::folderInfo(path);
        QCOMPARE(info.files, qint64(0));
        QCOMPARE(info.newest, Clock::distantPast());
    }

    void volumeWithoutReadTimes_data()
    {
        QTest::addColumn<unsigned long>("flags");
        QTest::addColumn<bool>("known");
        // Without flags the kernel mounts with relatime, its default.
        QTest::newRow("relatime") << 0ul << true;
        // The cast gives the value the exact type of the column, as MS_NOATIME is an enumerator.
        QTest::newRow("noatime") << (unsigned long)MS_NOATIME << false;
    }
    void volumeWithoutReadTimes()
    {
        QFETCH(unsigned long, flags);
        QFETCH(bool, known);
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), {}, flags);
        // Mounting needs rights that a test run may lack; the row is then skipped with the reason,
        // not failed.
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString read = TestSupport::writeFile(volume.path() + QStringLiteral("/gelesen.mov"), "x");
        const QString unread = TestSupport::writeFile(volume.path() + QStringLiteral("/ungelesen.mov"), "x");
        // Times set explicitly are stored under noatime too, which only keeps reads from moving
        // them. Both rows therefore start from the same times.
        QVERIFY(TestSupport::setTimes(read, now.addSecs(-2 * day), now.addSecs(-9 * day)));
        QVERIFY(TestSupport::setTimes(unread, now.addSecs(-40 * day), now.addSecs(-30 * day)));

        QCOMPARE(AccessTime::lastRead(read).known, known);
        QCOMPARE(UsageFacts::lastOpened(read).has_value(), known);
        // With read times the read 2 days ago counts; without them the age falls back to the
        // change 9 days ago.
        QCOMPARE(UsageFacts::usage(read, now).days, known ? qint64(2) : qint64(9));
        QVERIFY(!UsageFacts::usage(read, now).neverOpened);
        // Without read times the unread file is not taken for never opened.
        QCOMPARE(UsageFacts::usage(unread, now).neverOpened, known);
        QCOMPARE(UsageFacts::usage(unread, now).days, qint64(30));
    }

    void mountOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("records");
        QTest::newRow("relatime") << QStringList{"rw", "relatime"} << true;
        QTest::newRow("strictatime") << QStringList{"rw", "nosuid", "strictatime"} << true;
        QTest::newRow("noatime") << QStringList{"rw", "noatime"} << false;
        // A read-only mount cannot store a new access time, so relatime does not help here.
        QTest::newRow("nur lesen") << QStringList{"ro", "relatime"} << false;
        // nodiratime concerns the access times of folders; reads of files are still recorded.
        QTest::newRow("nodiratime allein") << QStringList{"rw", "nodiratime"} << true;
    }
    void mountOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, records);
        QCOMPARE(AccessTime::recordsReads(options), records);
    }

    void ourReadsLeaveReadTimesAlone()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString folder = TestSupport::makeFolder();
        // Both files have equal size and equal bytes, so neither the size nor an early difference
        // can settle the comparison.
        const QString a = TestSupport::writeFile(folder + QStringLiteral("/A/film.mov"), QByteArray(5000, 'a'));
        const QString b = TestSupport::writeFile(folder + QStringLiteral("/B/film.mov"), QByteArray(5000, 'a'));
        // Under relatime a read of a file whose access time is not newer than its
        // change would move it; our reads must not.
        for (const QString& path : QStringList{a, b})
            QVERIFY(TestSupport::setTimes(path, now.addSecs(-40 * day), now.addSecs(-30 * day)));
        QVERIFY(RemovableFolders::sameContents(folder + QStringLiteral("/A"), folder + QStringLiteral("/B")));
        QVERIFY(FileDigest::sha256(a));
        QCOMPARE(accessTime(a).toSecsSinceEpoch(), now.addSecs(-40 * day).toSecsSinceEpoch());
        QCOMPARE(accessTime(b).toSecsSinceEpoch(), now.addSecs(-40 * day).toSecsSinceEpoch());
        // Had one of our reads moved the access time to today, it would be later than the change,
        // and the file would pass for opened.
        QVERIFY(UsageFacts::usage(a, now).neverOpened);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
ORVALIS_TEST_GUILESS_MAIN(tst_UsageFacts)
#include "tst_UsageFacts.moc"
