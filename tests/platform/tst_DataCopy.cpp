// The data of one file copied into another, between file systems that share no blocks
// (the disk and a tmpfs): through our pipe, every byte as it was, at any size, and
// pseudo files that report no size whole.
#include "platform/DataCopy.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "support/TestMain.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <linux/magic.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

UniqueFd openForReading(const QString& path)
{
    return UniqueFd(::open(Paths::encode(path).constData(), O_RDONLY | O_CLOEXEC));
}

UniqueFd create(const QString& path)
{
    return UniqueFd(::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

// Copies to the end; the sum of the pieces, or -1 on an error.
qint64 copyAll(DataCopy& data, int from, int to)
{
    data.start(from, to);
    qint64 total = 0;
    for (;;) {
        const Expected<qint64> piece = data.next();
        if (!piece)
            return -1;
        if (*piece == 0)
            return total;
        total += *piece;
    }
}

} // namespace

class tst_DataCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::prepareEnvironment(); }

    // Sizes around the piece the copy moves at a time, to the same disk and to a tmpfs;
    // one DataCopy serves all files in turn, as it does in a folder's copy.
    void everyByteArrives_data()
    {
        QTest::addColumn<bool>("otherVolume");
        QTest::newRow("auf dieselbe Platte") << false;
        QTest::newRow("in ein tmpfs") << true;
    }
    void everyByteArrives()
    {
        QFETCH(bool, otherVolume);
        TestSupport::SecondVolume volume;
        if (otherVolume && volume.folder.isEmpty())
            QSKIP(qPrintable(u"no second file system: "_s + volume.reason));
        const QString from = TestSupport::makeFolder();
        const QString to = otherVolume ? volume.folder : TestSupport::makeFolder();
        constexpr qint64 kPiece = 256 * 1024;
        DataCopy data;
        for (const qint64 size : {qint64(0), qint64(1), kPiece - 1, kPiece, kPiece + 1, 12 * kPiece + 17}) {
            QByteArray content(size, Qt::Uninitialized);
            for (char& byte : content)
                byte = char(QRandomGenerator::global()->bounded(256));
            const QString name = u"/datei-"_s + QString::number(size);
            TestSupport::writeFile(from + name, content);
            const UniqueFd source = openForReading(from + name);
            const UniqueFd target = create(to + name);
            QVERIFY(source && target);
            // Neither file system shares blocks or copies on a server: through the pipe.
            QCOMPARE(DataCopy::wayBetween(source.get(), target.get()), DataCopy::Way::pipe);
            QCOMPARE(copyAll(data, source.get(), target.get()), size);
            QVERIFY2(TestSupport::readFile(to + name) == content, qPrintable(QString::number(size)));
        }
    }

    // The way follows the two file systems' types: only where a server copies (network
    // file systems, both ends of one kind) does the kernel's range copy serve; where it
    // would let the copy share the original's blocks (btrfs, xfs …), the data goes
    // through the pipe like everywhere else.
    void wayByFileSystems_data()
    {
        QTest::addColumn<qulonglong>("source");
        QTest::addColumn<qulonglong>("target");
        QTest::addColumn<bool>("range");
        constexpr qulonglong cifs = 0xff534d42, smb2 = 0xfe534d42, bcachefs = 0xca451a4e, zfs = 0x2fc12fc1;
        QTest::newRow("btrfs") << qulonglong(BTRFS_SUPER_MAGIC) << qulonglong(BTRFS_SUPER_MAGIC) << false;
        QTest::newRow("xfs") << qulonglong(XFS_SUPER_MAGIC) << qulonglong(XFS_SUPER_MAGIC) << false;
        QTest::newRow("bcachefs") << bcachefs << bcachefs << false;
        QTest::newRow("ZFS") << zfs << zfs << false;
        QTest::newRow("OCFS2") << qulonglong(OCFS2_SUPER_MAGIC) << qulonglong(OCFS2_SUPER_MAGIC) << false;
        QTest::newRow("ext4") << qulonglong(EXT4_SUPER_MAGIC) << qulonglong(EXT4_SUPER_MAGIC) << false;
        QTest::newRow("tmpfs") << qulonglong(TMPFS_MAGIC) << qulonglong(TMPFS_MAGIC) << false;
        QTest::newRow("NFS") << qulonglong(NFS_SUPER_MAGIC) << qulonglong(NFS_SUPER_MAGIC) << true;
        QTest::newRow("CIFS") << cifs << cifs << true;
        QTest::newRow("SMB2") << smb2 << smb2 << true;
        QTest::newRow("Ceph") << qulonglong(CEPH_SUPER_MAGIC) << qulonglong(CEPH_SUPER_MAGIC) << true;
        // f_type is a signed long: a magic number with the top bit set may come sign-extended.
        QTest::newRow("CIFS, vorzeichenerweitert") << (cifs | 0xffffffff00000000ULL) << cifs << true;
        QTest::newRow("NFS nach ext4") << qulonglong(NFS_SUPER_MAGIC) << qulonglong(EXT4_SUPER_MAGIC) << false;
        QTest::newRow("btrfs nach NFS") << qulonglong(BTRFS_SUPER_MAGIC) << qulonglong(NFS_SUPER_MAGIC) << false;
        QTest::newRow("NFS nach SMB2") << qulonglong(NFS_SUPER_MAGIC) << smb2 << false;
    }
    void wayByFileSystems()
    {
        QFETCH(qulonglong, source);
        QFETCH(qulonglong, target);
        QFETCH(bool, range);
        QCOMPARE(DataCopy::wayFor(static_cast<unsigned long>(source), static_cast<unsigned long>(target)),
                 range ? DataCopy::Way::range : DataCopy::Way::pipe);
    }

    // A file of a pseudo file system reports a size of 0 and gives its content only
    // when read: it arrives whole all the same.
    void pseudoFileArrivesWhole()
    {
        const QString to = TestSupport::makeFolder() + u"/mounts"_s;
        const UniqueFd source = openForReading(u"/proc/self/mounts"_s);
        const UniqueFd target = create(to);
        QVERIFY(source && target);
        DataCopy data;
        const qint64 copied = copyAll(data, source.get(), target.get());
        QVERIFY(copied > 0);
        QCOMPARE(TestSupport::readFile(to).size(), copied);
        QVERIFY(TestSupport::readFile(to).contains(" / "));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_DataCopy)
#include "tst_DataCopy.moc"
