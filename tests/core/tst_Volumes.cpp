#include "core/Volumes.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtConcurrent>

#include <sched.h>
#include <unistd.h>
#include <sys/mount.h>

#include <atomic>

namespace {

const QString kRoot = QStringLiteral("28 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n");

QString mountLine(int id, const QString& path, const QString& type)
{
    QString escaped = path;
    escaped.replace(u' ', QStringLiteral("\\040"));
    return QStringLiteral("%1 28 0:%1 / %2 rw,relatime - %3 src rw\n").arg(id).arg(escaped, type);
}

} // namespace

class tst_Volumes : public QObject {
    Q_OBJECT

    bool m_privateMounts = false;
    QString m_table;

    // Writes a mount table fixture and makes the cache read it (the cache starts empty).
    void useTable(const QString& text)
    {
        TestSupport::writeFile(m_table, text.toUtf8());
        Volumes::setMountTableFile(m_table);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A private mount namespace lets the mount-change test mount a file system
        // without touching the machine's own mounts. It needs root (or a user
        // namespace) and must happen before anything opens the mount table.
        m_privateMounts = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        m_table = TestSupport::makeFolder(QStringLiteral("mounts")) + QStringLiteral("/mountinfo");
    }

    void cleanupTestCase()
    {
        Volumes::setMountTableFile({});
    }

    void prefixRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("local");
        QTest::newRow("Freigabe selbst") << "/Volumes/NAS" << false;
        QTest::newRow("Datei in der Freigabe") << "/Volumes/NAS/Fotos/a.jpg" << false;
        QTest::newRow("NAS2 liegt nur unter der Wurzel") << "/Volumes/NAS2/a.jpg" << true;
        QTest::newRow("gleicher Anfang ohne Schrägstrich") << "/Volumes/NASx" << true;
        QTest::newRow("Home-Ordner") << "/Users/x" << true;
        QTest::newRow("Wurzel") << "/" << true;
        QTest::newRow("Schrägstrich am Ende") << "/Volumes/NAS/" << false;
        QTest::newRow("Schrägstriche am Ende in der Freigabe") << "/Volumes/NAS/Fotos//" << false;
        QTest::newRow("Punkt-Punkt heraus") << "/Volumes/NAS/../Disk/x" << true;
        QTest::newRow("Punkt-Punkt hinein") << "/Volumes/NAS2/../NAS/x" << false;
        QTest::newRow("Punkt") << "/Volumes/./NAS/x" << false;
        QTest::newRow("Groß- und Kleinschreibung zählt") << "/volumes/nas/x" << true;
        QTest::newRow("Leerzeichen im Einhängepunkt") << "/media/anna/Mein NAS/Bild.png" << false;
        QTest::newRow("Anfang vor dem Leerzeichen") << "/media/anna/Mein" << true;
        QTest::newRow("Rückstrich im Einhängepunkt") << "/mnt/Archiv\\alt/2019" << false;
        QTest::newRow("Tabulator im Einhängepunkt (lokal)") << "/media/anna/Stick\tTab/x" << true;
        QTest::newRow("sshfs") << "/home/anna/Server/www" << false;
        QTest::newRow("neben sshfs") << "/home/anna/Dokumente" << true;
        QTest::newRow("gvfs") << "/run/user/1000/gvfs/smb-share:server=nas,share=fotos" << false;
        QTest::newRow("9p") << "/mnt/vm/x" << false;
        QTest::newRow("fuseblk ist ein Datenträger") << "/mnt/fuse-disk/x" << true;
        QTest::newRow("tmpfs") << "/tmp/x" << true;
    }
    void prefixRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, local);
        Volumes::setMountTableFile(QFINDTESTDATA("fixtures/mountinfo.txt"));
        QCOMPARE(Volumes::isLocal(path), local);
    }

    // A place where volumes are mounted, with nothing mounted there: writing there
    // would land on the disk that holds the place.
    void reachableOnlyWhenMounted_data()
    {
        QTest::addColumn<QString>("mounted");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("reachable");
        const QString gvfs = Paths::decode(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/gvfs");
        QTest::newRow("Stick nicht eingesteckt") << QString() << "/media/al/STICK/Fotos" << false;
        QTest::newRow("Stick eingesteckt") << "/media/al/STICK" << "/media/al/STICK/Fotos" << true;
        QTest::newRow("anderer Stick eingesteckt") << "/media/al/STICK2" << "/media/al/STICK/Fotos" << false;
        QTest::newRow("run/media ohne Laufwerk") << QString() << "/run/media/al/DATEN/x" << false;
        QTest::newRow("run/media mit Laufwerk") << "/run/media/al/DATEN" << "/run/media/al/DATEN/x" << true;
        QTest::newRow("mnt ohne Laufwerk") << QString() << "/mnt/platte/x" << false;
        QTest::newRow("mnt mit Laufwerk") << "/mnt/platte" << "/mnt/platte/x" << true;
        QTest::newRow("gvfs ohne Einhängung") << QString() << gvfs + "/smb-share:server=nas,share=fotos" << false;
        QTest::newRow("gvfs eingehängt") << gvfs << gvfs + "/smb-share:server=nas,share=fotos" << true;
        QTest::newRow("Home-Ordner") << QString() << "/home/al/Instagram" << true;
        QTest::newRow("media selbst") << QString() << "/media" << true;
    }
    void reachableOnlyWhenMounted()
    {
        QFETCH(QString, mounted);
        QFETCH(QString, path);
        QFETCH(bool, reachable);
        useTable(kRoot + (mounted.isEmpty() ? QString() : mountLine(50, mounted, QStringLiteral("vfat"))));
        QCOMPARE(Volumes::isReachable(path), reachable);
    }

    void firstCallFillsTheCache()
    {
        useTable(kRoot + mountLine(40, QStringLiteral("/Volumes/NAS"), QStringLiteral("nfs")));
        QVERIFY(!Volumes::isLocal(QStringLiteral("/Volumes/NAS/a"))); // no refresh() before
        // Filled: changing the file changes nothing until the next refresh.
        TestSupport::writeFile(m_table, kRoot.toUtf8());
        QVERIFY(!Volumes::isLocal(QStringLiteral("/Volumes/NAS/a")));
        Volumes::refresh();
        QVERIFY(Volumes::isLocal(QStringLiteral("/Volumes/NAS/a")));
    }

    void emptyTableAnswersLocalAndRetries()
    {
        useTable({});
        QVERIFY(Volumes::isLocal(QStringLiteral("/Volumes/NAS/a")));
        QVERIFY(Volumes::isLocal(QStringLiteral("/")));
        // Still empty, so the next call reads the table again.
        TestSupport::writeFile(m_table, (kRoot + mountLine(40, QStringLiteral("/Volumes/NAS"), QStringLiteral("cifs"))).toUtf8());
        QVERIFY(!Volumes::isLocal(QStringLiteral("/Volumes/NAS/a")));

        Volumes::setMountTableFile(QStringLiteral("/gibt/es/nicht"));
        QVERIFY(Volumes::isLocal(QStringLiteral("/Volumes/NAS/a")));
    }

    void innermostMountDecides_data()
    {
        QTest::addColumn<bool>("imageFirst");
        QTest::newRow("Freigabe zuerst gelistet") << false;
        QTest::newRow("Abbild zuerst gelistet") << true;
    }
    void innermostMountDecides()
    {
        QFETCH(bool, imageFirst);
        const QString share = mountLine(40, QStringLiteral("/Volumes/NAS"), QStringLiteral("smb3"));
        const QString image = mountLine(41, QStringLiteral("/Volumes/NAS/Abbild"), QStringLiteral("ext4"));
        useTable(kRoot + (imageFirst ? image + share : share + image));
        QVERIFY(Volumes::isLocal(QStringLiteral("/Volumes/NAS/Abbild")));
        QVERIFY(Volumes::isLocal(QStringLiteral("/Volumes/NAS/Abbild/x/y")));
        QVERIFY(!Volumes::isLocal(QStringLiteral("/Volumes/NAS/Abbild2")));
        QVERIFY(!Volumes::isLocal(QStringLiteral("/Volumes/NAS/x")));
    }

    // A mount point mounted over again shows the later mount; it decides.
    void laterMountOnTheSamePointDecides_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("local");
        QTest::newRow("Netz über Datenträger") << "ext4" << "nfs" << false;
        QTest::newRow("Datenträger über Netz") << "nfs" << "ext4" << true;
    }
    void laterMountOnTheSamePointDecides()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, local);
        useTable(kRoot + mountLine(40, QStringLiteral("/mnt/x"), first) + mountLine(41, QStringLiteral("/mnt/y"), first)
                 + mountLine(42, QStringLiteral("/mnt/x"), second));
        QCOMPARE(Volumes::isLocal(QStringLiteral("/mnt/x/datei")), local);
        QCOMPARE(Volumes::isLocal(QStringLiteral("/mnt/y/datei")), first != u"nfs");
    }

    // Whether a path may hang is told by where it really leads: links on the way, and
    // one the path ends in, are followed; the share's mount point itself is never
    // looked at (it is not even there in this fixture).
    void mayHangFollowsLinks_data()
    {
        QTest::addColumn<QString>("link");   // relative to the fixture folder
        QTest::addColumn<QString>("target"); // what the link holds; "@" stands for the fixture folder
        QTest::addColumn<QString>("asked");  // the path asked, relative to the fixture folder
        QTest::addColumn<bool>("mayHang");
        QTest::newRow("Verweis auf die Freigabe") << "NAS" << "@/Freigabe" << "NAS" << true;
        QTest::newRow("Verweis in die Freigabe") << "Projekte" << "@/Freigabe/Projekte" << "Projekte" << true;
        QTest::newRow("Pfad durch einen Verweis") << "NAS" << "@/Freigabe" << "NAS/Projekte/a.txt" << true;
        QTest::newRow("relativer Verweis") << "NAS" << "Freigabe" << "NAS/x" << true;
        QTest::newRow("Punkt-Punkt nach dem Verweis") << "tief" << "@/lokal/unten" << "tief/../../Freigabe" << true;
        QTest::newRow("Punkt-Punkt nach dem Verweis, lokal") << "tief" << "@/lokal/unten" << "tief/../x" << false;
        QTest::newRow("Verweis auf einen lokalen Ordner") << "Ablage" << "@/lokal" << "Ablage/x" << false;
        QTest::newRow("Verweis auf einen Verweis") << "zwei" << "NAS" << "zwei" << true;
        QTest::newRow("Verweis ins Leere") << "weg" << "@/gibt-es-nicht" << "weg/x" << false;
        QTest::newRow("Verweis auf sich selbst") << "kreis" << "kreis" << "kreis/x" << false;
    }
    void mayHangFollowsLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, asked);
        QFETCH(bool, mayHang);
        const QString folder = TestSupport::realFolder(QStringLiteral("verweise"));
        const QString share = Paths::appending(folder, QStringLiteral("Freigabe"));
        useTable(kRoot + mountLine(40, share, QStringLiteral("fuse.sshfs")));
        QVERIFY(QDir().mkpath(Paths::appending(folder, QStringLiteral("lokal/unten"))));
        // "zwei" leads through "NAS", which leads to the share.
        QVERIFY(::symlink(Paths::encode(share).constData(), Paths::encode(Paths::appending(folder, QStringLiteral("NAS"))).constData()) == 0);
        QString written = target;
        written.replace(u'@', folder);
        const QString linkPath = Paths::appending(folder, link);
        if (!QFileInfo(linkPath).isSymLink())
            QVERIFY(::symlink(Paths::encode(written).constData(), Paths::encode(linkPath).constData()) == 0);
        const QString path = Paths::appending(folder, asked);
        QCOMPARE(Volumes::mayHang(path), mayHang);
        QVERIFY(!Volumes::mayHangAsWritten(path));
        QVERIFY(Volumes::mayHang(share));
    }

    // Whether reads may wait, by the mounts that hold the path: an automount point
    // (autofs) waits at its first read while the automounter mounts its share, until
    // a mount over it says what it is.
    void mayHangByMount_data()
    {
        QTest::addColumn<QStringList>("types"); // mounted at "nas" of the fixture folder, in this order
        QTest::addColumn<QString>("asked");     // relative to the fixture folder
        QTest::addColumn<bool>("mayHang");
        QTest::newRow("Datenträger") << QStringList{"ext4"} << "nas/x" << false;
        QTest::newRow("NFS") << QStringList{"nfs4"} << "nas/x" << true;
        QTest::newRow("Automount, der Einhängepunkt selbst") << QStringList{"autofs"} << "nas" << true;
        QTest::newRow("im Automount") << QStringList{"autofs"} << "nas/Fotos/a.jpg" << true;
        QTest::newRow("neben dem Automount") << QStringList{"autofs"} << "nas2/x" << false;
        QTest::newRow("Automount, NFS eingehängt") << QStringList{"autofs", "nfs4"} << "nas/x" << true;
        QTest::newRow("Automount, Datenträger eingehängt") << QStringList{"autofs", "vfat"} << "nas/x" << false;
    }
    void mayHangByMount()
    {
        QFETCH(QStringList, types);
        QFETCH(QString, asked);
        QFETCH(bool, mayHang);
        const QString folder = TestSupport::realFolder(QStringLiteral("automount"));
        QString table = kRoot;
        for (qsizetype i = 0; i < types.size(); ++i)
            table += mountLine(40 + int(i), Paths::appending(folder, QStringLiteral("nas")), types.at(i));
        useTable(table);
        const QString path = Paths::appending(folder, asked);
        QCOMPARE(Volumes::mayHangAsWritten(path), mayHang);
        QCOMPARE(Volumes::mayHang(path), mayHang);
    }

    void answersFromManyThreads()
    {
        useTable(kRoot + mountLine(40, QStringLiteral("/Volumes/NAS"), QStringLiteral("nfs")));
        std::atomic<int> wrong{0};
        QList<QFuture<void>> runs;
        for (int t = 0; t < 8; ++t) {
            runs.append(QtConcurrent::run([&wrong, t] {
                for (int i = 0; i < 2000; ++i) {
                    if (t == 0 && i % 100 == 0)
                        Volumes::refresh();
                    if (Volumes::isLocal(QStringLiteral("/Volumes/NAS/%1").arg(i)) || !Volumes::isLocal(QStringLiteral("/x")))
                        ++wrong;
                }
            }));
        }
        for (QFuture<void>& run : runs)
            run.waitForFinished();
        QCOMPARE(wrong.load(), 0);
    }

    // A share mounted after the cache was filled is never judged local: the cache
    // follows the kernel's mount notifications by itself.
    void followsMountChanges()
    {
        if (!m_privateMounts)
            QSKIP("mounting needs a private mount namespace, which this user may not create");
        useTable(kRoot);
        QVERIFY(Volumes::isLocal(QStringLiteral("/srv/nas/x"))); // fills the cache, starts watching
        MountWatcher* watcher = MountWatcher::shared();
        QVERIFY(watcher && watcher->isWatching());
        QSignalSpy changed(watcher, &MountWatcher::mountsChanged);

        // The fixture gains the share; the real mount below only rings the bell.
        TestSupport::writeFile(m_table, (kRoot + mountLine(40, QStringLiteral("/srv/nas"), QStringLiteral("nfs4"))).toUtf8());
        QVERIFY(Volumes::isLocal(QStringLiteral("/srv/nas/x"))); // no refresh yet
        const QString point = TestSupport::makeFolder(QStringLiteral("einhaengen"));
        QCOMPARE(mount("orvalis-test", Paths::encode(point).constData(), "tmpfs", 0, "size=1m"), 0);
        QVERIFY(changed.wait(TestSupport::kPatience));
        QTRY_VERIFY(!Volumes::isLocal(QStringLiteral("/srv/nas/x")));

        TestSupport::writeFile(m_table, kRoot.toUtf8());
        QCOMPARE(umount(Paths::encode(point).constData()), 0);
        QTRY_VERIFY(Volumes::isLocal(QStringLiteral("/srv/nas/x")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Volumes)
#include "tst_Volumes.moc"
