#include "agent/AgentFiles.h"
#include "core/KnownFolders.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

class tst_AgentFilters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isAllowed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        const QString home = TestSupport::home();
        QTest::newRow("Wurzel") << "/" << false;
        QTest::newRow("/usr") << "/usr" << false;
        QTest::newRow("/usr mit Schrägstrich") << "/usr/" << false;
        QTest::newRow("/usr/local/x") << "/usr/local/x" << false;
        QTest::newRow("/usr2") << "/usr2" << true;
        QTest::newRow("/etc") << "/etc/hosts" << false;
        QTest::newRow("/boot") << "/boot" << false;
        QTest::newRow("/dev") << "/dev/sda" << false;
        QTest::newRow("/proc") << "/proc/1" << false;
        QTest::newRow("/sys") << "/sys/class" << false;
        QTest::newRow("/lib64") << "/lib64" << false;
        QTest::newRow("/var/tmp") << "/var/tmp/x" << false;
        QTest::newRow("/srv") << "/srv/www" << false;
        QTest::newRow("/opt") << "/opt/Programm" << false;
        QTest::newRow("/root") << "/root/Downloads" << false;
        QTest::newRow("/run/user") << "/run/user/1000" << false;
        QTest::newRow("Wechseldatenträger unter /run/media") << "/run/media/talvi/USB" << true;
        QTest::newRow("/media") << "/media/talvi/USB/Fotos" << true;
        QTest::newRow("/mnt") << "/mnt/daten" << true;
        QTest::newRow("/tmp") << "/tmp" << true;
        QTest::newRow("/tmp/x") << "/tmp/x" << true;
        QTest::newRow("/home") << "/home" << true;
        QTest::newRow("hinauf aus /usr") << "/usr/../home/talvi" << true;
        QTest::newRow("Downloads") << home + "/Downloads" << true;
        QTest::newRow("das Zuhause") << home << true;
        QTest::newRow("Papierkorb") << home + "/.local/share/Trash/files/alt.pdf" << false;
        QTest::newRow("Einstellungen") << home + "/.config/kelvora" << false;
        QTest::newRow("Zwischenspeicher") << home + "/.cache" << false;
        QTest::newRow(".local") << home + "/.local/bin" << false;
        QTest::newRow(".localx ist ein anderer Ordner") << home + "/.localx" << true;
        QTest::newRow("hinein über ..") << home + "/Downloads/../.config/x" << false;
        QTest::newRow("iCloud Drive") << home + "/iCloud Drive/Eigene Dateien" << true;
        QTest::newRow("Papierkorb eines Datenträgers") << "/media/talvi/USB/.Trash-1000/files/x" << false;
        QTest::newRow("geteilter Papierkorb") << "/media/talvi/USB/.Trash/1000" << false;
        QTest::newRow(".Trashy ist kein Papierkorb") << "/media/talvi/USB/.Trashy" << true;
        QTest::newRow("leer") << "" << false;
    }
    void isAllowed()
    {
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        QCOMPARE(AgentFiles::isAllowed(path), allowed);
    }

    void linksAreJudgedByWhereTheyLead_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("below");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("nach /etc") << "/etc" << "" << false;
        QTest::newRow("nach /etc, darunter") << "/etc" << "/ssh" << false;
        QTest::newRow("nach /etc, noch nicht vorhanden") << "/etc" << "/neu/tief" << false;
        QTest::newRow("ins Leere unter /usr") << "/usr/share/gibt-es-nicht" << "/x" << false;
        QTest::newRow("in die Einstellungen") << TestSupport::home() + "/.config" << "" << false;
        QTest::newRow("nach /tmp") << "/tmp" << "" << true;
        QTest::newRow("in die Downloads") << TestSupport::home() + "/Downloads" << "/a.pdf" << true;
        QTest::newRow("hinein und wieder hinaus") << "/etc" << "/../tmp" << true;
    }
    void linksAreJudgedByWhereTheyLead()
    {
        QFETCH(QString, target);
        QFETCH(QString, below);
        QFETCH(bool, allowed);
        QDir().mkpath(TestSupport::home() + QStringLiteral("/Downloads"));
        const QString link = TestSupport::makeFolder(QStringLiteral("links")) + QStringLiteral("/Verknüpfung");
        QVERIFY(QFile::link(target, link));
        QCOMPARE(AgentFiles::isAllowed(link + below), allowed);
    }

    // One check judges many entries of a folder: the folder is resolved once, yet each
    // entry that is a link still counts by where it leads, also when it is judged after
    // its plain neighbours, and a link made in a folder resolved before is seen.
    void onePlaceCheckJudgesEachLinkOfAFolder()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("gemischt"));
        TestSupport::writeFile(folder + QStringLiteral("/a.pdf"), "a");
        QVERIFY(QFile::link(QStringLiteral("/etc"), folder + QStringLiteral("/nach-etc")));
        QVERIFY(QFile::link(QStringLiteral("/tmp"), folder + QStringLiteral("/nach-tmp")));
        QVERIFY(QFile::link(TestSupport::home() + QStringLiteral("/.config"), folder + QStringLiteral("/einstellungen")));
        AgentFiles::PlaceCheck places;
        const QList<std::pair<QString, bool>> judged{
            {QStringLiteral("a.pdf"), true},
            {QStringLiteral("neu.pdf"), true},
            {QStringLiteral("nach-etc"), false},
            {QStringLiteral("nach-etc/hosts"), false},
            {QStringLiteral("nach-tmp"), true},
            {QStringLiteral("einstellungen"), false},
            {QStringLiteral("einstellungen/neu/tief"), false},
            {QStringLiteral("a.pdf"), true},
        };
        for (const auto& [name, allowed] : judged) {
            QCOMPARE(places.isAllowed(folder + u'/' + name), allowed);
            QCOMPARE(AgentFiles::isAllowed(folder + u'/' + name), allowed);
        }
        QVERIFY(!places.mayReceive(folder + QStringLiteral("/nach-etc/neu")));
        QVERIFY(places.mayReceive(folder + QStringLiteral("/nach-tmp/neu")));
        QVERIFY(QFile::link(QStringLiteral("/etc"), folder + QStringLiteral("/später")));
        QVERIFY(!places.isAllowed(folder + QStringLiteral("/später")));
    }

    void aLoopOfLinksIsRefused()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("loop"));
        QVERIFY(QFile::link(folder + QStringLiteral("/b"), folder + QStringLiteral("/a")));
        QVERIFY(QFile::link(folder + QStringLiteral("/a"), folder + QStringLiteral("/b")));
        QVERIFY(!AgentFiles::isAllowed(folder + QStringLiteral("/a/x")));
        QVERIFY(AgentFiles::isAllowed(folder));
    }

    void isUserDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("document");
        QTest::newRow("notes.MD") << "notes.MD" << false;
        QTest::newRow("data.json") << "data.json" << false;
        QTest::newRow("README") << "README" << false;
        QTest::newRow("x.xyz") << "x.xyz" << false;
        QTest::newRow("Scan.HEIC") << "Scan.HEIC" << true;
        QTest::newRow("clip.mov") << "clip.mov" << true;
        QTest::newRow("archive.zip") << "archive.zip" << true;
        QTest::newRow("quellen.tar.gz") << "quellen.tar.gz" << true;
        QTest::newRow("brief.docx") << "brief.docx" << true;
        QTest::newRow("Rechnung.pdf") << "/home/talvi/Rechnung.pdf" << true;
        QTest::newRow("song.mp3") << "song.mp3" << true;
        QTest::newRow("Foto.jpg") << "Foto.jpg" << true;
        QTest::newRow("Roh.CR2") << "Roh.CR2" << true;
        QTest::newRow("main.cpp") << "main.cpp" << false;
        QTest::newRow("app.ts") << "app.ts" << false;
        QTest::newRow("tool.pl") << "tool.pl" << false;
        QTest::newRow("feed.xml") << "feed.xml" << false;
        QTest::newRow("notes.txt") << "notes.txt" << false;
        QTest::newRow("Paket.deb") << "Paket.deb" << false;
        QTest::newRow(".bashrc") << ".bashrc" << false;
    }
    void isUserDocument()
    {
        QFETCH(QString, name);
        QFETCH(bool, document);
        QCOMPARE(AgentFiles::isUserDocument(name), document);
    }

    void skipDirs()
    {
        QCOMPARE(AgentFiles::skipDirs().size(), 20);
        QVERIFY(AgentFiles::skipDirs().contains(QStringLiteral("Carthage")));
        QVERIFY(AgentFiles::skipDirs().contains(QStringLiteral("site-packages")));
    }

    void shouldSkipDir_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("skip");
        QTest::newRow("node_modules") << "/p/node_modules" << true;
        QTest::newRow("Pods") << "/p/Pods" << true;
        QTest::newRow(".config") << "/home/talvi/.config" << true;
        QTest::newRow("mit Schrägstrich") << "/p/build/" << true;
        QTest::newRow("Node_modules") << "/p/Node_modules" << false;
        QTest::newRow("src") << "/p/src" << false;
        QTest::newRow("Wurzel") << "/" << false;
    }
    void shouldSkipDir()
    {
        QFETCH(QString, path);
        QFETCH(bool, skip);
        QCOMPARE(AgentFiles::shouldSkipDir(path), skip);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_AgentFilters)
#include "tst_AgentFilters.moc"
