#include "places/MountedVolumes.h"
#include "support/TestMain.h"

namespace {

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
            mount(QStringLiteral("/media/cdrom"), QStringLiteral("iso9660")),
        };
        const QStringList volumes =
            MountedVolumes::fromMounts(mounts, QStringLiteral("anna"), [](const QString& gvfs) {
                return gvfs == u"/run/user/1000/gvfs" ? QStringList{QStringLiteral("smb-share:server=nas,share=fotos"),
                                                                    QStringLiteral(".intern")}
                                                      : QStringList();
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
};

ORVALIS_TEST_GUILESS_MAIN(tst_MountedVolumes)
#include "tst_MountedVolumes.moc"
