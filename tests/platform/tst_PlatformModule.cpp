#include "platform/CameraDevice.h"
#include "platform/PlatformModule.h"
#include "platform/UsbCameras.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The libraries of documents, pictures, cameras, videos and updates are loaded when their
// feature is first used, by modules of the program's own, not at every start; a module
// that cannot be loaded says in German what is missing.
class tst_PlatformModule : public QObject {
    Q_OBJECT

private:
    // The libraries the dynamic loader loads for file, as ldd lists them.
    static QString loaded(const QString& file)
    {
        const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
        if (ldd.isEmpty())
            return {};
        QProcess process;
        process.start(ldd, {file});
        if (!process.waitForFinished(TestSupport::kPatience) || process.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // True when a library whose file name holds name is loaded into this process.
    static bool mapped(const QString& name)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(maps.readAll()).contains(name);
    }

private Q_SLOTS:
    // Looking for cameras while no USB device may be one opens no camera module, so
    // libgphoto2 and the libraries its drivers load (libgd, libheif …) stay unloaded.
    // First here: later functions load the module.
    void lookingForCamerasWithoutOneLoadsNothing()
    {
        if (UsbCameras::anyConnected())
            QSKIP("a USB device of this machine may be a camera");
        QVERIFY(!mapped(QStringLiteral("libgphoto2.so")));
        QVERIFY(CameraPorts::detect().isEmpty());
        QVERIFY(!mapped(QStringLiteral("libgphoto2.so")));
        QVERIFY(!mapped(QStringLiteral("liborvalis_camera")));
    }

    // The camera drivers' own entries in udev's hardware database tell a camera from
    // other devices by vendor and product, without loading a driver.
    void driversKnowCamerasByVendorAndProduct_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("camera");
        QTest::newRow("Kamera (Nikon)") << 0x04b0 << 0x0428 << true;
        QTest::newRow("Telefon (iRiver)") << 0x4102 << 0x1230 << true;
        QTest::newRow("Tastatur (Logitech)") << 0x046d << 0xc31c << false;
    }

    void driversKnowCamerasByVendorAndProduct()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(bool, camera);
        const std::optional<bool> known = UsbCameras::knownToDrivers(vendor, product);
        if (!known)
            QSKIP("udev's hardware database cannot be read here");
        QCOMPARE(*known, camera);
    }

    void startLoadsNoFeatureLibrary_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("module");
        const QString media = QStringLiteral(ORVALIS_MEDIA_MODULE_PATH);
        QTest::newRow("Texterkennung (Tesseract)") << QStringLiteral("libtesseract.so") << media;
        QTest::newRow("Wörterbuch (Hunspell)") << QStringLiteral("libhunspell") << media;
        QTest::newRow("PDF-Text (Poppler)") << QStringLiteral("libpoppler-qt6.so") << media;
        QTest::newRow("HEIF-Bilder (libheif)") << QStringLiteral("libheif.so") << media;
        QTest::newRow("Bildmetadaten (Exiv2)") << QStringLiteral("libexiv2.so") << media;
        QTest::newRow("Kameras (libgphoto2)")
            << QStringLiteral("libgphoto2.so") << QStringLiteral(ORVALIS_CAMERA_MODULE_PATH);
        const QString update = QStringLiteral(ORVALIS_UPDATE_MODULE_PATH);
        QTest::newRow("Updates aus dem Netz (Qt Network)") << QStringLiteral("libQt6Network.so") << update;
        QTest::newRow("Update-Archive (libarchive)") << QStringLiteral("libarchive.so") << update;
#ifdef ORVALIS_VIDEO_MODULE_PATH
        QTest::newRow("Videos (Qt Multimedia)")
            << QStringLiteral("libQt6Multimedia.so") << QStringLiteral(ORVALIS_VIDEO_MODULE_PATH);
#endif
    }

    void startLoadsNoFeatureLibrary()
    {
        QFETCH(QString, library);
        QFETCH(QString, module);
        const QString program = loaded(QStringLiteral(ORVALIS_PROGRAM_PATH));
        if (program.isEmpty())
            QSKIP("ldd cannot list the program's libraries here");
        QVERIFY2(program.contains(QStringLiteral("libQt6Widgets.so")), qPrintable(program));
        QVERIFY2(!program.contains(library), qPrintable(library + QStringLiteral(" is loaded at start:\n") + program));
        // The module that carries the feature loads it.
        const QString carrier = loaded(module);
        QVERIFY2(carrier.contains(library), qPrintable(carrier));
        QVERIFY2(!carrier.contains(QStringLiteral("not found")), qPrintable(carrier));
    }

    void missingModuleIsNamed()
    {
        QString failure;
        QVERIFY(!PlatformModule::open(
            "liborvalis_fehlt.so", "orvalis_fehlt", "/nonexistent/liborvalis_fehlt.so", 8, &failure));
        QCOMPARE(failure, QStringLiteral("Die Programmdatei „liborvalis_fehlt.so“ fehlt."));
        QCOMPARE(PlatformModule::unavailable(QStringLiteral("Der Kamerazugriff"), failure),
            QStringLiteral("Der Kamerazugriff ist nicht verfügbar: Die Programmdatei „liborvalis_fehlt.so“ fehlt."));
    }

    // A library the module needs is missing on this machine: the camera module's copy
    // asks for a libgphoto2 of another name.
    void missingLibraryIsNamed()
    {
        QFile original(QStringLiteral(ORVALIS_CAMERA_MODULE_PATH));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        const QByteArray needed("libgphoto2.so.");
        QVERIFY(bytes.contains(needed));
        bytes.replace(needed, QByteArray("libgphotoQ.so."));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile copy(folder.filePath(QStringLiteral("liborvalis_camera.so")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(bytes), bytes.size());
        copy.close();
        QString failure;
        QVERIFY(!PlatformModule::open("liborvalis_camera_kopie.so", "orvalis_camera_library",
            QFile::encodeName(copy.fileName()).constData(), 8, &failure));
        QVERIFY2(failure.startsWith(QStringLiteral("Die Bibliothek „libgphotoQ.so.")), qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral("“ fehlt.")), qPrintable(failure));
    }

    void moduleOfAnotherBuildIsRefused()
    {
        QString failure;
        // The table of the camera module, asked for with a size it does not have.
        QVERIFY(!PlatformModule::open(
            "liborvalis_camera_andere.so", "orvalis_camera_library", ORVALIS_CAMERA_MODULE_PATH, 1, &failure));
        QCOMPARE(
            failure, QStringLiteral("„liborvalis_camera_andere.so“ gehört zu einer anderen Version des Programms."));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_PlatformModule)

#include "tst_PlatformModule.moc"
