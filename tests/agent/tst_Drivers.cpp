// The command-line drivers of the transfer engine and the duplicate finder, run as the
// programs they are, with arguments as exact bytes.
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Spawn.h"
#include "platform/Trash.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the driver with the arguments as the codec's bytes; what it printed comes back
// through two files.
Run drive(const QString& program, const QStringList& arguments, const QString& workingFolder = {})
{
    const QString logs = TestSupport::makeFolder(u"Ausgabe"_s);
    const QString out = logs + u"/out"_s;
    const QString err = logs + u"/err"_s;
    QStringList shell{u"-c"_s, u"o=$1; e=$2; shift 2; exec \"$0\" \"$@\" >\"$o\" 2>\"$e\""_s, program, out, err};
    shell += arguments;
    Run run;
    const Expected<Spawn::Outcome> outcome = Spawn::run(u"sh"_s, shell, workingFolder);
    if (outcome && !outcome->crashed)
        run.exitCode = outcome->exitCode;
    run.out = TestSupport::readFile(out);
    run.err = Paths::decode(TestSupport::readFile(err));
    return run;
}

Run transfer(const QStringList& arguments, const QString& workingFolder = {})
{
    return drive(QStringLiteral(ORVALIS_TRANSFER_CLI), arguments, workingFolder);
}

Run duplicates(const QStringList& arguments)
{
    return drive(QStringLiteral(ORVALIS_DUPLICATES_CLI), arguments);
}

// A name that is no UTF-8, and the name it would turn into if a byte got lost on the
// way: the two characters U+FFFD.
const QString kRaw = Paths::decode("\xff\xfe");
const QString kDecoy = u"\uFFFD\uFFFD"_s;

} // namespace

class tst_Drivers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::prepareEnvironment(); }

    // Arguments are names exactly as given: a blank is a name, "~" no home folder.
    void transferTakesArgumentsExactly_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("moved");
        QTest::newRow("nur ein Leerzeichen") << u"src/ "_s << u" "_s;
        QTest::newRow("Leerzeichen am Ende") << u"src/trail "_s << u"trail "_s;
        QTest::newRow("Leerzeichen am Anfang") << u"src/ vorn"_s << u" vorn"_s;
        QTest::newRow("Tilde") << u"src/~"_s << u"~"_s;
    }
    void transferTakesArgumentsExactly()
    {
        QFETCH(QString, argument);
        QFETCH(QString, moved);
        const QString root = TestSupport::makeFolder();
        for (const QString& name : {u" "_s, u"trail "_s, u"trail"_s, u" vorn"_s, u"vorn"_s, u"~"_s})
            TestSupport::writeFile(root + u"/src/"_s + name, name.toUtf8());
        QVERIFY(FileTree::makePath(root + u"/Ziel"_s));
        const Run run = transfer({u"--move"_s, argument, u"Ziel"_s}, root);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(TestSupport::readFile(root + u"/Ziel/"_s + moved), moved.toUtf8());
        QVERIFY(!TestSupport::exists(root + u"/src/"_s + moved));
        QCOMPARE(QDir(root + u"/Ziel"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        QVERIFY(TestSupport::exists(root + u"/src/trail"_s));
    }

    // Options stand before the first source and "--" ends them: after a source, or
    // after "--", an argument that looks like an option is a name. An unknown option
    // is refused with the usage and moves nothing.
    void transferOptionsOnlyBeforeTheSources_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("arrived"); // in Ziel, sorted
        QTest::addColumn<QStringList>("stayed");  // in the working folder
        const QString usage =
            u"Aufruf: orvalis-transfer [--move] [--progress] [--no-flush] [--] QUELLE… ZIELORDNER\n"_s;
        QTest::newRow("Option vor der Quelle")
            << QStringList{u"--move"_s, u"a.txt"_s, u"Ziel"_s} << 0 << QString() << QStringList{u"a.txt"_s}
            << QStringList{u"--move"_s, u"Ziel"_s};
        QTest::newRow("Option nach der Quelle ist ein Name")
            << QStringList{u"a.txt"_s, u"--move"_s, u"Ziel"_s} << 0 << QString()
            << QStringList{u"--move"_s, u"a.txt"_s} << QStringList{u"--move"_s, u"a.txt"_s, u"Ziel"_s};
        QTest::newRow("nach -- ein Name")
            << QStringList{u"--move"_s, u"--"_s, u"--move"_s, u"Ziel"_s} << 0 << QString()
            << QStringList{u"--move"_s} << QStringList{u"Ziel"_s, u"a.txt"_s};
        QTest::newRow("unbekannte Option")
            << QStringList{u"--schnell"_s, u"a.txt"_s, u"Ziel"_s} << 2
            << u"Unbekannte Option: --schnell\n"_s + usage << QStringList{}
            << QStringList{u"--move"_s, u"Ziel"_s, u"a.txt"_s};
        QTest::newRow("nur Optionen") << QStringList{u"--move"_s, u"--"_s, u"Ziel"_s} << 2 << usage << QStringList{}
                                      << QStringList{u"--move"_s, u"Ziel"_s, u"a.txt"_s};
    }
    void transferOptionsOnlyBeforeTheSources()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QFETCH(QStringList, arrived);
        QFETCH(QStringList, stayed);
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/a.txt"_s, "a");
        TestSupport::writeFile(root + u"/--move"_s, "eine Datei namens --move");
        QVERIFY(FileTree::makePath(root + u"/Ziel"_s));
        const Run run = transfer(arguments, root);
        QCOMPARE(run.err, err);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QDir(root + u"/Ziel"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 arrived);
        QStringList here = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        here.sort();
        stayed.sort();
        QCOMPARE(here, stayed);
    }

    // A folder into itself, or "/", is refused with the reason and a failing status,
    // and nothing moves.
    void transferRefusesAFolderIntoItself_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("line");
        QTest::newRow("in den eigenen Unterordner") << u"Quelle"_s << u"Quelle/Unter"_s
                                                    << u"Quelle: Der Zielordner liegt in der Quelle.\n"_s;
        QTest::newRow("in sich selbst") << u"Quelle"_s << u"Quelle"_s << u"Quelle: Der Zielordner liegt in der Quelle.\n"_s;
        QTest::newRow("Wurzel") << u"/"_s << u"Quelle"_s << u"/: Der Zielordner liegt in der Quelle.\n"_s;
    }
    void transferRefusesAFolderIntoItself()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, line);
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/Quelle/Unter/a.txt"_s, "a");
        for (const QString& mode : {u"--move"_s, QString()}) {
            QStringList arguments{source, target};
            if (!mode.isEmpty())
                arguments.prepend(mode);
            const Run run = transfer(arguments, root);
            QCOMPARE(run.err, line);
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(QDir(root + u"/Quelle"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{u"Unter"_s});
            QCOMPARE(QDir(root + u"/Quelle/Unter"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{u"a.txt"_s});
        }
    }

    // Nothing goes into the Trash's "files" or the Trash folder, also through a link to
    // them, and the Trash's own folders are not moved away: each is refused with a line
    // and a failing status, and the Trash stays as it was.
    void transferLeavesTheTrashAlone_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("line");
        const QString into = u"Brief.txt: "_s + Trash::writesNothingMessage() + u'\n';
        for (const bool move : {false, true}) {
            const char* how = move ? "verschieben" : "kopieren";
            QTest::addRow("in files durch einen Link, %s", how) << u"Brief.txt"_s << u"zu-files"_s << move << into;
            QTest::addRow("in den Papierkorb-Ordner durch einen Link, %s", how)
                << u"Brief.txt"_s << u"zum-papierkorb"_s << move << into;
            QTest::addRow("in files, %s", how) << u"Brief.txt"_s << u"TRASH/files"_s << move << into;
        }
        const QString stays = u"files: "_s + Trash::staysInPlaceMessage() + u'\n';
        QTest::newRow("files verschieben") << u"TRASH/files"_s << u"."_s << true << stays;
        QTest::newRow("den Papierkorb-Ordner verschieben")
            << u"TRASH"_s << u"."_s << true << u"Trash: "_s + Trash::staysInPlaceMessage() + u'\n';
    }
    void transferLeavesTheTrashAlone()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, move);
        QFETCH(QString, line);
        QVERIFY(Trash::makeHome());
        const QString trash = Trash::homeTrash();
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/Brief.txt"_s, "b");
        QVERIFY(QFile::link(trash + u"/files"_s, root + u"/zu-files"_s));
        QVERIFY(QFile::link(trash, root + u"/zum-papierkorb"_s));
        const auto names = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList before = names(trash);
        QStringList arguments{source.replace(u"TRASH"_s, trash), target.replace(u"TRASH"_s, trash)};
        if (move)
            arguments.prepend(u"--move"_s);
        const Run run = transfer(arguments, root);
        QCOMPARE(run.err, line);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(names(trash), before);
        QCOMPARE(names(trash + u"/files"_s), QStringList());
        QCOMPARE(names(trash + u"/info"_s), QStringList());
        QCOMPARE(names(root), (QStringList{u"Brief.txt"_s, u"zu-files"_s, u"zum-papierkorb"_s}));
    }

    // An empty argument (an unset variable in a script) or a source whose last part is
    // "." or ".." would name the working folder or one above it: refused with a
    // German line and a failing status, and nothing moves; the other sources still go.
    void transferRefusesEmptyAndDotSources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("line");
        const QString dots = u": Ein Pfad, der auf „.“ oder „..“ endet, wird nicht kopiert oder verschoben.\n"_s;
        QTest::newRow("leer") << QString() << u"Leeres Argument: Es bezeichnet kein Objekt.\n"_s;
        QTest::newRow("Punkt") << u"."_s << u"."_s + dots;
        QTest::newRow("zwei Punkte") << u".."_s << u".."_s + dots;
        QTest::newRow("Punkt mit Schrägstrich") << u"./"_s << u"./"_s + dots;
        QTest::newRow("Punkt am Ende") << u"Unter/."_s << u"Unter/."_s + dots;
        QTest::newRow("zwei Punkte am Ende") << u"Unter/tief/.."_s << u"Unter/tief/.."_s + dots;
    }
    void transferRefusesEmptyAndDotSources()
    {
        QFETCH(QString, source);
        QFETCH(QString, line);
        const QString root = TestSupport::makeFolder();
        const QString work = root + u"/Arbeit"_s;
        TestSupport::writeFile(work + u"/Unter/tief/a.txt"_s, "a");
        TestSupport::writeFile(work + u"/b.txt"_s, "b");
        QVERIFY(FileTree::makePath(root + u"/Ziel"_s));
        for (const QString& mode : {u"--move"_s, QString()}) {
            QStringList arguments{source, u"b.txt"_s, u"../Ziel"_s};
            if (!mode.isEmpty())
                arguments.prepend(mode);
            const Run run = transfer(arguments, work);
            QCOMPARE(run.err, line);
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(TestSupport::readFile(work + u"/Unter/tief/a.txt"_s), QByteArray("a"));
            QCOMPARE(QDir(root + u"/Ziel"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{u"b.txt"_s});
            QVERIFY(FileTree::remove(root + u"/Ziel/b.txt"_s));
            if (mode.isEmpty())
                continue;
            TestSupport::writeFile(work + u"/b.txt"_s, "b");
        }
        // An empty target is refused before anything starts.
        const Run run = transfer({u"b.txt"_s, QString()}, work);
        QCOMPARE(run.err, u"Leeres Argument: Es bezeichnet kein Objekt.\n"_s);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(TestSupport::readFile(work + u"/b.txt"_s), QByteArray("b"));
    }

    // A move of many files across volumes under a low descriptor limit, as some
    // desktops and services set it: the writeback of the copies keeps to its share of
    // the descriptors, so the program neither aborts nor fails.
    void transferMovesUnderALowDescriptorLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("48") << 48;
        QTest::newRow("64") << 64;
        QTest::newRow("80") << 80;
    }
    void transferMovesUnderALowDescriptorLimit()
    {
        QFETCH(int, limit);
        TestSupport::SecondVolume volume;
        if (volume.folder.isEmpty())
            QSKIP(qPrintable(u"no second file system: "_s + volume.reason));
        constexpr int kFiles = 1500;
        const QString source = volume.folder + u"/Fotos"_s;
        const QByteArray content(8192, 'x');
        for (int i = 0; i < kFiles; ++i)
            TestSupport::writeFile(source + u"/Teil %1/Bild %2.jpg"_s.arg(i % 3).arg(i), content);
        const QString target = TestSupport::makeFolder(u"Ziel"_s);
        const Run run = drive(u"prlimit"_s, {u"--nofile=%1"_s.arg(limit), QStringLiteral(ORVALIS_TRANSFER_CLI),
                                             u"--move"_s, source, target});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!TestSupport::exists(source));
        int arrived = 0;
        for (int part = 0; part < 3; ++part)
            arrived += int(QDir(target + u"/Fotos/Teil %1"_s.arg(part)).entryList(QDir::Files).size());
        QCOMPARE(arrived, kFiles);
    }

    // The same item twice into its own folder gives two copies; a name at the length
    // limit gives up characters of its base for the number.
    void transferDuplicatesInPlace()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/f"_s, "f");
        const QString longName = QString(251, u'l') + u".txt"_s;
        TestSupport::writeFile(root + u'/' + longName, "lang");
        const Run run = transfer({u"f"_s, u"f"_s, longName, u"."_s}, root);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(TestSupport::readFile(root + u"/f (2)"_s), QByteArray("f"));
        QCOMPARE(TestSupport::readFile(root + u"/f (3)"_s), QByteArray("f"));
        QCOMPARE(TestSupport::readFile(root + u'/' + QString(247, u'l') + u" (2).txt"_s), QByteArray("lang"));
    }

    // A name that is no UTF-8 reaches the system byte for byte: the look-alike beside it
    // is never touched.
    void transferMovesTheRawNameNotTheDecoy()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/Quelle/"_s + kRaw, "echt");
        TestSupport::writeFile(root + u"/Quelle/"_s + kDecoy, "Köder");
        QVERIFY(FileTree::makePath(root + u"/Ziel"_s));
        const Run run = transfer({u"--move"_s, root + u"/Quelle/"_s + kRaw, root + u"/Ziel"_s});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(TestSupport::readFile(root + u"/Ziel/"_s + kRaw), QByteArray("echt"));
        QVERIFY(!TestSupport::exists(root + u"/Quelle/"_s + kRaw));
        QCOMPARE(TestSupport::readFile(root + u"/Quelle/"_s + kDecoy), QByteArray("Köder"));
        QVERIFY(!TestSupport::exists(root + u"/Ziel/"_s + kDecoy));
    }

    // A folder the finder would pass over is named with its reason, and the status fails.
    void duplicatesNamesFoldersItCannotSearch_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fehlt") << u"fehlt"_s << u"Das Objekt existiert nicht (mehr)."_s;
        QTest::newRow("Datei") << u"Datei.txt"_s << u"Das Objekt ist kein Ordner."_s;
        QTest::newRow("Systemordner") << u"/usr"_s << u"Dieser Ordner ist geschützt und wird nicht angefasst."_s;
    }
    void duplicatesNamesFoldersItCannotSearch()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/Datei.txt"_s, "x");
        const QString path = folder.startsWith(u'/') ? folder : root + u'/' + folder;
        const Run run = duplicates({path});
        QCOMPARE(run.err, path + u": "_s + reason + u'\n');
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
    }

    // The pairs come out as the bytes of the names on disk.
    void duplicatesPrintsNamesAsTheirBytes()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + u"/a.pdf"_s, "gleich");
        const QString raw = TestSupport::writeFile(root + u"/zz"_s + kRaw + u".pdf"_s, "gleich");
        TestSupport::writeFile(root + u"/zz"_s + kDecoy + u".pdf"_s, "anders");
        const Run run = duplicates({root});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, Paths::encode(raw) + '\t' + Paths::encode(root + u"/a.pdf"_s) + '\n');
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_Drivers)
#include "tst_Drivers.moc"
