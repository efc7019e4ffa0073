#include "core/KeptFolders.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

class tst_KeptFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What stays and what may go, by path as written and by where it really lies.
    void keptWithin_data()
    {
        QTest::addColumn<QString>("asked"); // below the fixture's root
        QTest::addColumn<QString>("kept");  // the kept folder named, or empty for none
        QTest::newRow("der Ordner selbst") << "Daten/Bilder" << "Daten/Bilder";
        QTest::newRow("mit Schrägstrich und Punkt") << "Daten/./Bilder/" << "Daten/Bilder";
        QTest::newRow("der Ordner darüber") << "Daten" << "Daten/Bilder";
        QTest::newRow("ein Ordner darin") << "Daten/Bilder/Urlaub" << "";
        QTest::newRow("Nachbar mit ähnlichem Namen") << "Daten/Bilder alt" << "";
        QTest::newRow("über einen Verweis auf den Ordner darüber") << "Zugang/Bilder" << "Zugang/Bilder";
        QTest::newRow("Verweis darüber, der ihn enthält") << "Zugang" << "";
        QTest::newRow("Verweis anderswo auf den Ordner") << "Abkürzung" << "";
        QTest::newRow("Datei") << "Daten/Notiz.txt" << "";
    }
    void keptWithin()
    {
        QFETCH(QString, asked);
        QFETCH(QString, kept);
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {"Daten/Bilder/Urlaub/", "Daten/Bilder alt/", "Daten/Notiz.txt"});
        QVERIFY(QFile::link(root + u"/Daten", root + u"/Zugang"));
        QVERIFY(QFile::link(root + u"/Daten/Bilder", root + u"/Abkürzung"));
        const KeptFolders folders({root + u"/Daten/Bilder"});
        const std::optional<QString> found = folders.keptWithin(root + u'/' + asked);
        QCOMPARE(found.value_or(QString()), kept.isEmpty() ? QString() : root + u'/' + kept);
    }

    // The home, the standard folders as the program shows them and as user-dirs.dirs
    // names them, and the folders a part names while it lives.
    void now()
    {
        const QString home = TestSupport::home();
        const QString config = Paths::standardized(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        TestSupport::writeFile(config + u"/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
        const QString part = home + u"/Rezepte";
        QStringList named = KeptFolders::now().folders();
        for (const QString& folder : QStringList{home, KnownFolders::desktop(), KnownFolders::downloads(),
                                                 KnownFolders::music(), KnownFolders::photoLibrary(), home + u"/Vorlagen"})
            QVERIFY2(named.contains(folder), qPrintable(folder));
        QVERIFY(!named.contains(part));
        {
            const KeptFolders::Registration registration([part] { return QStringList{part, QString()}; });
            QVERIFY(KeptFolders::now().folders().contains(part));
            QCOMPARE(KeptFolders::now().keptWithin(part).value_or(QString()), part);
        }
        QVERIFY(!KeptFolders::now().folders().contains(part));
        QVERIFY(QFile::remove(config + u"/user-dirs.dirs"));
        QVERIFY(!KeptFolders::now().folders().contains(home + u"/Vorlagen"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_KeptFolders)
#include "tst_KeptFolders.moc"
