/*
 * Checks how a free name is found for an item in a folder: the wanted name if nothing holds it,
 * otherwise the same name with a number from 2 upwards before the extension. Qt Test runs freeName
 * once per row of freeName_data, each time against a folder filled with that row's entries. The
 * remaining tests cover a broken link, a search that never finds a free name, and the numbering on
 * its own.
 */
#include "platform/UniqueName.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

class tst_UniqueName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freeName_data()
    {
        // Each row streams its values in this column order, and QFETCH needs the same names and
        // types.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("freier Name") << QStringList{} << QStringLiteral("Bericht.pdf") << QStringLiteral("Bericht.pdf");
        QTest::newRow("zweite und dritte Fassung")
            << QStringList{QStringLiteral("Bericht.pdf"), QStringLiteral("Bericht (2).pdf")}
            << QStringLiteral("Bericht.pdf") << QStringLiteral("Bericht (3).pdf");
        QTest::newRow("ohne Endung") << QStringList{QStringLiteral("Notizen")} << QStringLiteral("Notizen")
                                     << QStringLiteral("Notizen (2)");
        // Only the last suffix counts as the extension, so the number lands between "archiv.tar"
        // and ".gz".
        QTest::newRow("doppelte Endung") << QStringList{QStringLiteral("archiv.tar.gz")} << QStringLiteral("archiv.tar.gz")
                                         << QStringLiteral("archiv.tar (2).gz");
        QTest::newRow("Ordner mit Punkt") << QStringList{QStringLiteral("Projekt.alt/")} << QStringLiteral("Projekt.alt")
                                          << QStringLiteral("Projekt (2).alt");
        // A leading dot starts no extension, so the number goes to the end.
        QTest::newRow("Name mit Punkt am Anfang") << QStringList{QStringLiteral(".bashrc")} << QStringLiteral(".bashrc")
                                                  << QStringLiteral(".bashrc (2)");
        // The count starts at 2 and stops at the first gap; the taken 3 is never reached.
        QTest::newRow("erste freie Zahl, auch in einer Lücke")
            << QStringList{QStringLiteral("a.txt"), QStringLiteral("a (3).txt")} << QStringLiteral("a.txt")
            << QStringLiteral("a (2).txt");
    }

    void freeName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString folder = TestSupport::makeFolder();
        TestSupport::makeTree(folder, existing);
        const Expected<QString> result = UniqueName::uniqueURL(name, folder);
        // QVERIFY leaves the test on failure, so an error result is not dereferenced below.
        QVERIFY(result.ok());
        QCOMPARE(*result, folder + u'/' + expected);
    }

    void danglingLinkCountsAsTaken()
    {
        const QString folder = TestSupport::makeFolder();
        // The target is never created. QFile::exists follows links and would report this name as
        // free.
        QVERIFY(QFile::link(folder + QStringLiteral("/fehlt"), folder + QStringLiteral("/Brief.txt")));
        QCOMPARE(UniqueName::uniqueURL(QStringLiteral("Brief.txt"), folder).value(), folder + QStringLiteral("/Brief (2).txt"));
    }

    void givesUpAfterTheBound()
    {
        int asked = 0;
        // The callback stands in for the look at the disk and calls every name taken.
        const Expected<QString> result = UniqueName::uniqueURL(QStringLiteral("Bericht.pdf"), QStringLiteral("/nirgends"),
                                                                [&](const QString&) { ++asked; return true; });
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText(), QStringLiteral("Für „Bericht.pdf“ ließ sich kein freier Name finden."));
        QCOMPARE(asked, UniqueName::kLimit + 1);
    }

    void numbered()
    {
        QCOMPARE(Paths::numbered(QStringLiteral("Foto.JPG"), 12), QStringLiteral("Foto (12).JPG"));
        QCOMPARE(Paths::numbered(QStringLiteral("README"), 2), QStringLiteral("README (2)"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_UniqueName)
#include "tst_UniqueName.moc"
