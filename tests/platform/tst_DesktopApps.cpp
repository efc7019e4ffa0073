#include "platform/DesktopApps.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace {

QString writeEntry(const QString& id, const QByteArray& body)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return TestSupport::writeFile(folder + u'/' + id, "[Desktop Entry]\n" + body);
}

} // namespace

class tst_DesktopApps : public QObject {
    Q_OBJECT

    // The folders of a desktop's configuration and data, all in the test's own tree:
    // the user's configuration, two system configuration folders, the user's and the
    // system's applications folder. The system's data folder keeps the machine's MIME
    // database.
    QHash<QString, QString> m_folders;

    QStringList names(const QList<DesktopApps::Application>& apps)
    {
        QStringList list;
        for (const DesktopApps::Application& app : apps)
            list.append(app.name);
        return list;
    }

    void clearLists()
    {
        for (const QString& folder : std::as_const(m_folders))
            for (const QString& name : QDir(folder).entryList({QStringLiteral("*mimeapps.list")}, QDir::Files))
                QVERIFY(QFile::remove(folder + u'/' + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString root = TestSupport::makeFolder(QStringLiteral("xdg"));
        const QString share = root + QStringLiteral("/share");
        QVERIFY(QDir().mkpath(share + QStringLiteral("/applications")));
        QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), share + QStringLiteral("/mime")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc1")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc2")));
        qputenv("XDG_DATA_DIRS", Paths::encode(share));
        qputenv("XDG_CONFIG_DIRS", Paths::encode(root + QStringLiteral("/etc1:") + root + QStringLiteral("/etc2")));
        const QString userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QVERIFY(QDir().mkpath(userApps));
        m_folders = {{QStringLiteral("config"), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
                     {QStringLiteral("etc1"), root + QStringLiteral("/etc1")},
                     {QStringLiteral("etc2"), root + QStringLiteral("/etc2")},
                     {QStringLiteral("userapps"), userApps},
                     {QStringLiteral("sysapps"), share + QStringLiteral("/applications")}};
        const auto entry = [&](const QString& id, const QByteArray& lines) {
            TestSupport::writeFile(m_folders.value(QStringLiteral("sysapps")) + u'/' + id,
                                   "[Desktop Entry]\nType=Application\nExec=/bin/true %f\n" + lines);
        };
        entry(QStringLiteral("text.desktop"), "Name=Text\nMimeType=text/plain;\n");
        entry(QStringLiteral("b.desktop"), "Name=B\n");
        entry(QStringLiteral("c.desktop"), "Name=C\n");
        entry(QStringLiteral("pdfalias.desktop"), "Name=PDF-Alias\nMimeType=image/pdf;\n");
        entry(QStringLiteral("calias.desktop"), "Name=C-Alias\nMimeType=text/x-c;\n");
    }

    void cleanupTestCase()
    {
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // "Öffnen mit" by the MIME-applications rules. Each list is "folder|file|lines".
    void applicationsForType_data()
    {
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        const QString plain = QStringLiteral("text/plain");
        const auto defaults = [](const QString& where, const QString& file, const QString& line) -> QString {
            return where + u'|' + file + QStringLiteral("|[Default Applications]\n") + line + u'\n';
        };
        QTest::newRow("Liste des Desktops vor der allgemeinen")
            << "LXQt"
            << QStringList{defaults("config", "mimeapps.list", "text/plain=c.desktop"),
                           defaults("config", "lxqt-mimeapps.list", "text/plain=b.desktop")}
            << plain << QStringList{"B", "C", "Text"};
        QTest::newRow("jeder Desktop der Sitzung, in ihrer Reihenfolge")
            << "X-Cinnamon:GNOME"
            << QStringList{defaults("config", "gnome-mimeapps.list", "text/plain=c.desktop"),
                           defaults("config", "x-cinnamon-mimeapps.list", "text/plain=b.desktop")}
            << plain << QStringList{"B", "C", "Text"};
        QTest::newRow("Desktop-Liste des Systems nach der allgemeinen des Nutzers")
            << "LXQt"
            << QStringList{defaults("etc1", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("config", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        QTest::newRow("zweiter Konfigurationsordner nach dem ersten")
            << "LXQt"
            << QStringList{defaults("etc2", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("etc1", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        QTest::newRow("Anwendungsordner des Systems nach dem des Nutzers")
            << "LXQt"
            << QStringList{defaults("sysapps", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("userapps", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        QTest::newRow("Anwendungsordner nach der Konfiguration")
            << "LXQt"
            << QStringList{defaults("userapps", "lxqt-mimeapps.list", "text/plain=b.desktop"),
                           defaults("etc2", "mimeapps.list", "text/plain=c.desktop")}
            << plain << QStringList{"C", "B", "Text"};
        QTest::newRow("ohne Desktop keine Desktop-Liste")
            << "" << QStringList{defaults("config", "lxqt-mimeapps.list", "text/plain=b.desktop")} << plain
            << QStringList{"Text"};
        QTest::newRow("Entfernt in der Desktop-Liste")
            << "LXQt"
            << QStringList{"config|lxqt-mimeapps.list|[Removed Associations]\ntext/plain=text.desktop\n",
                           "config|mimeapps.list|[Added Associations]\ntext/plain=b.desktop\n"}
            << plain << QStringList{"B"};
        QTest::newRow("Programm nennt einen Alias") << "" << QStringList{} << "application/pdf"
                                                    << QStringList{"PDF-Alias"};
        QTest::newRow("Liste nennt einen Alias")
            << "" << QStringList{defaults("config", "mimeapps.list", "application/x-pdf=b.desktop")}
            << "application/pdf" << QStringList{"B", "PDF-Alias"};
        QTest::newRow("gefragt nach einem Alias") << "" << QStringList{} << "image/pdf" << QStringList{"PDF-Alias"};
        QTest::newRow("Elterntyp als Alias genannt") << "" << QStringList{} << "text/x-csharp"
                                                     << QStringList{"C-Alias", "Text"};
        QTest::newRow("Untertyp von PDF") << "" << QStringList{} << "application/x-wwf" << QStringList{"PDF-Alias"};
    }

    void applicationsForType()
    {
        QFETCH(QString, desktops);
        QFETCH(QStringList, lists);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        clearLists();
        if (desktops.isEmpty())
            qunsetenv("XDG_CURRENT_DESKTOP");
        else
            qputenv("XDG_CURRENT_DESKTOP", desktops.toUtf8());
        for (const QString& list : lists) {
            const QStringList parts = list.split(u'|');
            QCOMPARE(parts.size(), 3);
            QVERIFY(m_folders.contains(parts.at(0)));
            TestSupport::writeFile(m_folders.value(parts.at(0)) + u'/' + parts.at(1), parts.at(2).toUtf8());
        }
        QCOMPARE(names(DesktopApps::forMimeType(type)), expected);
        clearLists();
    }

    // A file's type by its name and content; an empty file no name claims is text.
    void applicationsForFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("leer, ohne Endung") << "leer" << QByteArray() << "text/plain" << QStringList{"Text"};
        QTest::newRow("leer, unbekannte Endung") << "leer.xyzq" << QByteArray() << "text/plain" << QStringList{"Text"};
        QTest::newRow("leer, mit Endung .pdf") << "leer.pdf" << QByteArray() << "application/pdf"
                                               << QStringList{"PDF-Alias"};
        QTest::newRow("Text ohne Endung") << "notiz" << QByteArray("Hallo\n") << "text/plain" << QStringList{"Text"};
        QTest::newRow("PDF ohne Endung") << "beleg" << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") << "application/pdf"
                                         << QStringList{"PDF-Alias"};
    }

    void applicationsForFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QString path = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("datei")) + u'/' + name, content);
        QCOMPARE(DesktopApps::mimeTypeOfFile(path), type);
        QCOMPARE(names(DesktopApps::forFile(path)), expected);
    }

    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("einfach") << "viewer --neu" << QStringList{"viewer", "--neu"};
        QTest::newRow("Dateicodes fallen weg") << "viewer %U --x %f %i" << QStringList{"viewer", "--x"};
        QTest::newRow("Prozent verdoppelt") << "rechner 50%%" << QStringList{"rechner", "50%"};
        QTest::newRow("Anführungszeichen") << "\"/opt/Mein Programm/run\" \"a b\"" << QStringList{"/opt/Mein Programm/run", "a b"};
        QTest::newRow("Escapes in Anführungszeichen") << "sh \"a\\\"b\" \"c\\$d\" \"e\\\\f\"" << QStringList{"sh", "a\"b", "c$d", "e\\f"};
        QTest::newRow("kein Shell-Semikolon") << "viewer ; rm -rf x" << QStringList{"viewer", ";", "rm", "-rf", "x"};
        QTest::newRow("leeres Argument") << "viewer \"\"" << QStringList{"viewer", ""};
        QTest::newRow("mehrere Blanks") << "  viewer    a  " << QStringList{"viewer", "a"};
        QTest::newRow("offenes Anführungszeichen") << "viewer \"a" << QStringList{};
        QTest::newRow("leer") << "" << QStringList{};
    }
    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, arguments);
        QCOMPARE(DesktopApps::execArguments(exec), arguments);
    }

    void findsOnlyUsableEntries()
    {
        const QString good = writeEntry(QStringLiteral("org.example.Gut.desktop"),
                                        "Type=Application\nName=Gut\nExec=/bin/true %U\n");
        writeEntry(QStringLiteral("org.example.Versteckt.desktop"), "Type=Application\nExec=/bin/true\nHidden=true\n");
        writeEntry(QStringLiteral("org.example.Fehlt.desktop"),
                   "Type=Application\nExec=/bin/true\nTryExec=/gibt/es/nicht\n");
        writeEntry(QStringLiteral("org.example.Link.desktop"), "Type=Link\nURL=https://example.org\n");
        writeEntry(QStringLiteral("org.example.Leer.desktop"), "Type=Application\nExec=\n");
        QCOMPARE(DesktopApps::find(QStringLiteral("org.example.Gut.desktop")), good);
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Versteckt.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Fehlt.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Link.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Leer.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("org.example.Nirgends.desktop")).isEmpty());
        QVERIFY(DesktopApps::find(QStringLiteral("../applications/org.example.Gut.desktop")).isEmpty());
        QVERIFY(!Opener::launchApplication(QStringLiteral("org.example.Nirgends")));
    }

    void launchesTheProgramWithItsArguments()
    {
        const QString marker = TestSupport::makeFolder() + QStringLiteral("/gestartet mit Blank");
        writeEntry(QStringLiteral("org.example.Start.desktop"),
                   "Type=Application\nName=Start\nExec=/usr/bin/touch \"" + Paths::encode(marker) + "\" %F\n");
        QVERIFY(Opener::launchApplication(QStringLiteral("org.example.Start")));
        QTRY_VERIFY(QFile::exists(marker));
    }

    void revealGoesToTheInstalledHandler()
    {
        QString shown;
        const Opener::Handler previous = Opener::setRevealHandler([&](const QString& path) { shown = path; });
        Opener::reveal(QStringLiteral("/tmp/a/b.md"));
        QCOMPARE(shown, QStringLiteral("/tmp/a/b.md"));
        Opener::setRevealHandler(previous);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_DesktopApps)
#include "tst_DesktopApps.moc"
