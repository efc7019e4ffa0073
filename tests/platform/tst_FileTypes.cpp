/*
 * Pins down how file names and extensions are sorted into types: the German kind a listing shows,
 * the broad category, and the set of conformance flags. The tests pass in bare names and create no
 * files, so the answers must come from the text of the name. Most of them are tables in which a
 * row gives a name or extension and what it must yield. Unknown or absent extensions have defined
 * answers too: "Datei", Sonstiges and an empty set of flags.
 */
#include "platform/FileTypes.h"
#include "support/TestMain.h"

using FileTypes::Category;
using FileTypes::Conformance;

class tst_FileTypes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The kind a listing shows, in German also where the MIME database has no German
    // description.
    void kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PDF") << "Rechnung.pdf" << "PDF-Dokument";
        QTest::newRow("Starter") << "Texteditor.desktop" << "Starter";
        // Upper case must not matter: this name gives the same kind as the lower-case one above.
        QTest::newRow("Starter in Großbuchstaben") << "EDITOR.DESKTOP" << "Starter";
        // An extension nobody knows and none at all lead to the same general word, so the kind is
        // not left empty.
        QTest::newRow("unbekannte Endung") << "daten.xyzq" << "Datei";
        QTest::newRow("ohne Endung") << "LIESMICH" << "Datei";
    }

    void kind()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(FileTypes::kind(name), expected);
    }

    void category_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Category>("expected");
        QTest::newRow("Foto in Großbuchstaben") << "Foto.JPG" << Category::Bilder;
        QTest::newRow("HEIC") << "Scan.heic" << Category::Bilder;
        QTest::newRow("SVG") << "logo.svg" << Category::Bilder;
        QTest::newRow("Film") << "clip.mov" << Category::Videos;
        QTest::newRow("MKV") << "film.mkv" << Category::Videos;
        QTest::newRow("Lied") << "song.mp3" << Category::Musik;
        QTest::newRow("FLAC") << "album.flac" << Category::Musik;
        QTest::newRow("7z") << "backup.7z" << Category::Archive;
        QTest::newRow("Disk-Image") << "disk.dmg" << Category::Archive;
        // The part after the last dot is "gz" here, yet the compressed tarball has to land in
        // Archive like a ZIP.
        QTest::newRow("tar.gz") << "quellen.tar.gz" << Category::Archive;
        QTest::newRow("tar.xz") << "quellen.tar.xz" << Category::Archive;
        QTest::newRow("ZIP") << "Fotos.zip" << Category::Archive;
        QTest::newRow("Word") << "brief.docx" << Category::Dokumente;
        QTest::newRow("Writer") << "brief.odt" << Category::Dokumente;
        QTest::newRow("Text") << "notes.txt" << Category::Dokumente;
        QTest::newRow("PDF") << "report.pdf" << Category::Dokumente;
        QTest::newRow("Tabelle") << "zahlen.ods" << Category::Dokumente;
        QTest::newRow("CSV") << "export.csv" << Category::Dokumente;
        QTest::newRow("Präsentation") << "vortrag.pptx" << Category::Dokumente;
        QTest::newRow("Keynote") << "vortrag.key" << Category::Dokumente;
        // Category and conformance are separate questions: a script counts as a document here,
        // while conformances_data expects the Script flag for "py".
        QTest::newRow("Skript ist Text") << "run.sh" << Category::Dokumente;
        // The name holds an earlier dot in "1.0"; what follows it, "0_amd64.deb", must not be
        // taken for the extension.
        QTest::newRow("Debian-Paket") << "tool_1.0_amd64.deb" << Category::Programme;
        QTest::newRow("AppImage") << "Editor-x86_64.AppImage" << Category::Programme;
        QTest::newRow("RPM") << "tool.rpm" << Category::Programme;
        // A flatpakref is a small text file by content, but it is sorted by its purpose, as is the
        // desktop entry below.
        QTest::newRow("Flatpak-Verweis") << "org.example.App.flatpakref" << Category::Programme;
        QTest::newRow("Desktop-Eintrag") << "editor.desktop" << Category::Programme;
        QTest::newRow("Windows-Programm") << "setup.exe" << Category::Programme;
        QTest::newRow("Installationspaket") << "Setup.pkg" << Category::Programme;
        QTest::newRow("Programmbündel") << "Rechner.app" << Category::Programme;
        // An APK is a ZIP container by format, so this row guards against it being sorted with the
        // archives.
        QTest::newRow("Android-Paket ist kein Archiv") << "app.apk" << Category::Programme;
        QTest::newRow("ohne Endung") << "README" << Category::Sonstiges;
        // The leading dot marks a hidden file and does not begin an extension, so "bashrc" is not
        // looked up as one.
        QTest::newRow("versteckt ohne Endung") << ".bashrc" << Category::Sonstiges;
        QTest::newRow("unbekannte Endung") << "x.xyz" << Category::Sonstiges;
        QTest::newRow("Schrift") << "font.ttf" << Category::Sonstiges;
        // Nothing follows the dot, so the extension is empty and the name is treated like one
        // without any.
        QTest::newRow("Punkt am Ende") << "datei." << Category::Sonstiges;
    }
    void category()
    {
        QFETCH(QString, name);
        QFETCH(Category, expected);
        QCOMPARE(FileTypes::category(name), expected);
    }

    void foldersHaveNoType()
    {
        // The second argument says whether the name belongs to a folder. The same name gives
        // Sonstiges for a folder and Bilder for a file, so a folder named like a photo is not
        // taken for a picture.
        QCOMPARE(FileTypes::category(QStringLiteral("Urlaub.jpg"), true), Category::Sonstiges);
        QCOMPARE(FileTypes::category(QStringLiteral("Urlaub.jpg"), false), Category::Bilder);
    }

    void categoryNames()
    {
        QStringList names;
        for (const Category category : FileTypes::allCategories) {
            names.append(FileTypes::categoryName(category));
            // The way back from the name must lead to the category it came from, which also means
            // that no two categories may share a name.
            QCOMPARE(FileTypes::categoryFromName(names.last()), category);
        }
        // Fixes the spelling, the number and the order in allCategories, so adding, renaming or
        // moving a category means changing this list as well.
        QCOMPARE(names, QStringList({"Bilder", "Videos", "Musik", "Archive", "Dokumente", "Programme", "Sonstiges"}));
        // Names are matched with their case, unlike extensions; a lower-case first letter already
        // gives no category.
        QCOMPARE(FileTypes::categoryFromName(QStringLiteral("bilder")), std::nullopt);
    }

    void conformances_data()
    {
        QTest::addColumn<QString>("extension");
        // present holds flags that must all be set, absent flags of which none may be. A flag
        // named in neither column is not checked, so a type may carry more than its row lists.
        QTest::addColumn<FileTypes::Conformances>("present");
        QTest::addColumn<FileTypes::Conformances>("absent");
        QTest::newRow("json") << "json" << FileTypes::Conformances(Conformance::Json | Conformance::PlainText)
                              << FileTypes::Conformances(Conformance::Script);
        QTest::newRow("py") << "py" << FileTypes::Conformances(Conformance::Script | Conformance::SourceCode)
                            << FileTypes::Conformances(Conformance::Json);
        QTest::newRow("c") << "c" << FileTypes::Conformances(Conformance::SourceCode)
                           << FileTypes::Conformances(Conformance::Script);
        QTest::newRow("xml") << "xml" << FileTypes::Conformances(Conformance::Xml | Conformance::Text)
                             << FileTypes::Conformances(Conformance::Image);
        // Given in upper case to cover that as well. An SVG is a picture and XML at once, which is
        // why the result is a set of flags and not a single value.
        QTest::newRow("svg") << "SVG" << FileTypes::Conformances(Conformance::Image | Conformance::Xml)
                             << FileTypes::Conformances(Conformance::Movie);
        QTest::newRow("pdf") << "pdf" << FileTypes::Conformances(Conformance::Pdf)
                             << FileTypes::Conformances(Conformance::Text);
        // A docx file is a ZIP container, but it must count as text and not as an archive.
        QTest::newRow("docx") << "docx" << FileTypes::Conformances(Conformance::Text)
                              << FileTypes::Conformances(Conformance::Archive);
        QTest::newRow("zip") << "zip" << FileTypes::Conformances(Conformance::Archive)
                             << FileTypes::Conformances(Conformance::Application);
        // Both text flags are ruled out, although the file's content is text: it counts as an
        // application.
        QTest::newRow("flatpakref") << "flatpakref" << FileTypes::Conformances(Conformance::Application)
                                    << FileTypes::Conformances(Conformance::Text | Conformance::PlainText);
        QTest::newRow("mov") << "mov" << FileTypes::Conformances(Conformance::Movie)
                             << FileTypes::Conformances(Conformance::Audio);
    }
    void conformances()
    {
        QFETCH(QString, extension);
        QFETCH(FileTypes::Conformances, present);
        QFETCH(FileTypes::Conformances, absent);
        const FileTypes::Conformances type = FileTypes::conformances(extension);
        // Comparing with present demands each of its flags. For "json", a result with Json but
        // without PlainText would be non-zero after the mask and still fail. On failure the
        // message shows the flags found as a binary number.
        QVERIFY2((type & present) == present, qPrintable(QString::number(type.toInt(), 2)));
        QVERIFY2(!(type & absent), qPrintable(QString::number(type.toInt(), 2)));
    }

    void unknownExtensionsHaveNoConformances()
    {
        QVERIFY(!FileTypes::conformances(QStringLiteral("xyz")));
        // A null string stands for a name without extension and gives the empty set, just as an
        // unknown extension does.
        QVERIFY(!FileTypes::conformances(QString()));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FileTypes)
#include "tst_FileTypes.moc"
