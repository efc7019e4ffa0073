#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "support/TestMain.h"

#include <QFile>

#include <cerrno>

class tst_Paths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void standardized_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("schon sauber") << "/home/al/Dokumente" << "/home/al/Dokumente";
        QTest::newRow("Schrägstrich am Ende") << "/home/al/" << "/home/al";
        QTest::newRow("doppelte Schrägstriche") << "/home//al///x" << "/home/al/x";
        QTest::newRow("Punkt-Komponenten") << "/home/./al/." << "/home/al";
        QTest::newRow("zwei Punkte") << "/home/al/../bo" << "/home/bo";
        QTest::newRow("über die Wurzel hinaus") << "/../../etc" << "/etc";
        QTest::newRow("Wurzel") << "/" << "/";
        QTest::newRow("Wurzel mit Punkt") << "/." << "/";
    }
    void standardized()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(Paths::standardized(path), expected);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("base");
        QTest::newRow("einfach") << "Brief.pdf" << "pdf" << "Brief";
        QTest::newRow("zwei Endungen") << "archiv.tar.gz" << "gz" << "archiv.tar";
        QTest::newRow("Name mit Punkt am Anfang") << ".bashrc" << "" << ".bashrc";
        QTest::newRow("versteckt mit Endung") << ".config.json" << "json" << ".config";
        QTest::newRow("ohne Punkt") << "README" << "" << "README";
        QTest::newRow("Punkt am Ende") << "Notiz." << "" << "Notiz.";
    }
    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, base);
        QCOMPARE(Paths::extension(name), extension);
        QCOMPARE(Paths::baseName(name), base);
    }

    void relations()
    {
        QVERIFY(Paths::isInside(QStringLiteral("/a/b/c"), QStringLiteral("/a/b")));
        QVERIFY(!Paths::isInside(QStringLiteral("/a/bc"), QStringLiteral("/a/b")));
        QVERIFY(!Paths::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b")));
        QVERIFY(Paths::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b"), true));
        QVERIFY(Paths::isInside(QStringLiteral("/a"), QStringLiteral("/")));
        QCOMPARE(Paths::parent(QStringLiteral("/a/b/")), QStringLiteral("/a"));
        QCOMPARE(Paths::parent(QStringLiteral("/a")), QStringLiteral("/"));
        QCOMPARE(Paths::fileName(QStringLiteral("/a/b/")), QStringLiteral("b"));
        QCOMPARE(Paths::appending(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
    }

    void expandUser_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Tilde allein") << "~" << "/home/al";
        QTest::newRow("Tilde mit Pfad") << "~/Bilder/" << "/home/al/Bilder";
        QTest::newRow("relativ") << "Unterordner/../x" << "/srv/daten/x";
        QTest::newRow("absolut") << " /tmp " << "/tmp";
        QTest::newRow("Tilde mitten im Namen") << "a~b" << "/srv/daten/a~b";
        QTest::newRow("Tilde mit Kontoname") << "~root/x" << "/root/x";
        QTest::newRow("Tilde mit unbekanntem Konto") << "~kein-solches-konto" << "/srv/daten/~kein-solches-konto";
    }

    void abbreviatingHome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Home selbst") << "/home/al" << "~";
        QTest::newRow("unter Home") << "/home/al/Bilder/2024" << "~/Bilder/2024";
        QTest::newRow("Name beginnt wie Home") << "/home/alice" << "/home/alice";
        QTest::newRow("unter ähnlichem Namen") << "/home/alice/Bilder" << "/home/alice/Bilder";
        QTest::newRow("Home weiter hinten") << "/srv/home/al/x" << "/srv/home/al/x";
        QTest::newRow("anderswo") << "/tmp" << "/tmp";
    }
    void abbreviatingHome()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(Paths::abbreviatingHome(path, QStringLiteral("/home/al")), expected);
        QCOMPARE(Paths::abbreviatingHome(path, QStringLiteral("/home/al/")), expected);
    }
    void shortenedHome_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("am Anfang") << "/home/anna/Downloads/a.pdf" << "~/Downloads/a.pdf";
        QTest::newRow("mitten im Pfad") << "/srv/home/anna/x" << "/srv~/x";
        QTest::newRow("Name beginnt wie Home") << "/home/annabel" << "/home/annabel";
        QTest::newRow("unter ähnlichem Namen") << "/home/annabel/Bilder" << "/home/annabel/Bilder";
        QTest::newRow("Home selbst") << "/home/anna" << "~";
        QTest::newRow("zweimal im Text") << "Kopie von /home/anna/a nach /home/anna/b" << "Kopie von ~/a nach ~/b";
        QTest::newRow("erst ähnlich, dann Home") << "/home/annabel und /home/anna" << "/home/annabel und ~";
        QTest::newRow("anderswo") << "/tmp/anna" << "/tmp/anna";
        QTest::newRow("leer") << "" << "";
    }
    void shortenedHome()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Paths::shortenedHome(text, QStringLiteral("/home/anna")), expected);
        QCOMPARE(Paths::shortenedHome(text, QStringLiteral("/home/anna/")), expected);
        // Without a home folder of its own, or with "/" as home, nothing is shortened.
        QCOMPARE(Paths::shortenedHome(text, QString()), text);
        QCOMPARE(Paths::shortenedHome(text, QStringLiteral("/")), text);
    }

    void expandUser()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Paths::expandUser(text, QStringLiteral("/srv/daten"), QStringLiteral("/home/al")), expected);
    }

    void fitName()
    {
        QCOMPARE(Paths::fitName(QStringLiteral("kurz.txt"), 255), QStringLiteral("kurz.txt"));
        const QString longName = QString(300, u'ä') + QStringLiteral(".pdf");
        const QString fitted = Paths::fitName(longName, 100);
        QVERIFY(fitted.endsWith(QStringLiteral("ä.pdf")));
        QVERIFY(QFile::encodeName(fitted).size() <= 100);
        QCOMPARE(QFile::encodeName(fitted).size(), 100); // two bytes per ä, cut on a character
        // An extension too long to keep is given up rather than the whole base.
        QCOMPARE(Paths::fitName(QStringLiteral("a.") + QString(50, u'x'), 20), QStringLiteral("a.") + QString(18, u'x'));
    }

    void errorTexts()
    {
        QCOMPARE(SystemError::itemLine(QStringLiteral("a.txt"), ENOSPC),
                 QStringLiteral("a.txt: Auf dem Datenträger ist nicht genug Platz."));
        QVERIFY(SystemError::text(99999).contains(QStringLiteral("99999")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Paths)
#include "tst_Paths.moc"
