#include "platform/DesktopApps.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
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

private Q_SLOTS:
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
