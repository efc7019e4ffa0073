/*
 * Checks the text side of file paths: cleaning and splitting them, putting a home folder in and
 * taking it out, fitting names into a byte limit, and turning native bytes into text and back.
 * Most tests are tables of input and expected result, with the home and base folders passed in as
 * arguments, so few rows depend on the machine. The codec tests carry the central rule that the
 * name's bytes come back unchanged from the text, even where they are not UTF-8. Shown text may
 * lose that difference and is compared separately.
 */
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QUtf8StringView>

#include <cerrno>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in order of declaration. A slot ending in _data only fills the
// table for the slot of the same name, which then runs once per row; the two need not stand next
// to each other, as with expandUser.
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
        // Going up from the root stays at the root, so both ".." components vanish and only "etc"
        // is left.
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

    // The last dot splits the name, unless it is the first or the last character. In those two
    // cases the extension is empty and the base keeps the dot, so "Notiz." loses nothing.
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
        // A plain prefix test would pass here, as "/a/bc" begins with "/a/b"; the match has to end
        // at a component boundary.
        QVERIFY(!Paths::isInside(QStringLiteral("/a/bc"), QStringLiteral("/a/b")));
        QVERIFY(!Paths::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b")));
        QVERIFY(Paths::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b"), true));
        // The root already ends in its separator. Adding another one before comparing would look
        // for "//" and find nothing inside "/"; appending to "/" below has the same edge.
        QVERIFY(Paths::isInside(QStringLiteral("/a"), QStringLiteral("/")));
        QCOMPARE(Paths::parent(QStringLiteral("/a/b/")), QStringLiteral("/a"));
        QCOMPARE(Paths::parent(QStringLiteral("/a")), QStringLiteral("/"));
        QCOMPARE(Paths::fileName(QStringLiteral("/a/b/")), QStringLiteral("b"));
        QCOMPARE(Paths::appending(QStringLiteral("/"), QStringLiteral("x")), QStringLiteral("/x"));
    }

    // Relative text is resolved against /srv/daten and a lone tilde against /home/al, both handed
    // over by expandUser() further down. The result is cleaned too: "Unterordner/../x" ends as
    // /srv/daten/x.
    void expandUser_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Tilde allein") << "~" << "/home/al";
        QTest::newRow("Tilde mit Pfad") << "~/Bilder/" << "/home/al/Bilder";
        QTest::newRow("relativ") << "Unterordner/../x" << "/srv/daten/x";
        QTest::newRow("absolut") << " /tmp " << "/tmp";
        QTest::newRow("Tilde mitten im Namen") << "a~b" << "/srv/daten/a~b";
        // The home argument does not apply to a named account: this row expects the account root
        // to have /root as its home. A name without an account, as in the next row, is taken as an
        // ordinary relative file name.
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
        // Only a path that starts with the home folder is abbreviated here, unlike
        // shortenedHome(), which replaces it in the middle as well.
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
    // The input may be a whole sentence, so each occurrence counts, provided the home folder's
    // name ends there and does not run on as in "annabel".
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
        // The first hit, inside "/home/annabel", must be passed over without ending the search, or
        // the real one after it would stay long.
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
        // The limit counts encoded bytes, not characters: this name has 300 × 2 + 4 = 604. With a
        // limit of 100, ".pdf" takes 4 and leaves 96 for 48 whole umlauts.
        const QString longName = QString(300, u'ä') + QStringLiteral(".pdf");
        const QString fitted = Paths::fitName(longName, 100);
        QVERIFY(fitted.endsWith(QStringLiteral("ä.pdf")));
        QVERIFY(Paths::encode(fitted).size() <= 100);
        QCOMPARE(Paths::encode(fitted).size(), 100); // two bytes per ä, cut on a character
        // An extension too long to keep is given up rather than the whole base.
        QCOMPARE(Paths::fitName(QStringLiteral("a.") + QString(50, u'x'), 20), QStringLiteral("a.") + QString(18, u'x'));
    }

    // A byte that is not part of valid UTF-8 becomes the lone surrogate 0xDC00 plus its value, so
    // 0xFF is 0xDCFF. Valid UTF-8 never decodes to a lone surrogate, which keeps the way back
    // unambiguous. For display each such byte turns into one replacement mark.
    void codec_data()
    {
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const auto escaped = [](std::initializer_list<char16_t> units) {
            QString text;
            for (char16_t unit : units)
                text.append(QChar(unit));
            return text;
        };
        const QString mark(QChar(0xFFFD));
        QTest::newRow("ASCII") << QByteArray("Brief.txt") << u"Brief.txt"_s << u"Brief.txt"_s;
        QTest::newRow("Umlaut") << QByteArray("\xc3\xa4pfel") << u"äpfel"_s << u"äpfel"_s;
        QTest::newRow("Emoji") << QByteArray("\xf0\x9f\x98\x80") << u"😀"_s << u"😀"_s;
        QTest::newRow("echtes Ersatzzeichen") << QByteArray("\xef\xbf\xbd") << mark << mark;
        // The mark stays in the text, otherwise encoding would lose three bytes of the name. The
        // literal is split because "a" is a hex digit and would be read as part of the escape
        // before it.
        QTest::newRow("Byte-Order-Mark am Anfang") << QByteArray("\xef\xbb\xbf" "a") << escaped({0xFEFF, u'a'})
                                                   << escaped({0xFEFF, u'a'});
        QTest::newRow("zwei ungültige Bytes") << QByteArray("\xff\xfe") << escaped({0xDCFF, 0xDCFE}) << mark + mark;
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << escaped({u'c', u'a', u'f', 0xDCE9}) << u"caf"_s + mark;
        // Read leniently, these two bytes would give 0x2F, a slash, and a single name would turn
        // into two components.
        QTest::newRow("überlange Form") << QByteArray("\xc0\xaf") << escaped({0xDCC0, 0xDCAF}) << mark + mark;
        // Taken as a code point this is U+DCFF, the very unit that stands for the byte 0xFF. Each
        // of the three bytes is escaped instead, so the two names stay distinct.
        QTest::newRow("kodiertes Surrogat") << QByteArray("\xed\xb3\xbf") << escaped({0xDCED, 0xDCB3, 0xDCBF})
                                            << mark + mark + mark;
        QTest::newRow("abgeschnittene Folge") << QByteArray("a\xc3") << escaped({u'a', 0xDCC3}) << u"a"_s + mark;
        // The first two bytes announce a third, but the slash is no continuation byte and must
        // survive as a separator.
        QTest::newRow("Folge vor Schrägstrich") << QByteArray("\xe2\x82/x") << escaped({0xDCE2, 0xDC82, u'/', u'x'})
                                                << mark + mark + u"/x"_s;
        // These bytes would give 0x110000, one more than the highest code point.
        QTest::newRow("jenseits von U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                               << escaped({0xDCF4, 0xDC90, 0xDC80, 0xDC80}) << QString(4, QChar(0xFFFD));
    }
    void codec()
    {
        QFETCH(QByteArray, native);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Paths::decode(native), text);
        QCOMPARE(Paths::encode(text), native);
        QCOMPARE(Paths::display(text), shown);
        // Display changes nothing but escaped bytes, so a difference between the two texts means
        // the name holds some. A genuine replacement mark does not count.
        QCOMPARE(Paths::hasUndecodable(text), text != shown);
    }

    void codecRoundTripsEveryByteString()
    {
        // Random names, with the bytes that start and continue UTF-8 sequences made
        // frequent, come back byte for byte; text that is UTF-8 stays unescaped.
        QRandomGenerator random(17);
        const QByteArray alphabet("a/.\x80\x8f\x9f\xa0\xbf\xc2\xc3\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\xff");
        for (int round = 0; round < 20000; ++round) {
            QByteArray native;
            const int length = random.bounded(1, 12);
            // The length is 1 to 11, as the upper bound is exclusive. About a quarter of the bytes
            // come from the full range 1 to 255; zero is left out, since no file name can contain
            // it.
            for (int i = 0; i < length; ++i)
                native.append(random.bounded(4) == 0 ? char(random.bounded(1, 256)) : alphabet.at(random.bounded(alphabet.size())));
            const QString text = Paths::decode(native);
            QCOMPARE(Paths::encode(text), native);
            // Names starting with a byte order mark are left out of this comparison, because
            // QString::fromUtf8 drops the mark while decode() keeps it.
            if (QUtf8StringView(native).isValidUtf8() && !native.startsWith("\xef\xbb\xbf"))
                QCOMPARE(text, QString::fromUtf8(native));
        }
    }

    void decoyStaysApart()
    {
        // A name of two undecodable bytes and one really made of two replacement marks
        // look alike, but are different names and become different bytes again.
        const QString undecodable = Paths::decode("\xff\xfe");
        const QString decoy = Paths::decode("\xef\xbf\xbd\xef\xbf\xbd");
        QVERIFY(undecodable != decoy);
        QCOMPARE(Paths::display(undecodable), Paths::display(decoy));
        QVERIFY(Paths::encode(undecodable) != Paths::encode(decoy));
        QCOMPARE(Paths::fileName(u"/tmp/"_s + undecodable), undecodable);
        // Cutting a name down never splits it into other bytes than its own.
        const QString cut = Paths::fitName(QString(10, u'a') + undecodable, 11);
        // The name has 10 + 2 = 12 bytes, so a limit of 11 removes one. An escaped unit counts as
        // the single byte it stands for, not as the three a surrogate would take in UTF-8.
        QCOMPARE(Paths::encode(cut), QByteArray("aaaaaaaaaa\xff"));
    }

    void processFolders()
    {
        const QByteArray saved = qgetenv("HOME");
        qputenv("HOME", QByteArray("/tmp/heim-\xff"));
        QCOMPARE(Paths::encode(Paths::home()), QByteArray("/tmp/heim-\xff"));
        // The environment belongs to the whole process, so the tests after this one would
        // otherwise see the made-up home.
        qputenv("HOME", saved);
        QCOMPARE(Paths::currentFolder(), QDir::currentPath());
    }

    void errorTexts()
    {
        QCOMPARE(SystemError::itemLine(QStringLiteral("a.txt"), ENOSPC),
                 QStringLiteral("a.txt: Auf dem Datenträger ist nicht genug Platz."));
        // No system error has this number; the text must still carry it, so that an unknown error
        // can be told from others.
        QVERIFY(SystemError::text(99999).contains(QStringLiteral("99999")));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Paths)
#include "tst_Paths.moc"
