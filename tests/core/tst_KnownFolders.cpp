/*
 * Checks the paths KnownFolders hands out, where it puts the demo home, how it reads
 * user-dirs.dirs and which title it gives a path. TEST_DEMO_EDITION selects the expected values in
 * expectedHome(), folders() and demoHomeIsMadeOnFirstUse(); the other tests run the same code in
 * both builds. A test with a _data partner runs once per row. demoHomeFor() and userDirsIn() take
 * their places as arguments, while userDirs() needs the file in the test's configuration folder
 * and removes it again.
 */
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// Built for the public edition and for its demo edition (TEST_DEMO_EDITION).
class tst_KnownFolders : public QObject {
    Q_OBJECT

private:
    // Works out the home without asking KnownFolders, so folders() compares two independent
    // results. access() also fails for a path that does not exist: the first call covers a persona
    // home already there and writable, the second a shared folder in which it can still be made.
    static QString expectedHome()
    {
#ifdef TEST_DEMO_EDITION
        // The persona's home lies in the system's shared folder where this user may
        // make it there, else below the user's own home.
        if (::access("/home/Shared/Kelvora Demo/Talvi", W_OK) == 0 || ::access("/home/Shared", W_OK) == 0)
            return QStringLiteral("/home/Shared/Kelvora Demo/Talvi");
        return TestSupport::home() + QStringLiteral("/Kelvora Demo/Talvi");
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

    // The demo edition's first use of its home makes the home and its standard
    // folders, so its windows open on folders that are there.
    void demoHomeIsMadeOnFirstUse()
    {
        // Qt Test runs slots in the order of declaration, so in a full run folders() has asked for
        // the home before; run alone, this call is the first use.
        const QString home = KnownFolders::home();
#ifdef TEST_DEMO_EDITION
        for (const QString& folder : {home, KnownFolders::desktop(), KnownFolders::documents(), KnownFolders::downloads(),
                                      KnownFolders::pictures(), KnownFolders::music(), KnownFolders::movies(),
                                      KnownFolders::trash()})
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
#else
        // Outside the demo nothing is made.
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Kelvora Demo")));
#endif
    }

    // Where the demo home goes: the demo root where this user may have it, else the
    // same two folders below the user's home.
    void demoHomePlace_data()
    {
        QTest::addColumn<QStringList>("tree"); // made below a fresh folder; "/" ends folders
        QTest::addColumn<bool>("atRoot");
        QTest::newRow("Heimordner vorhanden") << QStringList{"Shared/Kelvora Demo/Talvi/"} << true;
        QTest::newRow("gemeinsamer Ordner vorhanden") << QStringList{"Shared/"} << true;
        QTest::newRow("Demo-Ordner vorhanden") << QStringList{"Shared/Kelvora Demo/"} << true;
        // Without the shared folder the choice falls to the user's home, although the folder above
        // it is there and could take a new one.
        QTest::newRow("kein gemeinsamer Ordner") << QStringList{} << false;
        // No slash at the end, so this is a file. A path that exists is not enough: here a parent
        // of the root is a file, in the next row the root itself is.
        QTest::newRow("Datei statt gemeinsamem Ordner") << QStringList{"Shared"} << false;
        QTest::newRow("Datei statt Heimordner") << QStringList{"Shared/Kelvora Demo/Talvi"} << false;
    }

    void demoHomePlace()
    {
        QFETCH(QStringList, tree);
        QFETCH(bool, atRoot);
        const QString base = TestSupport::makeFolder(QStringLiteral("system"));
        TestSupport::makeTree(base, tree);
        const QString userHome = TestSupport::makeFolder(QStringLiteral("nutzer"));
        const QString root = base + QStringLiteral("/Shared/Kelvora Demo/Talvi");
        QCOMPARE(KnownFolders::demoHomeFor(root, userHome),
                 atRoot ? root : userHome + QStringLiteral("/Kelvora Demo/Talvi"));
    }

    // user-dirs.dirs as the desktop's tool writes it, in any language, and as people
    // edit it by hand.
    void userDirsIn_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("folders"); // below /home/anna
        // The result follows the order of the lines and holds paths only, without their keys.
        QTest::newRow("deutsch, wie geschrieben")
            << QByteArray("# This file is written by xdg-user-dirs-update\n"
                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                          "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                          "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
                          "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n")
            << QStringList{"Schreibtisch", "Downloads", "Vorlagen", "Öffentlich", "Dokumente"};
        QTest::newRow("englisch") << QByteArray("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n")
                                  << QStringList{"Music", "Videos"};
        // Spaces before the key and around the equals sign are allowed, a full path needs no
        // $HOME, the slash at the end is dropped, and a key outside the usual set counts if it has
        // the form XDG_…_DIR.
        QTest::newRow("voller Pfad, Leerzeichen, eigener Name")
            << QByteArray("  XDG_PICTURES_DIR = \"/home/anna/Meine Bilder/\"\nXDG_PROJECTS_DIR=\"$HOME/Projekte\"\n")
            << QStringList{"Meine Bilder", "Projekte"};
        QTest::newRow("Maskierungen") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Ein \\\"Zitat\\\" \\\\ Ende\"\n")
                                      << QStringList{"Ein \"Zitat\" \\ Ende"};
        QTest::newRow("ohne Anführungszeichen")
            << QByteArray("XDG_DESKTOP_DIR=$HOME/Desktop\n") << QStringList{"Desktop"};
        QTest::newRow("der Heimordner selbst") << QByteArray("XDG_TEMPLATES_DIR=\"$HOME/\"\n") << QStringList{""};
        // Each line breaks one rule, in this order: commented out, key without _DIR, relative
        // path, no slash after $HOME, quote not closed, key without XDG_.
        QTest::newRow("übergangen")
            << QByteArray("# XDG_DESKTOP_DIR=\"$HOME/Alt\"\n"
                          "XDG_DESKTOP=\"$HOME/KeinDir\"\n"
                          "XDG_MUSIC_DIR=\"relativ/Musik\"\n"
                          "XDG_VIDEOS_DIR=\"$HOMEVideos\"\n"
                          "XDG_PICTURES_DIR=\"$HOME/offen\n"
                          "OTHER_DIR=\"$HOME/Anderes\"\n")
            << QStringList{};
    }
    void userDirsIn()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, folders);
        QStringList expected;
        for (const QString& folder : std::as_const(folders))
            expected.append(folder.isEmpty() ? QStringLiteral("/home/anna") : QStringLiteral("/home/anna/") + folder);
        QCOMPARE(KnownFolders::userDirsIn(text, QStringLiteral("/home/anna")), expected);
    }

    // The file of the configuration folder, read again at each call.
    void userDirs()
    {
        const QString file = Paths::standardized(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            + QStringLiteral("/user-dirs.dirs");
        // A missing file gives an empty list, not the XDG defaults.
        QVERIFY(KnownFolders::userDirs().isEmpty());
        TestSupport::writeFile(file, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
        const QString home = TestSupport::home();
        QCOMPARE(KnownFolders::userDirs(), (QStringList{home + u"/Schreibtisch", home + u"/Vorlagen"}));
        // Leaves the test home without the file again, which the defaults expected in folders()
        // depend on.
        QVERIFY(QFile::remove(file));
        QVERIFY(KnownFolders::userDirs().isEmpty());
    }

    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        const QString home = expectedHome();
        // The last part of this path is "files", so the title cannot come from the name alone. The
        // next two rows spell the same folder differently and need the path cleaned before it is
        // compared.
        QTest::newRow("Papierkorb") << home + "/.local/share/Trash/files" << "Papierkorb";
        QTest::newRow("Papierkorb mit Schrägstrich") << home + "/.local/share/Trash/files/" << "Papierkorb";
        QTest::newRow("Papierkorb mit Punkten") << home + "/.local/./share/Trash/files/." << "Papierkorb";
        QTest::newRow("iCloud Drive") << home + "/iCloud Drive" << "iCloud Drive";
        QTest::newRow("iCloud Drive anderswo") << home + "/Dokumente/iCloud Drive" << "iCloud Drive";
        QTest::newRow("gewöhnlicher Ordner") << home + "/Bilder/Urlaub 2024" << "Urlaub 2024";
        // The root has no last part to serve as a title, so the path itself is the title.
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
