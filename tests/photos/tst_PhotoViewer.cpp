#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotoViewer.h"
#include "photos/PhotosImportView.h"
#include "photos/PhotosModel.h"

#include "core/BrowserModel.h"

#include "platform/Paths.h"

#include "support/WidgetTestMain.h"

#include "LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QStandardPaths>

// The viewer's open button names the program that the desktop's opener starts for
// the picture, by the MIME-applications rules.
class tst_PhotoViewer : public QObject {
    Q_OBJECT

    QString m_userApps;
    QString m_userConfig;

private Q_SLOTS:
    void initTestCase()
    {
        // The desktop's configuration and data are the test's own: no list or program
        // of the machine takes part. The machine's MIME database stays.
        const QString root = TestSupport::makeFolder(QStringLiteral("xdg"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/share/applications")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/etc")));
        QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/share/mime")));
        qputenv("XDG_DATA_DIRS", Paths::encode(root + QStringLiteral("/share")));
        qputenv("XDG_CONFIG_DIRS", Paths::encode(root + QStringLiteral("/etc")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        m_userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        m_userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const auto& [file, name] : {std::pair{"erstes.desktop", "Erstes"}, std::pair{"zweites.desktop", "Zweites"},
                                         std::pair{"kde/drittes.desktop", "Drittes"}}) {
            TestSupport::writeFile(m_userApps + u'/' + QString::fromLatin1(file),
                                   QByteArray("[Desktop Entry]\nType=Application\nExec=/bin/true %f\nName=") + name
                                       + "\nMimeType=image/png;\n");
        }
    }

    void openButtonNamesTheDefault_data()
    {
        QTest::addColumn<QByteArray>("userList");
        QTest::addColumn<QByteArray>("lowerList"); // the user's applications folder
        QTest::addColumn<QString>("text");
        QTest::newRow("Vorgabe einer tieferen Liste vor Hinzugefügtem einer höheren")
            << QByteArray("[Added Associations]\nimage/png=erstes.desktop;\n")
            << QByteArray("[Default Applications]\nimage/png=zweites.desktop;\n") << QStringLiteral("In Zweites öffnen");
        QTest::newRow("ohne Vorgabe das zuerst angebotene")
            << QByteArray("[Added Associations]\nimage/png=erstes.desktop;\n") << QByteArray()
            << QStringLiteral("In Erstes öffnen");
        QTest::newRow("Vorgabe im Unterordner")
            << QByteArray("[Default Applications]\nimage/png=kde-drittes.desktop;\n") << QByteArray()
            << QStringLiteral("In Drittes öffnen");
    }

    void openButtonNamesTheDefault()
    {
        QFETCH(QByteArray, userList);
        QFETCH(QByteArray, lowerList);
        QFETCH(QString, text);
        TestSupport::writeFile(m_userConfig + QStringLiteral("/mimeapps.list"), userList);
        TestSupport::writeFile(m_userApps + QStringLiteral("/mimeapps.list"), lowerList);

        const QString picture = TestSupport::makeFolder(QStringLiteral("quelle")) + QStringLiteral("/Bild.png");
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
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
        QTRY_COMPARE(open->text(), text);
    }
};

ORVALIS_TEST_MAIN(tst_PhotoViewer)
#include "tst_PhotoViewer.moc"
