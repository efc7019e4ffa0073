/*
 * Checks how a folder gets, shows and loses its own icon, on real files and mounts.
 * DesktopEntryEditor is first checked on plain bytes, and its result then serves as the expected
 * content when CustomFolderIcon writes a folder. An icon is two things that must agree, a PNG in
 * the folder and an Icon key in ".directory" that points to it, so the tests look at both after
 * write() and remove(). Where an operation must fail on an existing folder, its entries are
 * compared before and after.
 */
#include "platform/CustomFolderIcon.h"
#include "platform/DesktopEntryEditor.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Without a line end, so that a row can add the "\n" or "\r\n" it expects.
const QByteArray kOurLine = QByteArrayLiteral("Icon=./.orvalis-ordnersymbol.png");

QImage picture(const QColor& color, QSize size = QSize(64, 64))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name whose ending could tell the format, so it is named here.
    image.save(&buffer, "PNG");
    return bytes;
}

// Hidden is needed for names with a leading dot, System for FIFOs, device nodes and broken links.
// Without them a vanished ".directory" would go unnoticed in the before and after comparisons.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Foreign content a desktop or the user may have put into ".directory": other groups,
// localised keys, comments, blank lines, carriage returns and bytes that are not UTF-8.
const QByteArray kForeign = QByteArrayLiteral("# Von Hand geschrieben\n"
                                              "[Dolphin]\n"
                                              "Timestamp=2024,3,15,14,5,0\n"
                                              "ViewMode=1\n"
                                              "\n"
                                              "[Desktop Entry]\n"
                                              "Name[de]=Meine Fotos\n"
                                              "# Kommentar im Eintrag\n"
                                              "Comment=Bilder \xff\xfe roh\r\n"
                                              "\n"
                                              "[Settings]\n"
                                              "HiddenFilesShown=true");

} // namespace

class tst_CustomFolderIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editing_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("leere Datei") << QByteArray() << "[Desktop Entry]\n" + kOurLine + "\n";
        QTest::newRow("Kommentar ohne Gruppe") << QByteArray("# nur ein Kommentar\n")
                                               << "# nur ein Kommentar\n\n[Desktop Entry]\n" + kOurLine + "\n";
        // The group goes below the head comment but ahead of the first group, with a blank line
        // after it.
        QTest::newRow("neue Gruppe vor der ersten") << QByteArray("# Kopf\n[Dolphin]\nTimestamp=1\n")
                                                   << "# Kopf\n[Desktop Entry]\n" + kOurLine + "\n\n[Dolphin]\nTimestamp=1\n";
        QTest::newRow("Schlüssel an seiner Stelle ersetzt")
            << QByteArray("[Desktop Entry]\n# Kommentar\nIcon=folder-red\nName=x\n\n[Dolphin]\nA=1\n")
            << "[Desktop Entry]\n# Kommentar\n" + kOurLine + "\nName=x\n\n[Dolphin]\nA=1\n";
        // The key follows Name=x directly, so that the blank line still separates the two groups.
        QTest::newRow("neuer Schlüssel nach dem letzten")
            << QByteArray("[Desktop Entry]\nName=x\n\n[Andere]\nB=2\n")
            << "[Desktop Entry]\nName=x\n" + kOurLine + "\n\n[Andere]\nB=2\n";
        // Spaces around "=" belong to neither key nor value: "Icon = alt" is found as Icon and its
        // line is written anew without them.
        QTest::newRow("Leerzeichen um das Gleichheitszeichen") << QByteArray("[Desktop Entry]\nIcon = alt\n")
                                                             << "[Desktop Entry]\n" + kOurLine + "\n";
        // The new line takes over the "\r\n" of the line it replaces.
        QTest::newRow("Windows-Zeilenenden") << QByteArray("[Desktop Entry]\r\nIcon=alt\r\nName=x\r\n")
                                             << "[Desktop Entry]\r\n" + kOurLine + "\r\nName=x\r\n";
        // Icon[de] is a key of its own and must not count as Icon, so the plain key is added after
        // it.
        QTest::newRow("übersetztes Symbol bleibt") << QByteArray("[Desktop Entry]\nIcon[de]=rot\n")
                                                   << "[Desktop Entry]\nIcon[de]=rot\n" + kOurLine + "\n";
        QTest::newRow("Icon einer anderen Gruppe bleibt")
            << QByteArray("[Andere]\nIcon=blau\n") << "[Desktop Entry]\n" + kOurLine + "\n\n[Andere]\nIcon=blau\n";
        // The key goes in after the last key line of its group, which ends in "\r\n", yet gets a
        // plain "\n": that one line does not decide for the file. The replacement works on a copy
        // because replace() changes the array it is called on.
        QTest::newRow("Fremdes aller Art") << kForeign
                                           << QByteArray(kForeign).replace("# Kommentar im Eintrag\nComment=Bilder \xff\xfe roh\r\n",
                                                                           QByteArray("# Kommentar im Eintrag\nComment=Bilder \xff\xfe roh\r\n" + kOurLine + "\n"));
    }
    void editing()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        DesktopEntryEditor entry(before);
        entry.setValue("Desktop Entry", "Icon", "./.orvalis-ordnersymbol.png");
        QCOMPARE(entry.bytes(), after);
        QCOMPARE(entry.value("Desktop Entry", "Icon"), QByteArray("./.orvalis-ordnersymbol.png"));
        // Starts from the expected text, not from entry, so remove() has to find the key by
        // parsing.
        DesktopEntryEditor again(after);
        QVERIFY(again.remove("Desktop Entry", "Icon"));
        QVERIFY(!again.value("Desktop Entry", "Icon"));
        // Reading and writing back without a change gives the same bytes.
        QCOMPARE(DesktopEntryEditor(before).bytes(), before);
    }

    // Only key lines count, in whichever group they stand. In the first row the header and "#
    // Notiz" are left once Icon is gone, and neither is a key, so false is expected.
    void keysLeft_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("hasKeys");
        QTest::newRow("nur unser Schlüssel") << QByteArray("[Desktop Entry]\nIcon=./x.png\n# Notiz\n") << false;
        QTest::newRow("noch ein Schlüssel") << QByteArray("[Desktop Entry]\nIcon=./x.png\nName=y\n") << true;
        QTest::newRow("Schlüssel einer anderen Gruppe") << QByteArray("[Desktop Entry]\nIcon=./x.png\n[A]\nB=1\n") << true;
    }
    // hasKeys() is asked after the removal, as its answer is about what is left.
    // aDirectoryFileLeftWithoutKeysGoes() shows the same rule on disk.
    void keysLeft()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, hasKeys);
        DesktopEntryEditor entry(content);
        QVERIFY(entry.remove("Desktop Entry", "Icon"));
        QCOMPARE(entry.hasKeys(), hasKeys);
    }

    // A whole round trip on a folder with foreign settings: write, write again, remove. At the end
    // the folder must hold the same names and the same ".directory" bytes as at the start.
    void writingAndRemovingKeepForeignContent()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("Fotos"));
        const QString directory = folder + QStringLiteral("/.directory");
        TestSupport::writeFile(directory, kForeign);
        // A mode that a newly made file would hardly get by default, so it shows whether a
        // rewritten ".directory" keeps the old one.
        QVERIFY(::chmod(Paths::encode(directory).constData(), 0640) == 0);
        TestSupport::writeFile(folder + QStringLiteral("/Urlaub.jpg"), "jpg");
        // kForeign has a [Desktop Entry] group but no Icon in it; the group alone does not count
        // as a set icon.
        QVERIFY(!CustomFolderIcon::isSet(folder));

        QVERIFY(CustomFolderIcon::write(folder, picture(Qt::red, QSize(100, 50))));
        QVERIFY(CustomFolderIcon::isSet(folder));
        QCOMPARE(entriesOf(folder), (QStringList{".directory", ".orvalis-ordnersymbol.png", "Urlaub.jpg"}));
        DesktopEntryEditor expected(kForeign);
        expected.setValue("Desktop Entry", "Icon", "./.orvalis-ordnersymbol.png");
        QCOMPARE(TestSupport::readFile(directory), expected.bytes());
        struct stat facts {};
        QVERIFY(::stat(Paths::encode(directory).constData(), &facts) == 0);
        QCOMPARE(facts.st_mode & 07777, mode_t(0640));
        const QImage written(folder + QStringLiteral("/.orvalis-ordnersymbol.png"));
        // 100 by 50 fitted into 512 by 512 gives 512 by 256; centred, that covers rows 128 to 383.
        // Row 256 is therefore red and row 10 lies in the transparent margin.
        QCOMPARE(written.size(), QSize(512, 512));
        QCOMPARE(written.pixelColor(256, 256), QColor(Qt::red));
        QCOMPARE(written.pixelColor(256, 10).alpha(), 0); // fitted, not stretched
        const std::optional<CustomFolderIcon::Named> read = CustomFolderIcon::read(folder);
        QVERIFY(read);
        // An empty themeName means that the icon came from a picture file.
        QVERIFY(read->themeName.isEmpty());
        QCOMPARE(read->image.size(), QSize(512, 512));

        // Writing again replaces the picture, not the rest.
        QVERIFY(CustomFolderIcon::write(folder, picture(Qt::blue)));
        QCOMPARE(TestSupport::readFile(directory), expected.bytes());
        QCOMPARE(QImage(folder + QStringLiteral("/.orvalis-ordnersymbol.png")).pixelColor(256, 256), QColor(Qt::blue));

        QVERIFY(CustomFolderIcon::remove(folder));
        // kForeign ends without a newline, and that too must survive setting and removing the key.
        QCOMPARE(TestSupport::readFile(directory), kForeign);
        QCOMPARE(entriesOf(folder), (QStringList{".directory", "Urlaub.jpg"}));
        QVERIFY(!CustomFolderIcon::isSet(folder));
        QVERIFY(!CustomFolderIcon::read(folder));
    }

    // With no other key in it, ".directory" goes along with the picture, so setting and removing
    // an icon leaves the folder empty again.
    void aDirectoryFileLeftWithoutKeysGoes()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("leer"));
        QVERIFY(CustomFolderIcon::write(folder, picture(Qt::green)));
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/.directory")), "[Desktop Entry]\n" + kOurLine + "\n");
        QVERIFY(CustomFolderIcon::remove(folder));
        QCOMPARE(entriesOf(folder), QStringList());
        // Removing what is not there is no failure.
        QVERIFY(CustomFolderIcon::remove(folder));

        // A foreign Icon key goes as well, and nothing of ours is needed for that.
        TestSupport::writeFile(folder + QStringLiteral("/.directory"), "[Desktop Entry]\nIcon=folder-red\n# Notiz\n");
        QVERIFY(CustomFolderIcon::isSet(folder));
        QCOMPARE(CustomFolderIcon::read(folder)->themeName, QStringLiteral("folder-red"));
        QVERIFY(CustomFolderIcon::remove(folder));
        // "# Notiz" is lost with the file: a comment alone does not keep it.
        QCOMPARE(entriesOf(folder), QStringList());
    }

    // Reading must still work on a read-only volume, while write() and remove() have to fail with
    // nothing changed. Where the small tmpfs cannot be mounted, the test is skipped with the
    // reason.
    void aReadOnlyVolumeIsLeftAsItWas()
    {
        TestSupport::ScratchMount volume(QStringLiteral("tmpfs"), QStringLiteral("size=1m"));
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.reason()));
        const QString folder = volume.path();
        const QByteArray content = "[Desktop Entry]\nIcon=./alt.png\nName=x\n";
        TestSupport::writeFile(folder + QStringLiteral("/.directory"), content);
        TestSupport::writeFile(folder + QStringLiteral("/alt.png"), pngBytes(picture(Qt::gray)));
        // The files have to be in place before this point. A remount changes the flags of the
        // mounted file system and keeps its content, which a new mount would hide.
        QVERIFY(::mount("tmpfs", Paths::encode(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m")
                == 0);
        const QStringList before = entriesOf(folder);

        const Expected<void> written = CustomFolderIcon::write(folder, picture(Qt::red));
        QVERIFY(!written);
        QCOMPARE(written.errorCode(), EROFS);
        QVERIFY(!written.errorText().isEmpty());
        const Expected<void> removed = CustomFolderIcon::remove(folder);
        QVERIFY(!removed);
        QCOMPARE(removed.errorCode(), EROFS);
        QCOMPARE(entriesOf(folder), before);
        QCOMPARE(TestSupport::readFile(folder + QStringLiteral("/.directory")), content);
        QVERIFY(CustomFolderIcon::read(folder));
    }

    // An Icon value in a folder we did not write is used only for a picture inside the
    // folder, reached without links, of bounded size; nothing here may block.
    void foreignIconValues_data()
    {
        // "@" in a value stands for the folder's absolute path, known only at run time. setup
        // names the branch in foreignIconValues() that prepares the file; with an empty one none
        // is prepared.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Bild im Ordner") << QByteArray("./bild.png") << "bild" << true;
        QTest::newRow("Bild im Unterordner") << QByteArray("./unter/bild.png") << "unterbild" << true;
        QTest::newRow("absoluter Pfad im Ordner") << QByteArray("@/bild.png") << "bild" << true;
        QTest::newRow("Themensymbol") << QByteArray("folder-red") << "" << true;
        QTest::newRow("FIFO") << QByteArray("./rohr") << "fifo" << false;
        QTest::newRow("Gerät im Ordner") << QByteArray("./null") << "device" << false;
        QTest::newRow("Gerät außerhalb") << QByteArray("/dev/zero") << "" << false;
        QTest::newRow("große Datei mit Löchern") << QByteArray("./riesig.png") << "sparse" << false;
        // Small in bytes, so it is the width of 5000 that must be refused, not the file size.
        QTest::newRow("riesige Maße") << QByteArray("./breit.png") << "wide" << false;
        QTest::newRow("kein Bild") << QByteArray("./text.png") << "text" << false;
        QTest::newRow("nach oben") << QByteArray("../draussen.png") << "outside" << false;
        // Leads into "unter", back to the folder and then one level above it, so looking only at
        // the start of the path is not enough.
        QTest::newRow("nach oben im Inneren") << QByteArray("./unter/../../draussen.png") << "outside" << false;
        // Begins with the folder's own path, so a comparison of prefixes alone would let it pass.
        QTest::newRow("absoluter Pfad draußen") << QByteArray("@/../draussen.png") << "outside" << false;
        QTest::newRow("Verweis nach draußen") << QByteArray("./verweis.png") << "link" << false;
        QTest::newRow("Verweis im Pfad") << QByteArray("./zeiger/draussen.png") << "folderlink" << false;
        QTest::newRow("fehlt") << QByteArray("./fehlt.png") << "" << false;
    }
    void foreignIconValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, setup);
        QFETCH(bool, accepted);
        const QString outer = TestSupport::makeFolder(QStringLiteral("Stick"));
        const QString folder = outer + QStringLiteral("/Ordner");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/unter")));
        const QByteArray png = pngBytes(picture(Qt::red));
        // A valid picture lies outside in all rows, so that the rows pointing there are refused
        // for the place and not because nothing is found.
        TestSupport::writeFile(outer + QStringLiteral("/draussen.png"), png);
        const QByteArray path = Paths::encode(folder);
        const auto at = [&](const char* name) { return QByteArray(path + '/' + name); };
        if (setup == u"bild") {
            TestSupport::writeFile(folder + QStringLiteral("/bild.png"), png);
        } else if (setup == u"unterbild") {
            TestSupport::writeFile(folder + QStringLiteral("/unter/bild.png"), png);
        } else if (setup == u"fifo") {
            // No process has the FIFO open for writing, so a plain blocking open for reading would
            // hang the test.
            QVERIFY(::mkfifo(at("rohr").constData(), 0644) == 0);
        } else if (setup == u"device") {
            if (::mknod(at("null").constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
        } else if (setup == u"sparse") {
            TestSupport::writeFile(folder + QStringLiteral("/riesig.png"), png);
            // 8 << 30 is 8589934592 bytes, too much for a 32-bit int, hence the cast before the
            // shift. The valid PNG stays at the front, so only the size can lead to the refusal.
            QVERIFY(::truncate(at("riesig.png").constData(), qint64(8) << 30) == 0);
        } else if (setup == u"wide") {
            TestSupport::writeFile(folder + QStringLiteral("/breit.png"), pngBytes(picture(Qt::red, QSize(5000, 1))));
        } else if (setup == u"text") {
            TestSupport::writeFile(folder + QStringLiteral("/text.png"), "kein Bild");
        } else if (setup == u"link") {
            QVERIFY(::symlink(Paths::encode(outer + QStringLiteral("/draussen.png")).constData(),
                              at("verweis.png").constData())
                    == 0);
        } else if (setup == u"folderlink") {
            QVERIFY(::symlink(Paths::encode(outer).constData(), at("zeiger").constData()) == 0);
        }
        // With the folder at "/x/Ordner", "@/bild.png" becomes "/x/Ordner/bild.png". Values
        // without "@" stay as they are.
        value.replace('@', path);
        TestSupport::writeFile(folder + QStringLiteral("/.directory"), "[Desktop Entry]\nIcon=" + value + "\n");

        // True for the refused values too: isSet() reports that an Icon key is there, and only
        // read() judges where it leads.
        QVERIFY(CustomFolderIcon::isSet(folder));
        const std::optional<CustomFolderIcon::Named> named = CustomFolderIcon::read(folder);
        QCOMPARE(bool(named), accepted);
        if (named && named->themeName.isEmpty())
            QCOMPARE(named->image.pixelColor(10, 10), QColor(Qt::red));
    }

    // ".directory" itself must be a small regular file: anything else is neither read
    // nor replaced.
    void hostileDirectoryFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("Verweis") << "link";
        QTest::newRow("Ordner") << "folder";
        QTest::newRow("große Datei mit Löchern") << "sparse";
    }
    // Puts the row's object at ".directory" and expects all four operations to refuse it, with the
    // folder's entries and the link's target left as they were.
    void hostileDirectoryFiles()
    {
        QFETCH(QString, kind);
        const QString outer = TestSupport::makeFolder(QStringLiteral("fremd"));
        const QString folder = outer + QStringLiteral("/Ordner");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray directory = Paths::encode(folder + QStringLiteral("/.directory"));
        // Holds a proper Icon key, so in the link row isSet() would be true if the link were
        // followed.
        const QString elsewhere = TestSupport::writeFile(outer + QStringLiteral("/anderswo"), "[Desktop Entry]\nIcon=folder-red\n");
        if (kind == u"fifo")
            QVERIFY(::mkfifo(directory.constData(), 0644) == 0);
        else if (kind == u"link")
            QVERIFY(::symlink(Paths::encode(elsewhere).constData(), directory.constData()) == 0);
        else if (kind == u"folder")
            QVERIFY(::mkdir(directory.constData(), 0755) == 0);
        else {
            TestSupport::writeFile(Paths::decode(directory), "[Desktop Entry]\nIcon=folder-red\n");
            QVERIFY(::truncate(directory.constData(), qint64(4) << 30) == 0);
        }
        const QStringList before = entriesOf(folder);
        QVERIFY(!CustomFolderIcon::isSet(folder));
        QVERIFY(!CustomFolderIcon::read(folder));
        QVERIFY(!CustomFolderIcon::write(folder, picture(Qt::red)));
        QVERIFY(!CustomFolderIcon::remove(folder));
        // A failed write() must not leave its picture behind.
        QCOMPARE(entriesOf(folder), before);
        QCOMPARE(TestSupport::readFile(elsewhere), QByteArray("[Desktop Entry]\nIcon=folder-red\n"));
    }

    // write() must not create the folder it was given: it reports ENOENT, and the path is still
    // absent afterwards.
    void aMissingFolderFails()
    {
        const QString missing = TestSupport::makeFolder() + QStringLiteral("/gibt-es-nicht");
        const Expected<void> written = CustomFolderIcon::write(missing, picture(Qt::red));
        QVERIFY(!written);
        QCOMPARE(written.errorCode(), ENOENT);
        QVERIFY(!CustomFolderIcon::isSet(missing));
        QVERIFY(!TestSupport::exists(missing));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_CustomFolderIcon)
#include "tst_CustomFolderIcon.moc"
