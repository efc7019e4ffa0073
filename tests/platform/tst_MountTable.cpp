/*
 * Checks how MountTable undoes the octal escapes in mount table fields, reads a whole table into
 * entries, and tells network file systems from local ones by type name. The fixture gives exact
 * values to compare; the running system's own table can only be checked for what holds on any
 * Linux machine, a mount at the root.
 */
#include "platform/MountTable.h"
#include "support/TestMain.h"

class tst_MountTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unescapesOctalCodes_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("expected");
        // The doubled backslash is C++ spelling: the field holds a backslash and the digits 040,
        // octal for 32, a space.
        QTest::newRow("Leerzeichen") << QByteArray("/media/a\\040b") << QByteArray("/media/a b");
        QTest::newRow("Tabulator") << QByteArray("/x\\011y") << QByteArray("/x\ty");
        QTest::newRow("Zeilenumbruch") << QByteArray("/x\\012y") << QByteArray("/x\ny");
        QTest::newRow("Rückstrich") << QByteArray("/x\\134y") << QByteArray("/x\\y");
        QTest::newRow("mehrere") << QByteArray("\\040\\040") << QByteArray("  ");
        // A code needs three octal digits; with two before the end, or with an 8 among them as in
        // the next row, the text stays as it was.
        QTest::newRow("unvollständig am Ende") << QByteArray("/x\\04") << QByteArray("/x\\04");
        QTest::newRow("kein Oktal") << QByteArray("/x\\08y") << QByteArray("/x\\08y");
        QTest::newRow("ohne Escape") << QByteArray("/home/anna") << QByteArray("/home/anna");
    }
    void unescapesOctalCodes()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, expected);
        QCOMPARE(MountTable::unescape(field), expected);
    }

    void readsTheFixture()
    {
        const QList<MountTable::Mount> mounts = MountTable::read(QFINDTESTDATA("../core/fixtures/mountinfo.txt"));
        // A wrong count ends the test here, so the fixed positions below, up to 9, stay within the
        // list. The positions follow the order of the fixture's lines, so a line added or moved
        // there shifts them.
        QCOMPARE(mounts.size(), 14); // the malformed last line is skipped
        QCOMPARE(mounts.at(3).path, QStringLiteral("/"));
        QCOMPARE(mounts.at(3).type, QStringLiteral("ext4"));
        QCOMPARE(mounts.at(3).source, QStringLiteral("/dev/vda1"));
        QCOMPARE(mounts.at(3).id, quint64(28));
        QCOMPARE(mounts.at(3).options, QStringList({QStringLiteral("rw"), QStringLiteral("relatime")}));
        QVERIFY(!mounts.at(3).network);
        QCOMPARE(mounts.at(4).path, QStringLiteral("/Volumes/NAS"));
        QVERIFY(mounts.at(4).network);
        QCOMPARE(mounts.at(6).path, QStringLiteral("/media/anna/Mein NAS"));
        QCOMPARE(mounts.at(6).source, QStringLiteral("//nas/Mein NAS"));
        // One backslash in the path itself, doubled only for C++.
        QCOMPARE(mounts.at(7).path, QStringLiteral("/mnt/Archiv\\alt"));
        QCOMPARE(mounts.at(8).path, QStringLiteral("/media/anna/Stick\tTab"));
        QCOMPARE(mounts.at(9).type, QStringLiteral("fuse.sshfs"));
    }

    void readsTheRealTable()
    {
        const QList<MountTable::Mount> mounts = MountTable::read();
        QVERIFY(!mounts.isEmpty());
        QVERIFY(std::any_of(mounts.begin(), mounts.end(), [](const MountTable::Mount& m) { return m.path == u"/"; }));
        // A table that cannot be opened gives an empty list, the same result as a table without
        // entries.
        QVERIFY(MountTable::read(QStringLiteral("/gibt/es/nicht")).isEmpty());
    }

    void networkTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("network");
        for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "davfs", "fuse.sshfs",
                                 "fuse.gvfsd-fuse", "fuse.rclone", "fuse.davfs2", "sshfs"})
            QTest::newRow(type) << QString::fromLatin1(type) << true;
        // The whole name decides: "fuse" alone and "fuse.ntfs-3g" are local although "fuse.sshfs"
        // is not, and "NFS" in capitals does not count as "nfs".
        for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "tmpfs", "overlay", "fuse",
                                 "fuseblk", "fuse.ntfs-3g", "squashfs", "proc", "NFS"})
            QTest::newRow(type) << QString::fromLatin1(type) << false;
    }
    void networkTypes()
    {
        QFETCH(QString, type);
        QFETCH(bool, network);
        QCOMPARE(MountTable::isNetworkType(type), network);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MountTable)
#include "tst_MountTable.moc"
