#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/VolumeId.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class tst_VolumeId : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneDisk()
    {
        const QString folder = TestSupport::makeFolder();
        const QString a = TestSupport::writeFile(folder + QStringLiteral("/a"));
        const QString b = TestSupport::writeFile(folder + QStringLiteral("/sub/b"));
        QVERIFY(VolumeId::same(a, b));
        QVERIFY(!VolumeId::same(a, folder + QStringLiteral("/fehlt")));
        QVERIFY(VolumeId::of(a));
        QVERIFY(!VolumeId::topDir(folder).isEmpty());
        QVERIFY(VolumeId::topDir(folder + QStringLiteral("/fehlt")).isEmpty());
    }

    void secondVolume()
    {
        // The scratch mount has a blank and an umlaut in its path, which mountinfo escapes.
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString top = QFileInfo(volume.path()).canonicalFilePath();
        const QString inside = TestSupport::writeFile(top + QStringLiteral("/Ordner mit Blank/x"));
        QVERIFY(!VolumeId::same(inside, TestSupport::home()));
        QVERIFY(!VolumeId::same(top, Paths::parent(top))); // the mount point itself lies on its volume
        // A link to a folder on the other volume counts as that folder; a link as the
        // item is the link itself.
        const QString link = TestSupport::makeFolder() + QStringLiteral("/zum Stick");
        QVERIFY(QFile::link(top, link));
        QVERIFY(VolumeId::same(inside, link));
        QVERIFY(!VolumeId::same(link, top));
        QCOMPARE(VolumeId::topDir(top + QStringLiteral("/Ordner mit Blank")), top);
        QCOMPARE(VolumeId::topDir(top), top);

        const QList<MountTable::Mount> mounts = MountTable::read();
        QVERIFY(std::any_of(mounts.begin(), mounts.end(),
                            [&](const MountTable::Mount& m) { return m.path == top && m.type == u"tmpfs"; }));
    }

    void kernelFileSystems()
    {
        QVERIFY(MountTable::isVirtualType(QStringLiteral("proc")));
        QVERIFY(MountTable::isVirtualType(QStringLiteral("cgroup2")));
        QVERIFY(!MountTable::isVirtualType(QStringLiteral("tmpfs")));
        QVERIFY(!MountTable::isVirtualType(QStringLiteral("ext4")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_VolumeId)
#include "tst_VolumeId.moc"
