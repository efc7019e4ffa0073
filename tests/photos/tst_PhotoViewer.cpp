/*
 * Runs the viewer's open button against a desktop made up by the test: small recording programs,
 * their desktop entries and MIME-application lists. The setup lays out folders and programs once;
 * each data row then writes its two lists, imports one picture into a new library, opens it in the
 * viewer and clicks the button. The expected program is checked twice, in the button's text and in
 * the record its script leaves. A started program shows up in m_records and the fallback opener in
 * m_opened, and both are emptied before each row.
 */
#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotoViewer.h"
#include "photos/PhotosImportView.h"
#include "photos/PhotosModel.h"

#include "core/BrowserModel.h"

#include "platform/Opener.h"
#include "platform/Paths.h"

#include "support/FakeXdgOpen.h"
#include "support/WidgetTestMain.h"

#include "LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include <tuple>

// The viewer's open button names the program that the desktop's opener starts for
// the picture, by the MIME-applications rules, and opens the file there.
class tst_PhotoViewer : public QObject {
    Q_OBJECT

    QString m_userApps;
    QString m_userConfig;
    QString m_records; // each program writes the file it was given into a file of its name here
    QStringList m_opened; // what the desktop's opener was asked to open

private Q_SLOTS:
    void initTestCase()
    {
        // The desktop's configuration and data are the test's own: no list or program
        // of the machine takes part. The machine's MIME database stays.
        const QString root = TestSupport::makeFolder(QStringLiteral("xdg"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/share/applications")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc")));
        // XDG_DATA_DIRS is about to leave out /usr/share, so this link keeps the shared MIME
        // database in reach.
        QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/share/mime")));
        qputenv("XDG_DATA_DIRS", Paths::encode(root + QStringLiteral("/share")));
        qputenv("XDG_CONFIG_DIRS", Paths::encode(root + QStringLiteral("/etc")));
        // With a desktop name set, lists named after that desktop would be consulted as well;
        // without it only the plain mimeapps.list files count.
        qunsetenv("XDG_CURRENT_DESKTOP");
        m_userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        m_userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        m_records = TestSupport::makeFolder(QStringLiteral("gestartet"));
        Opener::setHandler([this](const QString& path) { m_opened << path; });
        const QString programs = TestSupport::makeFolder(QStringLiteral("programme"));
        // Several entries claim image/png, so for a PNG the lists of the row decide. The entry in
        // the kde folder has the ID kde-drittes.desktop, because a subfolder's slash becomes a
        // hyphen.
        for (const auto& [file, name, types] :
             {std::tuple{"erstes.desktop", "Erstes", "image/png;"}, std::tuple{"zweites.desktop", "Zweites", "image/png;"},
              std::tuple{"kde/drittes.desktop", "Drittes", "image/png;"},
              std::tuple{"tiff.desktop", "TIFF-Betrachter", "image/tiff;"},
              std::tuple{"roh.desktop", "Rohentwickler", "image/x-nikon-nef;"}}) {
            const QString title = QString::fromUtf8(name);
            // The record file carries the same title as the entry's Name, so one expected string
            // serves for both the button text and the record.
            const QString program =
                TestSupport::recordingScript(programs, title, Paths::appending(m_records, title));
            TestSupport::writeFile(m_userApps + u'/' + QString::fromLatin1(file),
                                   "[Desktop Entry]\nType=Application\nExec=" + Paths::encode(program)
                                       + " %f\nName=" + QByteArray(name) + "\nMimeType=" + QByteArray(types) + "\n");
        }
    }

    void openButtonNamesTheDefault_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("userList");
        QTest::addColumn<QByteArray>("lowerList"); // the user's applications folder
        QTest::addColumn<QString>("program");
        QTest::newRow("Vorgabe einer tieferen Liste vor Hinzugefügtem einer höheren")
            << "Bild.png" << QByteArray("[Added Associations]\nimage/png=erstes.desktop;\n")
            << QByteArray("[Default Applications]\nimage/png=zweites.desktop;\n") << QStringLiteral("Zweites");
        // Nothing is set as default here, and the added association alone puts Erstes before the
        // other PNG programs.
        QTest::newRow("ohne Vorgabe das zuerst angebotene")
            << "Bild.png" << QByteArray("[Added Associations]\nimage/png=erstes.desktop;\n") << QByteArray()
            << QStringLiteral("Erstes");
        QTest::newRow("Vorgabe im Unterordner")
            << "Bild.png" << QByteArray("[Default Applications]\nimage/png=kde-drittes.desktop;\n") << QByteArray()
            << QStringLiteral("Drittes");
        // A camera's raw picture derives from TIFF: its own program comes first.
        QTest::newRow("Rohbild mit eigenem Programm, TIFF mit Vorgabe")
            << "DSC_0001.nef" << QByteArray("[Default Applications]\nimage/tiff=tiff.desktop;\n") << QByteArray()
            << QStringLiteral("Rohentwickler");
        // The removal leaves the raw type without a program, so the search goes on to its parent
        // type image/tiff, whose default sits in the lower list.
        QTest::newRow("Rohbild ohne eigenes Programm")
            << "DSC_0001.nef" << QByteArray("[Removed Associations]\nimage/x-nikon-nef=roh.desktop;\n")
            << QByteArray("[Default Applications]\nimage/tiff=tiff.desktop;\n") << QStringLiteral("TIFF-Betrachter");
        // No program for the type: the desktop's opener is asked.
        QTest::newRow("kein Programm") << "Bild.gif" << QByteArray() << QByteArray() << QString();
    }

    void openButtonNamesTheDefault()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, userList);
        QFETCH(QByteArray, lowerList);
        QFETCH(QString, program);
        // Both lists are written for each row, even when empty, so that nothing of the previous
        // row's choice remains.
        TestSupport::writeFile(m_userConfig + QStringLiteral("/mimeapps.list"), userList);
        TestSupport::writeFile(m_userApps + QStringLiteral("/mimeapps.list"), lowerList);
        QDir(m_records).removeRecursively();
        QVERIFY(QDir().mkpath(m_records));
        m_opened.clear();

        const QString picture = TestSupport::makeFolder(QStringLiteral("quelle")) + u'/' + file;
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The content is PNG whatever the suffix. The row for Bild.gif expects no program although
        // PNG has several, so the type has to follow the file name.
        QVERIFY(image.save(picture, "PNG"));
        const std::unique_ptr<FolderPhotoLibrary> library = LibraryFixture::openedLibrary(
            Paths::appending(TestSupport::makeFolder(QStringLiteral("mediathek")), QStringLiteral("Fotos")));
        QVERIFY(LibraryFixture::import(*library, {picture}).ok());

        BrowserModel browser(TestSupport::home());
        PhotosImportView view(browser, *library);
        view.resize(900, 640);
        view.show();
        QTRY_COMPARE(view.photos().assets().size(), 1);
        view.openViewer(view.photos().assets().first());
        auto* open = view.viewer()->findChild<QPushButton*>(QStringLiteral("viewerOpen"));
        QVERIFY(open);
        // The button's text may settle after the viewer has opened, hence the retrying comparison.
        // An empty program stands for the general wording.
        QTRY_COMPARE(open->text(), program.isEmpty() ? QStringLiteral("Mit Standardprogramm öffnen")
                                                     : QStringLiteral("In %1 öffnen").arg(program));

        // The program named is the one the file opens in, and no other.
        QSignalSpy opened(view.viewer(), &PhotoViewer::openedFile);
        open->click();
        QVERIFY(opened.wait(TestSupport::kPatience));
        // The signal carries the path of the file handed over, which is what the program must have
        // received; it is not compared with the source picture.
        const QString written = opened.first().at(0).toString();
        if (program.isEmpty()) {
            QCOMPARE(m_opened, QStringList{written});
            QCOMPARE(QDir(m_records).entryList(QDir::Files), QStringList());
            return;
        }
        // The script runs as a process of its own, so its record can appear after the signal.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Paths::appending(m_records, program)), TestSupport::kPatience);
        QCOMPARE(TestSupport::readFile(Paths::appending(m_records, program)), Paths::encode(written) + '\n');
        QCOMPARE(QDir(m_records).entryList(QDir::Files), QStringList{program});
        QCOMPARE(m_opened, QStringList());
    }
};

ORVALIS_TEST_MAIN(tst_PhotoViewer)
#include "tst_PhotoViewer.moc"
