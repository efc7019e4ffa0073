/*
 * Checks which entries of a mount table are offered as volumes, and in which order. One test feeds
 * MountedVolumes::fromMounts() a table built in memory, with user name, gvfs folder and folder
 * listing passed in, so its result does not depend on the machine. The others go through
 * MountedVolumes::list(), which takes its table from Volumes: once the default one, once a written
 * file that must be reset afterwards.
 */
#include "core/Volumes.h"
#include "places/MountedVolumes.h"
#include "support/ShareMountTable.h"
#include "support/TestMain.h"

#include <QDir>
#include <QScopeGuard>

namespace {

// The network flag is derived from the type by MountTable itself, so "nfs4" or "ext4" is
// classified as MountTable would do it. The source is the same for all entries, and no expectation
// depends on it.
MountTable::Mount mount(const QString& path, const QString& type)
{
    MountTable::Mount mount;
    mount.path = path;
    mount.type = type;
    mount.source = QStringLiteral("src");
    mount.network = MountTable::isNetworkType(type);
    return mount;
}

} // namespace

class tst_MountedVolumes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The result keeps the order of the table. Left out are system mounts, another user's media
    // folder, hidden names and mounts too deep below /mnt; the stick listed twice appears once.
    // /media/cdrom stays although it has no user folder above it.
    void listsTheVolumesOfTheDesktop()
    {
        const QList<MountTable::Mount> mounts{
            mount(QStringLiteral("/proc"), QStringLiteral("proc")),
            mount(QStringLiteral("/"), QStringLiteral("ext4")),
            mount(QStringLiteral("/boot/efi"), QStringLiteral("vfat")),
            mount(QStringLiteral("/home"), QStringLiteral("ext4")),
            mount(QStringLiteral("/media/anna/USB STICK"), QStringLiteral("vfat")),
            mount(QStringLiteral("/run/media/anna/Fotos"), QStringLiteral("exfat")),
            mount(QStringLiteral("/run/media/bert/Fremd"), QStringLiteral("exfat")),
            mount(QStringLiteral("/mnt/nas"), QStringLiteral("nfs4")),
            mount(QStringLiteral("/mnt/.versteckt"), QStringLiteral("ext4")),
            mount(QStringLiteral("/mnt/tief/innen/drin"), QStringLiteral("ext4")),
            mount(QStringLiteral("/media/anna/USB STICK"), QStringLiteral("vfat")),
            mount(QStringLiteral("/run/user/1000/gvfs"), QStringLiteral("fuse.gvfsd-fuse")),
            mount(QStringLiteral("/run/user/1001/gvfs"), QStringLiteral("fuse.gvfsd-fuse")),
            mount(QStringLiteral("/media/cdrom"), QStringLiteral("iso9660")),
        };
        const QStringList volumes =
            MountedVolumes::fromMounts(mounts, QStringLiteral("anna"), QStringLiteral("/run/user/1000/gvfs"),
                                       [](const QString& gvfs) {
                                           // The foreign gvfs folder gets an answer too, so its
                                           // share would show up if that folder were ever read.
                                           // ".intern" checks that hidden entries are dropped here
                                           // as well.
                                           return gvfs == u"/run/user/1000/gvfs"
                                               ? QStringList{QStringLiteral("smb-share:server=nas,share=fotos"),
                                                             QStringLiteral(".intern")}
                                               : QStringList{QStringLiteral("smb-share:server=nas,share=bert")};
                                       });
        QCOMPARE(volumes, (QStringList{QStringLiteral("/"), QStringLiteral("/media/anna/USB STICK"),
                                       QStringLiteral("/run/media/anna/Fotos"), QStringLiteral("/mnt/nas"),
                                       QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=fotos"),
                                       QStringLiteral("/media/cdrom")}));
    }

    void theMachinesTableHasTheStartupVolume()
    {
        QVERIFY(MountedVolumes::list().contains(QStringLiteral("/")));
    }

    // Another session's gvfs folder (another user's, or a desktop session of this user's
    // started elsewhere with a runtime folder of its own) holds none of this user's
    // shares, however many it holds.
    void onlyThisUsersGvfsFolderHoldsShares()
    {
        const QString own = TestSupport::userGvfsFolder();
        const QString other = TestSupport::makeFolder(QStringLiteral("andere-sitzung")) + QStringLiteral("/gvfs");
        QVERIFY(QDir().mkpath(own + QStringLiteral("/smb-share:server=nas,share=fotos")));
        QVERIFY(QDir().mkpath(other + QStringLiteral("/smb-share:server=nas,share=bert")));
        // The other session's line comes first, so taking simply the first gvfs mount in the table
        // would pick the wrong folder.
        TestSupport::mountTableWith(TestSupport::gvfsMountLine(other, 41) + u'\n' + TestSupport::gvfsMountLine(own, 42));
        // The table file is process-wide, so it is reset even when one of the checks below ends
        // the test early.
        const auto restore = qScopeGuard([] { Volumes::setMountTableFile({}); });
        QCOMPARE(MountedVolumes::list(),
                 (QStringList{QStringLiteral("/"), own + QStringLiteral("/smb-share:server=nas,share=fotos")}));
        // Entries 1 and 2 are the two gvfs lines in the order they were joined above. Both have
        // the same kind of mount; only the folder tells them apart.
        QVERIFY(!MountedVolumes::isGvfsMount(MountTable::read(Volumes::mountTableFile()).at(1)));
        QVERIFY(MountedVolumes::isGvfsMount(MountTable::read(Volumes::mountTableFile()).at(2)));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MountedVolumes)
#include "tst_MountedVolumes.moc"
