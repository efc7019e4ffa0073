#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "support/TestMain.h"

// Built for the public edition and for its demo edition (TEST_DEMO_EDITION).
class tst_KnownFolders : public QObject {
    Q_OBJECT

private:
    static QString expectedHome()
    {
#ifdef TEST_DEMO_EDITION
        return QStringLiteral("/home/Shared/Kelvora Demo/Talvi");
#else
        return TestSupport::home();
#endif
    }

private Q_SLOTS:
    void folders()
    {
        const QString home = expectedHome();
        QCOMPARE(KnownFolders::home(), home);
        QCOMPARE(KnownFolders::applications(), QStringLiteral("/usr/share/applications"));
        QCOMPARE(KnownFolders::iCloud(), home + QStringLiteral("/iCloud Drive"));
        QCOMPARE(KnownFolders::eigeneDateien(), home + QStringLiteral("/iCloud Drive/Eigene Dateien"));
        QCOMPARE(KnownFolders::trash(), home + QStringLiteral("/.local/share/Trash/files"));
#ifdef TEST_DEMO_EDITION
        QCOMPARE(KnownFolders::desktop(), home + QStringLiteral("/Schreibtisch"));
        QCOMPARE(KnownFolders::documents(), home + QStringLiteral("/Dokumente"));
        QCOMPARE(KnownFolders::movies(), home + QStringLiteral("/Filme"));
        QCOMPARE(KnownFolders::dir(QStandardPaths::TempLocation), home);
#else
        // No user-dirs.dirs in the test home: the XDG defaults apply.
        QCOMPARE(KnownFolders::desktop(), home + QStringLiteral("/Desktop"));
        QCOMPARE(KnownFolders::documents(), home + QStringLiteral("/Documents"));
        QCOMPARE(KnownFolders::downloads(), home + QStringLiteral("/Downloads"));
#endif
    }

    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        const QString home = expectedHome();
        QTest::newRow("Papierkorb") << home + "/.local/share/Trash/files" << "Papierkorb";
        QTest::newRow("Papierkorb mit Schrägstrich") << home + "/.local/share/Trash/files/" << "Papierkorb";
        QTest::newRow("Papierkorb mit Punkten") << home + "/.local/./share/Trash/files/." << "Papierkorb";
        QTest::newRow("iCloud Drive") << home + "/iCloud Drive" << "iCloud Drive";
        QTest::newRow("iCloud Drive anderswo") << home + "/Dokumente/iCloud Drive" << "iCloud Drive";
        QTest::newRow("gewöhnlicher Ordner") << home + "/Bilder/Urlaub 2024" << "Urlaub 2024";
        QTest::newRow("Wurzel") << "/" << "/";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(KnownFolders::title(path), title);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_KnownFolders)
#include "tst_KnownFolders.moc"
