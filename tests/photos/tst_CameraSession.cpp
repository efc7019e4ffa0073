/*
 * Checks the import of pictures from a camera: finding the device, listing its files, copying
 * them, remembering what was taken and deleting from the device. A test builds a CameraSession
 * over a directory read as a camera, over a scripted device or over a wrapper that disturbs the
 * download, waits until it is ready, calls download() and waits for finished. It then reads the
 * target folder, the status text and the remembered keys. Settings, registered directories,
 * running work and the shared device browser belong to the whole process, which is why init() and
 * cleanup() reset keys and directories around each test.
 */
#include "core/FolderSizes.h"
#include "photos/CameraSession.h"
#include "photos/DeviceBrowser.h"
#include "photos/FolderPhotoLibrary.h"
#include "platform/Defaults.h"
#include "platform/ExifThumbnail.h"
#include "platform/NewFile.h"
#include "platform/RunningWork.h"
#include "support/ScriptedCameraDevice.h"

#include "support/CameraFixture.h"
#include "support/HostileTargets.h"
#include "support/KilledChild.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <limits>
#include <memory>

// Test tables keep their cells as QVariant, so a type used as a column, as in keys_data(), has to
// be known to the meta-type system.
Q_DECLARE_METATYPE(CameraItem)
Q_DECLARE_METATYPE(Expected<QString>)

// libgphoto2 loads its port drivers, which keep a few bytes, and unloads them again; only
// the full stack shows the leak check that these come from the driver list (see lsan.supp).
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer asks this function for its options at start-up. The slow unwinder does
    // without frame pointers, so stacks through libraries built without them stay complete, at the
    // price of slower allocations.
    return "fast_unwind_on_malloc=0";
}

using namespace CameraFixture;

namespace {

QStringList names(const QList<CameraItem>& files)
{
    QStringList result;
    for (const CameraItem& file : files)
        result.append(file.name);
    return result;
}

// main (a JPEG) with an EXIF block whose IFD1 holds thumb, in the given byte order.
QByteArray withExifThumbnail(const QByteArray& main, const QByteArray& thumb, bool bigEndian, int offsetShift = 0)
{
    // Two bytes in the chosen order: 0x0201 becomes 02 01 in big-endian and 01 02 in little-endian
    // order.
    auto u16 = [&](quint32 v) -> QByteArray {
        QByteArray two(2, '\0');
        two[bigEndian ? 0 : 1] = char(v >> 8);
        two[bigEndian ? 1 : 0] = char(v & 0xFF);
        return two;
    };
    // The return type is spelled out because + can yield a QStringBuilder, if the build turns that
    // on, which would refer to temporaries gone after the return.
    auto u32 = [&](quint32 v) -> QByteArray { return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
    // One directory entry of 12 bytes: tag, type 4 (a 32-bit number), a count of one, and the
    // value itself.
    auto entry = [&](quint32 tag, quint32 value) -> QByteArray { return u16(tag) + u16(4) + u32(1) + u32(value); };
    // TIFF header (8), IFD0 without entries (2 + 4) at 8, IFD1 with two entries at 14.
    const quint32 ifd1 = 14;
    // Where thumb begins, counted from the start of the TIFF header: 14 + 2 for the entry count +
    // 24 for two entries + 4 for the link to a next directory = 44.
    const quint32 data = ifd1 + 2 + 2 * 12 + 4;
    QByteArray tiff = QByteArray(bigEndian ? "MM" : "II") + u16(42) + u32(8);
    // IFD0 is empty and serves just to link to IFD1, where EXIF keeps the embedded preview.
    tiff += u16(0) + u32(ifd1);
    // Tag 0x0201 holds the preview's offset and 0x0202 its length. offsetShift changes the stated
    // offset alone; the bytes stay at 44, so a shift makes the reference wrong. The closing 0 says
    // that no further directory follows.
    tiff += u16(2) + entry(0x0201, data + offsetShift) + entry(0x0202, quint32(thumb.size())) + u32(0);
    tiff += thumb;
    // The length is given because the text holds zero bytes; without it the array would end after
    // "Exif".
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker. It is written high byte
    // first whatever order the TIFF part uses, and has just 16 bits, so thumb has to stay small.
    const int length = int(app1.size()) + 2;
    // Starts a new JPEG with the start marker and the EXIF segment, then adds main without its
    // first two bytes, which are its own start marker.
    return QByteArray("\xFF\xD8\xFF\xE1", 4) + char(length >> 8) + char(length & 0xFF) + app1 + main.mid(2);
}

// The real device, except that a download stops half-way: half the file is written,
// and the process waits there to be killed, as a camera pulled out or a program killed
// in the middle of a large file.
class HalfwayCamera final : public CameraDevice {
public:
    explicit HalfwayCamera(std::unique_ptr<CameraDevice> real) : m_real(std::move(real)) {}

    Expected<void> open() override { return m_real->open(); }
    bool isOpen() const override { return m_real->isOpen(); }
    Expected<QList<CameraItem>> list() override { return m_real->list(); }
    Expected<QByteArray> thumbnailData(const CameraItem& item) override { return m_real->thumbnailData(item); }
    Expected<void> download(const CameraItem& item, int fd) override
    {
        // The real device writes to a descriptor and not into memory, so the file is fetched into
        // a temporary one first; its full size is then known before a part is passed on.
        QTemporaryFile whole;
        if (!whole.open())
            return Error::message(QStringLiteral("keine Zwischendatei"));
        if (Expected<void> fetched = m_real->download(item, int(whole.handle())); !fetched)
            return fetched;
        // The device's writing moved the position of the shared descriptor to the end, so reading
        // starts with a jump back.
        whole.seek(0);
        const QByteArray data = whole.readAll();
        // Four fifths in truth: of 200,000 bytes, 160,000 are written. The rest is clearly
        // missing, yet a good deal of the file is there.
        const QByteArray half = data.left(data.size() * 4 / 5);
        if (::write(fd, half.constData(), size_t(half.size())) != half.size())
            return Error::system(errno);
        // Does not come back: the process is killed while it waits here, so the work file stays as
        // it is and no clean-up code runs. That is why no return follows.
        KilledChild::reached();
    }
    Expected<void> remove(const CameraItem& item) override { return m_real->remove(item); }
    Expected<bool> waitForChange(int milliseconds) override { return m_real->waitForChange(milliseconds); }
    void close() override { m_real->close(); }

private:
    std::unique_ptr<CameraDevice> m_real;
};

// A scripted device whose first download does something to the target folder first, as
// another program may while the camera's copy comes in.
class MeddlingCamera final : public CameraDevice {
public:
    MeddlingCamera(std::shared_ptr<ScriptedCameraDevice::Script> script, std::function<void()> meddle)
        : m_device(std::move(script))
        , m_meddle(std::move(meddle))
    {
    }

    Expected<void> open() override { return m_device.open(); }
    bool isOpen() const override { return m_device.isOpen(); }
    Expected<QList<CameraItem>> list() override { return m_device.list(); }
    Expected<QByteArray> thumbnailData(const CameraItem& item) override { return m_device.thumbnailData(item); }
    Expected<void> download(const CameraItem& item, int fd) override
    {
        // The member is emptied before the call, so the meddling happens in the first download and
        // later ones pass straight through. It runs on whichever thread calls download().
        if (const std::function<void()> meddle = std::exchange(m_meddle, nullptr))
            meddle();
        return m_device.download(item, fd);
    }
    Expected<void> remove(const CameraItem& item) override { return m_device.remove(item); }
    Expected<bool> waitForChange(int milliseconds) override { return m_device.waitForChange(milliseconds); }
    void close() override { m_device.close(); }

private:
    ScriptedCameraDevice m_device;
    std::function<void()> m_meddle;
};

// The child of the kill test: imports every file of the directory camera at the
// first argument into the folder at the second, through a device that stops half-way.
int importChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    const Camera camera = directoryCamera(arguments.value(0));
    CameraSession session(camera, std::make_unique<HalfwayCamera>(CameraPorts::connect(camera.port)));
    // The session reports changed again during the transfer, while it may still be ready. Without
    // this flag each such report would start another import.
    bool started = false;
    QObject::connect(&session, &CameraSession::changed, &app, [&] {
        if (session.ready() && !started) {
            started = true;
            session.download(session.files(), arguments.value(1), false, false, false);
        }
    });
    // Reached if the import ends although the process should have been killed half-way; the exit
    // code tells this ending from a normal one.
    QObject::connect(&session, &CameraSession::finished, &app, [] { QCoreApplication::exit(2); });
    return app.exec();
}

} // namespace

class CameraSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void detectsRegisteredDirectoryCamera();
    void keepsOrderOfKnownDevices();
    void listsNewestFirstAndCountsNew();
    void asksForEachThumbnailOnce();
    void exifThumbnail_data();
    void exifThumbnail();
    void thumbnailFromExif();
    void transfers_data();
    void transfers();
    void importsIntoLibrary();
    void deletesOnlyWhenEverythingArrived();
    void sameNameAndSizeButOtherPicture();
    void sameNameTurnedHostileWhileComparing_data();
    void sameNameTurnedHostileWhileComparing();
    void importRenewsTheFolderSize();
    void openErrorExplains();
    void unsafeNamesStayInTarget_data();
    void unsafeNamesStayInTarget();
    void undatedAndUnnamedFiles();
    void truncatedDownloadFails();
    void killedImportLeavesNoPartialFile();
    void lostDownloadEndsByWatchdog();
    void changesAroundFirstListing();
    void watchdogGrowsWithSize_data();
    void watchdogGrowsWithSize();
    void closeDuringTransferWaits();
    void importStoppedForQuittingKeepsWhatArrived();
    void keys_data();
    void keys();
    void previewCopyIsPrivateAndReused();
    void lockedTargetWaitsOnce_data();
    void lockedTargetWaitsOnce();

private:
    // Holds the device folder, the target and whatever else a test creates, so resetting it clears
    // the disk in one go.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_device;
    QString m_target;
};

// Runs before each test function and each row of a table, with a new and empty device and target.
void CameraSessionTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_device = m_dir->filePath(QStringLiteral("device"));
    m_target = m_dir->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(m_device));
    QVERIFY(QDir().mkpath(m_target));
    // Which files were imported is remembered per device in the shared settings. Without removing
    // these keys, a picture from an earlier test would count as known. The directory camera uses
    // cameraName, the scripted ones "S1".
    Defaults::shared().remove(CameraSession::importedKey(cameraName));
    Defaults::shared().remove(CameraSession::importedKey(QStringLiteral("S1")));
}

void CameraSessionTest::cleanup()
{
    // Otherwise a directory registered here would still be found as a camera by the next test,
    // after its folder is gone.
    CameraPorts::clearDirectories();
    m_dir.reset();
}

void CameraSessionTest::detectsRegisteredDirectoryCamera()
{
    DeviceBrowser browser;
    CameraPorts::addDirectory(m_device, cameraName);
    QSignalSpy detected(&browser, &DeviceBrowser::detected);
    browser.refresh();
    // The search runs in the background, so the result is read after the signal and not right
    // after refresh().
    QVERIFY(detected.wait(TestSupport::kPatience));
    const std::optional<Camera> camera = browser.camera(cameraName);
    QVERIFY(camera);
    QCOMPARE(camera->port.port, QStringLiteral("disk:") + m_device);
    // An unknown identifier gives an empty optional, not some other device that happens to be
    // connected.
    QVERIFY(!browser.camera(QStringLiteral("anderes Gerät")));

    CameraPorts::clearDirectories();
    browser.refresh();
    QVERIFY(detected.wait(TestSupport::kPatience));
    QVERIFY(browser.cameras().isEmpty());
}

void CameraSessionTest::keepsOrderOfKnownDevices()
{
    DeviceBrowser browser;
    const CameraPort a{QStringLiteral("USB PTP Class Camera"), QStringLiteral("usb:001,004"), QStringLiteral("A"), QStringLiteral("S1")};
    const CameraPort b{QStringLiteral("USB PTP Class Camera"), QStringLiteral("usb:001,005"), {}, {}};
    const CameraPort c{QStringLiteral("USB PTP Class Camera"), QStringLiteral("usb:001,006"), {}, {}};
    QSignalSpy changed(&browser, &DeviceBrowser::camerasChanged);
    browser.apply({a, b, c});
    browser.apply({c, b, a});
    // The second list holds the same devices in another order. That is no change, so just the
    // first call has sent the signal.
    QCOMPARE(changed.count(), 1);
    browser.apply({c, a});
    QCOMPARE(browser.cameras().size(), 2);
    // The order stays a before c although the new list names c first. The identifier is "S1" where
    // one is given and "Gerät" for the device that reports neither serial nor name.
    QCOMPARE(browser.cameras().at(0).id, QStringLiteral("S1"));
    QCOMPARE(browser.cameras().at(1).id, QStringLiteral("Gerät"));
    // Two devices without serial and name share "Gerät"; the first listed wins.
    browser.apply({c, a, b});
    QCOMPARE(browser.camera(QStringLiteral("Gerät"))->port.port, QStringLiteral("usb:001,006"));
}

void CameraSessionTest::listsNewestFirstAndCountsNew()
{
    writeFile(m_device + QStringLiteral("/alt.jpg"), picture(Qt::red), at(2023, 5, 10));
    writeFile(m_device + QStringLiteral("/DCIM/mitte.jpg"), picture(Qt::green), at(2024, 3, 15));
    writeFile(m_device + QStringLiteral("/DCIM/100CANON/neu.jpg"), picture(Qt::blue), at(2025, 1, 2));
    writeFile(m_device + QStringLiteral("/film.mov"), QByteArray(100, 'm'), at(2024, 3, 15));

    {
        CameraSession session(directoryCamera(m_device));
        // Right after construction the device has not been listed yet; opening it and reading its
        // files happen later, which waitReady() waits for.
        QCOMPARE(session.status(), QStringLiteral("Verbinde mit dem Gerät …"));
        QVERIFY(waitReady(session));
        // Equal dates keep the device's order: the top folder's files come first.
        QCOMPARE(names(session.files()), (QStringList{QStringLiteral("neu.jpg"), QStringLiteral("film.mov"),
                                                      QStringLiteral("mitte.jpg"), QStringLiteral("alt.jpg")}));
        QCOMPARE(session.status(), QStringLiteral("4 Bilder/Videos auf „Testkamera“ · 4 noch nicht importiert"));
        // Writes the memory by hand, with the key of one listed file and one that fits no file on
        // the device.
        Defaults::shared().setValue(CameraSession::importedKey(cameraName),
                                    QStringList{CameraSession::key(session.files().first()), QStringLiteral("x|1|0")});
    }
    CameraSession again(directoryCamera(m_device));
    QVERIFY(waitReady(again));
    // Both keys are loaded, but the number of new files is counted over what is on the device: 4
    // files less the one known gives 3. The stray key lowers nothing.
    QCOMPARE(again.imported().size(), 2);
    QCOMPARE(again.status(), QStringLiteral("4 Bilder/Videos auf „Testkamera“ · 3 noch nicht importiert"));
}

void CameraSessionTest::asksForEachThumbnailOnce()
{
    writeFile(m_device + QStringLiteral("/gross.jpg"), picture(Qt::red, 1000), at(2024, 3, 15));
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    const CameraItem file = session.files().first();
    QSignalSpy changed(&session, &CameraSession::changed);
    // The second request comes while the first is still on its way, the third further down after
    // the picture has arrived. Neither may lead to another transfer or another changed signal.
    session.thumbnail(file);
    session.thumbnail(file);
    QTRY_VERIFY(session.thumbs().contains(CameraSession::key(file)));
    const QImage thumb = session.thumbs().value(CameraSession::key(file));
    // The longer edge is brought down to 240, here from 1000.
    QCOMPARE(qMax(thumb.width(), thumb.height()), 240);
    session.thumbnail(file);
    // Gives the event loop a turn, so that a signal caused by the third request would be counted.
    QTest::qWait(0);
    QCOMPARE(changed.count(), 1);
}

void CameraSessionTest::exifThumbnail_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("found");

    const QByteArray main = picture(Qt::red, 200);
    const QByteArray thumb = picture(Qt::green, 32);
    QTest::newRow("Intel-Reihenfolge") << withExifThumbnail(main, thumb, false) << true;
    QTest::newRow("Motorola-Reihenfolge") << withExifThumbnail(main, thumb, true) << true;
    QTest::newRow("ohne EXIF") << main << false;
    // The stated offset becomes 44 + 4096 = 4140, past the end of the data, so the reader has to
    // notice this and not read there.
    QTest::newRow("Verweis hinter den Block") << withExifThumbnail(main, thumb, false, 4096) << false;
    // The TIFF part begins at byte 12 (4 + 2 + 6) and the preview at 12 + 44 = 56. A cut at 60
    // leaves four bytes of it, fewer than the stated length.
    QTest::newRow("abgeschnitten") << withExifThumbnail(main, thumb, true).left(60) << false;
    QTest::newRow("kein JPEG") << QByteArray("GIF89a") << false;
}

void CameraSessionTest::exifThumbnail()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, found);
    const std::optional<QByteArray> thumb = ExifThumbnail::find(file);
    QCOMPARE(thumb.has_value(), found);
    // The preview has to come out byte for byte, which also proves that offset and length were
    // read in the right byte order.
    if (found)
        QCOMPARE(*thumb, picture(Qt::green, 32));
}

void CameraSessionTest::thumbnailFromExif()
{
    // The directory driver gives no preview: the embedded picture comes before the file.
    writeFile(m_device + QStringLiteral("/exif.jpg"), withExifThumbnail(picture(Qt::red, 1000), picture(Qt::green, 160), false),
              at(2024, 3, 15));
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    session.thumbnail(session.files().first());
    QTRY_COMPARE(session.thumbs().size(), 1);
    const QImage thumb = session.thumbs().constBegin().value();
    // The two pictures differ in size and colour to show which one was used: the embedded one is
    // green and 160 wide, while the file itself would have come out red and 240 wide.
    QCOMPARE(thumb.width(), 160);
    const QColor centre = thumb.pixelColor(80, 80);
    // Compared with some tolerance, as JPEG does not keep a colour exactly.
    QVERIFY2(centre.green() > 200 && centre.red() < 60, qPrintable(centre.name()));
}

void CameraSessionTest::transfers_data()
{
    QTest::addColumn<bool>("byDate");
    // Empty where the target folder starts out empty.
    QTest::addColumn<QString>("existingName");
    QTest::addColumn<QByteArray>("existingData");
    QTest::addColumn<QStringList>("expectedFiles");
    QTest::addColumn<QString>("arrivedAs");
    QTest::addColumn<int>("ok");
    QTest::addColumn<int>("failed");

    const QByteArray march = picture(Qt::red);
    QTest::newRow("nach Datum in 2024/2024-03") << true << QString() << QByteArray()
                                                << QStringList{QStringLiteral("2024/2024-03/bild.jpg")}
                                                << QStringLiteral("2024/2024-03/bild.jpg") << 1 << 0;
    QTest::newRow("ohne Datum direkt ins Ziel") << false << QString() << QByteArray()
                                                << QStringList{QStringLiteral("bild.jpg")} << QStringLiteral("bild.jpg") << 1 << 0;
    // Nothing has to be written here, yet the file counts as imported because the target already
    // holds the same bytes.
    QTest::newRow("schon da mit gleichen Bytes") << false << QStringLiteral("bild.jpg") << march
                                                 << QStringList{QStringLiteral("bild.jpg")} << QStringLiteral("bild.jpg")
                                                 << 1 << 0;
    // The name is taken by other content, so the old file stays and the picture goes to the next
    // free name, "bild (2).jpg".
    QTest::newRow("anderer Inhalt, andere Größe") << false << QStringLiteral("bild.jpg") << QByteArray("alt")
                                                  << QStringList{QStringLiteral("bild.jpg"), QStringLiteral("bild (2).jpg")}
                                                  << QStringLiteral("bild (2).jpg") << 1 << 0;
}

void CameraSessionTest::transfers()
{
    QFETCH(bool, byDate);
    QFETCH(QString, existingName);
    QFETCH(QByteArray, existingData);
    QFETCH(QStringList, expectedFiles);
    QFETCH(QString, arrivedAs);
    QFETCH(int, ok);
    QFETCH(int, failed);

    const QByteArray data = picture(Qt::red);
    writeFile(m_device + QStringLiteral("/bild.jpg"), data, at(2024, 3, 15));
    // Differs from the date on the device, so that a file rewritten without need would give itself
    // away by its date.
    const QDateTime oldDate = at(2020, 1, 1);
    if (!existingName.isEmpty())
        writeFile(m_target + u'/' + existingName, existingData, oldDate);

    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    // The three flags sort into folders by date, add the copies to the photo library and delete
    // from the device afterwards.
    session.download(session.files(), m_target, byDate, false, false);
    // Holds as soon as download() returns, before a single file has been copied; the progress is
    // then 0 and not yet absent.
    QVERIFY(session.running());
    QCOMPARE(session.progress(), std::optional<double>(0.0));
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(finished.first().at(0).toInt(), ok);
    QCOMPARE(finished.first().at(1).toInt(), failed);
    QVERIFY(!session.running());
    QVERIFY(!session.progress());
    QCOMPARE(session.status(), QStringLiteral("1 importiert"));
    QStringList found;
    // Hidden files are included, so a work file left behind would show up in the comparison.
    QDirIterator it(m_target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(m_target).relativeFilePath(it.next()));
    found.sort();
    expectedFiles.sort();
    QCOMPARE(found, expectedFiles);
    const QString last = m_target + u'/' + arrivedAs;
    QCOMPARE(readFile(last), data);
    // A newly written copy carries the date the device gives, under whichever name it ended up.
    if (existingName.isEmpty() || existingData != data)
        QCOMPARE(QFileInfo(last).lastModified(), at(2024, 3, 15));
    else
        QCOMPARE(QFileInfo(last).lastModified(), oldDate); // found in place: left alone
    if (!existingName.isEmpty() && existingData != data)
        QCOMPARE(readFile(m_target + u'/' + existingName), existingData);
    // The file is remembered in the case where it was already in place, too, so it no longer
    // counts as new.
    QCOMPARE(session.imported().size(), 1);
    QCOMPARE(Defaults::shared().stringList(CameraSession::importedKey(cameraName)).value_or(QStringList()),
             QStringList{CameraSession::key(session.files().first())});
    QVERIFY(QFile::exists(m_device + QStringLiteral("/bild.jpg")));
}

void CameraSessionTest::importsIntoLibrary()
{
    writeFile(m_device + QStringLiteral("/bild.jpg"), picture(Qt::red), at(2024, 3, 15));
    writeFile(m_device + QStringLiteral("/schon.jpg"), picture(Qt::blue), at(2024, 3, 16));
    // Already in the target with the same content, so of the two pictures just one is new, and
    // that one alone goes into the library.
    writeFile(m_target + QStringLiteral("/schon.jpg"), picture(Qt::blue));
    FolderPhotoLibrary library(m_dir->filePath(QStringLiteral("Mediathek")));
    CameraSession session(directoryCamera(m_device));
    session.setLibrary(&library);
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    QStringList statuses;
    // The status about the library stands for a moment and is replaced by the end text, so the
    // texts are collected as they pass.
    connect(&session, &CameraSession::changed, this, [&] { statuses.append(session.status()); });
    session.download(session.files(), m_target, false, true, false);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QVERIFY(statuses.contains(QStringLiteral("Übernehme 1 in die Fotos-Mediathek …")));
    QCOMPARE(library.fetchAssets({}).size(), 1);

    // Everything already in place: no library change.
    statuses.clear();
    session.download(session.files(), m_target, false, true, false);
    QVERIFY(finished.wait(TestSupport::kPatience));
    // Both files count as imported although none was copied. The library keeps its single picture,
    // as files found in place are not added to it.
    QCOMPARE(session.status(), QStringLiteral("2 importiert"));
    QVERIFY(!statuses.join(u'\n').contains(QStringLiteral("Übernehme")));
    QCOMPARE(library.fetchAssets({}).size(), 1);

    // An empty list changes nothing and ends with the bare end text.
    session.download({}, m_target, false, true, true);
    // Counts the third finished signal of this spy. It is polled for, so it does not matter
    // whether it comes at once or later. Deleting was asked for, but with no file the end text
    // does not mention it.
    QTRY_COMPARE(finished.count(), 3);
    QCOMPARE(session.status(), QStringLiteral("0 importiert"));
}

void CameraSessionTest::deletesOnlyWhenEverythingArrived()
{
    writeFile(m_device + QStringLiteral("/bild.jpg"), picture(Qt::red), at(2024, 3, 15));
    // A file without content cannot be imported and counts as failed.
    writeFile(m_device + QStringLiteral("/leer.jpg"), QByteArray(), at(2024, 3, 14));
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, false, false, true);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(session.status(), QStringLiteral("1 importiert · 1 fehlgeschlagen"));
    // One failure keeps everything on the device: this picture did arrive, yet it is not deleted
    // although deleting was asked for.
    QVERIFY(QFile::exists(m_device + QStringLiteral("/bild.jpg")));
    QVERIFY(!QFile::exists(m_target + QStringLiteral("/leer.jpg")));
    QCOMPARE(session.imported().size(), 1);

    // With the failing file gone, the second run finds the picture already in the target, counts
    // it as arrived and may now delete it from the device.
    QVERIFY(QFile::remove(m_device + QStringLiteral("/leer.jpg")));
    CameraSession again(directoryCamera(m_device));
    QVERIFY(waitReady(again));
    QSignalSpy finishedAgain(&again, &CameraSession::finished);
    again.download(again.files(), m_target, false, false, true);
    QVERIFY(finishedAgain.wait(TestSupport::kPatience));
    QCOMPARE(again.status(), QStringLiteral("1 importiert · vom Gerät gelöscht"));
    // The list is read again after the deletion, some time after finished, hence the polling.
    QTRY_VERIFY(again.files().isEmpty());
    QVERIFY(!QFile::exists(m_device + QStringLiteral("/bild.jpg")));
    QVERIFY(QFile::exists(m_target + QStringLiteral("/bild.jpg")));
}

void CameraSessionTest::sameNameAndSizeButOtherPicture()
{
    // Cameras reuse names: a different picture of the same size is not "in place".
    const QByteArray onDevice = QByteArray(500, 'a');
    // The same 500 bytes in length, so that size alone cannot tell the two apart and the contents
    // have to be compared.
    const QByteArray other = QByteArray(500, 'b');
    writeFile(m_device + QStringLiteral("/IMG_0001.jpg"), onDevice, at(2024, 3, 15));
    writeFile(m_target + QStringLiteral("/IMG_0001.jpg"), other);
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, false, false, true);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(readFile(m_target + QStringLiteral("/IMG_0001.jpg")), other);
    QCOMPARE(readFile(m_target + QStringLiteral("/IMG_0001 (2).jpg")), onDevice);
    // Just the two pictures: the copy made for the comparison has left nothing behind, not even a
    // hidden file.
    QCOMPARE(QDir(m_target).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Saved under the second name, the picture has arrived, so the device may give it up.
    QVERIFY(!QFile::exists(m_device + QStringLiteral("/IMG_0001.jpg")));
}

void CameraSessionTest::sameNameTurnedHostileWhileComparing_data()
{
    HostileTargets::addRows();
}

// The file of the same name and size that the import compares with is replaced while
// the device's copy comes in: what stands there then is no file to compare with, and the
// picture is imported under a free name, without waiting on it.
void CameraSessionTest::sameNameTurnedHostileWhileComparing()
{
    QFETCH(HostileTargets::Kind, hostile);
    const QByteArray onDevice(500, 'a');
    const QString existing = m_target + QStringLiteral("/IMG_0001.jpg");
    // The same name and size as on the device, so that the session has a reason to compare
    // contents at all.
    writeFile(existing, QByteArray(500, 'b'));
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("IMG_0001.jpg"), 500, at(2024, 3, 15), {}}, onDevice});
    // Declared before the session, because the callback below refers to it, to hostile and to
    // existing while the session downloads.
    HostileTargets::Planted planted;
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<MeddlingCamera>(script, [&] {
                              QFile::remove(existing);
                              planted.plant(hostile, existing);
                          }));
    QVERIFY(waitReady(session));
    // The session's own watchdog stays out of the way.
    session.setWatchdog(600'000);
    QSignalSpy finished(&session, &CameraSession::finished);
    QVERIFY2(HostileTargets::returnsByItself(planted, [&] {
                 session.download(session.files(), m_target, false, false, false);
                 QVERIFY(finished.wait(120'000));
             }),
             "the import waits on the entry");
    // Asked afterwards, since the entry is planted during the download and it is not known earlier
    // whether that worked.
    if (!planted.made())
        QSKIP("This machine cannot make the entry.");
    QCOMPARE(session.status(), QStringLiteral("1 importiert"));
    QCOMPARE(readFile(m_target + QStringLiteral("/IMG_0001 (2).jpg")), onDevice);
}

// A folder whose size was asked before the import has it asked again afterwards, and
// the size then holds the imported files.
void CameraSessionTest::importRenewsTheFolderSize()
{
    writeFile(m_device + QStringLiteral("/DCIM/bild.jpg"), picture(Qt::red), at(2024, 3, 15));
    writeFile(m_target + QStringLiteral("/schon-da.txt"), QByteArray(100, 'x'));
    FolderSizes& sizes = FolderSizes::shared();
    sizes.request({m_target});
    // Exactly the 100 bytes of the one file there; this first result is what the import has to
    // make out of date.
    QTRY_COMPARE(sizes.size(m_target), std::optional<qint64>(100));
    // Still fresh: asked again, it is not computed again.
    sizes.request({m_target});
    QVERIFY(!sizes.isPending(m_target));

    // Created after the first size was computed, so it records what the import reports.
    QSignalSpy staled(&sizes, &FolderSizes::staled);
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, true, false, false);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(finished.first().at(0).toInt(), 1);
    QTRY_VERIFY(!staled.isEmpty());
    // The dated folder below it was made and filled: both are computed anew.
    const QString dated = m_target + QStringLiteral("/2024/2024-03");
    // Asking again starts the computation, as the old size no longer holds; before the import the
    // same request left nothing pending.
    sizes.request({m_target, dated});
    QVERIFY(sizes.isPending(m_target));
    const qint64 bytes = QFileInfo(dated + QStringLiteral("/bild.jpg")).size();
    // The picture lies two folders further down, in 2024/2024-03, and its bytes still count
    // towards the target: 100 plus the size of the copy.
    QTRY_COMPARE(sizes.size(m_target), std::optional<qint64>(100 + bytes));
}

void CameraSessionTest::openErrorExplains()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    script->openError = Error::message(QStringLiteral("Das Gerät wird gerade von einem anderen Programm benutzt"));
    CameraSession session(Camera{QStringLiteral("S1"), QStringLiteral("Telefon"), {}},
                          std::make_unique<ScriptedCameraDevice>(script));
    QSignalSpy changed(&session, &CameraSession::changed);
    // The session opens the device by itself after construction, so a spy made now still catches
    // the failure.
    QVERIFY(changed.wait(TestSupport::kPatience));
    // The device's own message is set into the sentence and a full stop is added, so such a
    // message has to come without one.
    QCOMPARE(session.status(), QStringLiteral("Gerät lässt sich nicht öffnen: Das Gerät wird gerade von einem anderen "
                                              "Programm benutzt. Beim iPhone: entsperren und „Vertrauen“ tippen."));
    QVERIFY(!session.ready());
}

void CameraSessionTest::unsafeNamesStayInTarget_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("savedAs");
    // Without a usable name the file is called after its place in the list being imported, here 0;
    // the test with undated files shows the same with 1.
    QTest::newRow("leer") << QString() << QStringLiteral("Bild-0.jpg");
    QTest::newRow("Punkt") << QStringLiteral(".") << QStringLiteral("Bild-0.jpg");
    QTest::newRow("zwei Punkte") << QStringLiteral("..") << QStringLiteral("Bild-0.jpg");
    // What counts is the part after the last slash, so the steps upwards are dropped and the file
    // lands in the target.
    QTest::newRow("Pfad nach oben") << QStringLiteral("../../raus.jpg") << QStringLiteral("raus.jpg");
    QTest::newRow("Steuerzeichen") << QStringLiteral("a\nb.jpg") << QStringLiteral("Bild-0.jpg");
    // After the last slash nothing is left, which is treated like an empty name.
    QTest::newRow("endet mit Schrägstrich") << QStringLiteral("ordner/") << QStringLiteral("Bild-0.jpg");
}

void CameraSessionTest::unsafeNamesStayInTarget()
{
    QFETCH(QString, deviceName);
    QFETCH(QString, savedAs);
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    // The stated size matches the four bytes, as a download of another length would fail for that
    // reason.
    script->files.append({CameraItem{QStringLiteral("/"), deviceName, 4, at(2024, 3, 15), {}}, "abcd"});
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, false, false, false);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(QDir(m_target).entryList(QDir::Files), QStringList{savedAs});
    // The folder above the target holds just folders, so a file here would be one that got out.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void CameraSessionTest::undatedAndUnnamedFiles()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("ohne1.jpg"), 1, std::nullopt, {}}, "1"});
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("alt.jpg"), 1, at(2020, 1, 1), {}}, "2"});
    script->files.append({CameraItem{QStringLiteral("/"), QString(), 1, std::nullopt, {}}, "3"});
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("neu.jpg"), 1, at(2024, 1, 1), {}}, "4"});
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
    QVERIFY(waitReady(session));
    // Dated files come first, the newest at the top. Those without a date follow in the order the
    // device gave them.
    QCOMPARE(names(session.files()), (QStringList{QStringLiteral("neu.jpg"), QStringLiteral("alt.jpg"),
                                                  QStringLiteral("ohne1.jpg"), QString()}));
    QCOMPARE(session.status(), QStringLiteral("4 Bilder/Videos auf „Gerät“ · 4 noch nicht importiert"));
    // A key has three parts: name, size and seconds. A missing name leaves its part empty and a
    // missing date becomes 0.
    QCOMPARE(CameraSession::key(session.files().at(3)), QStringLiteral("|1|0"));

    QStringList statuses;
    connect(&session, &CameraSession::changed, this, [&] { statuses.append(session.status()); });
    QSignalSpy finished(&session, &CameraSession::finished);
    // Two seconds of slack, because a file time can be coarser than the clock it is compared with.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // Leaves the two undated files: "ohne1.jpg" has place 0 and the unnamed one place 1, which
    // makes it "Bild-1.jpg".
    session.download(session.files().mid(2), m_target, true, false, false);
    QVERIFY(finished.wait(TestSupport::kPatience));
    // The status shows the name as the device gives it, here empty, and not the replacement used
    // for saving.
    QVERIFY(statuses.contains(QStringLiteral("Importiere 2 von 2:  …")));
    // Without a date of its own, a file is sorted into the current month and keeps the time at
    // which it was written.
    const QString month = QDate::currentDate().toString(QStringLiteral("yyyy/yyyy-MM"));
    QVERIFY(QFile::exists(m_target + u'/' + month + QStringLiteral("/Bild-1.jpg")));
    QVERIFY(QFileInfo(m_target + u'/' + month + QStringLiteral("/ohne1.jpg")).lastModified() >= before);
}

void CameraSessionTest::killedImportLeavesNoPartialFile()
{
    // A picture large enough that part of it is clearly not all of it.
    QByteArray data = picture(Qt::darkCyan, 512);
    // Bytes after the end of the picture just add size: with more than 200,000 in all, the child
    // writes over 160,000 before it stops.
    data += QByteArray(200'000, 'x');
    writeFile(m_device + QStringLiteral("/IMG_24.JPG"), data, at(2024, 3, 15));
    QString reason;
    // The arguments are the device and the target, in the order in which importChild() reads them.
    QVERIFY2(KilledChild::killWhenReady(QStringLiteral("kamera"), {m_device, m_target}, reason), qPrintable(reason));

    // Killed in the middle of the file: nothing under the photo's name, only a hidden
    // work file.
    QStringList left = QDir(m_target).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(!left.contains(QStringLiteral("IMG_24.JPG")), qPrintable(left.join(u',')));
    QCOMPARE(left.size(), 1);
    // The name has to be one that NewFile recognises as its own; this is how a later import can
    // tell a leftover from a file of the user's.
    QVERIFY(NewFile::isWorkFile(left.first().toUtf8()));

    // The next import takes the whole file under its own name and clears the leftover.
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    // Runs over the directory camera without the wrapper, so this time the download goes through
    // to the end.
    session.download(session.files(), m_target, false, false, false);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(finished.first().at(0).toInt(), 1);
    left = QDir(m_target).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{QStringLiteral("IMG_24.JPG")});
    QCOMPARE(readFile(m_target + QStringLiteral("/IMG_24.JPG")), data);
}

void CameraSessionTest::truncatedDownloadFails()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    // The device said 10 bytes when it listed the file; the download brings 4.
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("kurz.jpg"), 10, at(2024, 3, 15), {}}, "abcd"});
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, false, false, true);
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(session.status(), QStringLiteral("0 importiert · 1 fehlgeschlagen"));
    QCOMPARE(QDir(m_target).entryList(QDir::Files), QStringList());
    // A failed file is not remembered, so it goes on counting as not yet imported. Deleting was
    // asked for, but the device keeps it.
    QVERIFY(session.imported().isEmpty());
    QVERIFY(script->removed.isEmpty());
}

void CameraSessionTest::lostDownloadEndsByWatchdog()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    // The last value makes the scripted download hang until released is set, as with a device that
    // no longer answers.
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("weg.jpg"), 4, at(2024, 3, 15), {}}, "abcd", true});
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
    QVERIFY(waitReady(session));
    // 200 ms and a second for the 4 bytes at 4 bytes a second.
    session.setWatchdog(200, 4);
    QSignalSpy finished(&session, &CameraSession::finished);
    QElapsedTimer waited;
    waited.start();
    session.download(session.files(), m_target, false, false, true);
    QVERIFY(finished.wait(TestSupport::kPatience));
    // The limit is 200 + 1000 = 1200 ms. A hundred less is accepted, as timers may fire a little
    // early.
    QVERIFY(waited.elapsed() >= 1'100);
    QVERIFY(!session.running());
    QCOMPARE(session.status(), QStringLiteral("0 importiert · 1 fehlgeschlagen"));
    // Lets the held download end, so that the session, destroyed next, does not have to wait for
    // it.
    script->released = true;
}

void CameraSessionTest::changesAroundFirstListing()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    const CameraItem first{QStringLiteral("/"), QStringLiteral("a.jpg"), 4, at(2024, 3, 15), {}};
    const CameraItem added{QStringLiteral("/"), QStringLiteral("b.jpg"), 4, at(2024, 3, 16), {}};
    script->files.append({first, "abcd"});
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
    // The session asks the device for changes at this interval in milliseconds; a short one keeps
    // the test quick.
    session.setChangeInterval(20);
    // Reported before the first listing: no listing of its own.
    session.deviceChanged();
    QVERIFY(waitReady(session));
    // The one listing also covers the report that came before it. The counter is read with load()
    // because the listing runs on another thread.
    QCOMPARE(script->lists.load(), 1);
    QCOMPARE(session.status(), QStringLiteral("1 Bilder/Videos auf „Gerät“ · 1 noch nicht importiert"));

    // Added afterwards and reported by the device itself: listed again, counts updated.
    script->files.append({added, "efgh"});
    // Set after the file has been added, so that the listing it causes already finds it.
    script->changed = true;
    QTRY_COMPARE(session.files().size(), 2);
    QCOMPARE(script->lists.load(), 2);
    QCOMPARE(session.files().first(), added);
    QCOMPARE(session.status(), QStringLiteral("2 Bilder/Videos auf „Gerät“ · 2 noch nicht importiert"));

    // Removed: a report from the device browser side lists again as well.
    script->files.removeFirst();
    session.deviceChanged();
    QTRY_COMPARE(session.files().size(), 1);
    QCOMPARE(session.files().first(), added);
    QCOMPARE(session.status(), QStringLiteral("1 Bilder/Videos auf „Gerät“ · 1 noch nicht importiert"));
}

void CameraSessionTest::watchdogGrowsWithSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("milliseconds");

    constexpr qint64 base = CameraSession::defaultWatchdogMilliseconds;
    // In bytes per second, so a file of this size adds exactly one second to the base.
    constexpr qint64 rate = CameraSession::defaultSlowestRate;
    QTest::newRow("leere Datei") << qint64(0) << base;
    QTest::newRow("eine Sekunde Daten") << rate << base + 1'000;
    // 4,294,967,296 bytes at 524,288 bytes a second take 8192 seconds, that is 8,192,000 ms.
    QTest::newRow("4 GB Video") << qint64(4) * 1024 * 1024 * 1024 << base + 8'192'000;
    // The sum is capped at the largest int, so a nonsensical size neither overflows nor gives a
    // negative limit.
    QTest::newRow("unmögliche Größe") << std::numeric_limits<qint64>::max() << qint64(std::numeric_limits<int>::max());
}

void CameraSessionTest::watchdogGrowsWithSize()
{
    QFETCH(qint64, size);
    QFETCH(qint64, milliseconds);
    QCOMPARE(CameraSession::watchdogFor(size, CameraSession::defaultWatchdogMilliseconds, CameraSession::defaultSlowestRate),
             milliseconds);
}

// An import runs as the user's work that quitting asks about; stopped there, it brings
// in the file on its way and no further one, remembers it, and deletes nothing from the
// device, as not all files arrived.
void CameraSessionTest::importStoppedForQuittingKeepsWhatArrived()
{
    for (int day = 1; day <= 3; ++day)
        writeFile(m_device + QStringLiteral("/bild-%1.jpg").arg(day), picture(Qt::red), at(2024, 3, day));
    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, false, false, true);
    // Read right after download(): the import is registered before that call returns and appears
    // as a single work, however many files it brings.
    const QList<RunningWork::Work> running = RunningWork::shared().works();
    QCOMPARE(running.size(), 1);
    // Cancelled before the test waits for any event, while the first file is under way; that file
    // is finished and the other two are not begun.
    RunningWork::shared().cancel({running.first().id});
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(finished.first().value(0).toInt(), 1);
    QCOMPARE(session.imported().size(), 1);
    QCOMPARE(QDir(m_target).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // All three are still there although deleting was asked for, the one that arrived included.
    for (int day = 1; day <= 3; ++day)
        QVERIFY(QFile::exists(m_device + QStringLiteral("/bild-%1.jpg").arg(day)));
    // By the time finished arrives, the import has signed off; otherwise quitting would go on
    // asking about it.
    QVERIFY(RunningWork::shared().isEmpty());
}

void CameraSessionTest::closeDuringTransferWaits()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    script->files.append({CameraItem{QStringLiteral("/"), QStringLiteral("a.jpg"), 4, at(2024, 3, 15), {}}, "abcd"});
    auto session = std::make_unique<CameraSession>(Camera{QStringLiteral("S1"), {}, {}},
                                                   std::make_unique<ScriptedCameraDevice>(script));
    QVERIFY(waitReady(*session));
    QSignalSpy finished(session.get(), &CameraSession::finished);
    session->download(session->files(), m_target, false, false, false);
    // Called while the download is under way: the device stays open until the file has arrived,
    // which the count of 0 on the next line shows.
    session->close();
    QCOMPARE(script->closes.load(), 0);
    QVERIFY(finished.wait(TestSupport::kPatience));
    // The device is closed once the transfer is over, which can be a little after finished, hence
    // the polling.
    QTRY_COMPARE(script->closes.load(), 1);
    QVERIFY(QFile::exists(m_target + QStringLiteral("/a.jpg")));
}

void CameraSessionTest::keys_data()
{
    QTest::addColumn<CameraItem>("file");
    QTest::addColumn<QString>("key");
    // The separator may occur in the name and is not escaped. The key still ends in size and
    // seconds, here 12 and 1700000000.
    QTest::newRow("vollständig") << CameraItem{QStringLiteral("/"), QStringLiteral("a|b.jpg"), 12, QDateTime::fromSecsSinceEpoch(1700000000), {}}
                                 << QStringLiteral("a|b.jpg|12|1700000000");
    QTest::newRow("ohne Name und Datum") << CameraItem{QStringLiteral("/"), QString(), 5, std::nullopt, {}}
                                         << QStringLiteral("|5|0");
}

void CameraSessionTest::keys()
{
    QFETCH(CameraItem, file);
    QFETCH(QString, key);
    // These keys are kept in the settings from one run to the next. With another format, pictures
    // imported before would count as new.
    QCOMPARE(CameraSession::key(file), key);
}

void CameraSessionTest::previewCopyIsPrivateAndReused()
{
    auto script = std::make_shared<ScriptedCameraDevice::Script>();
    const CameraItem named{QStringLiteral("/"), QStringLiteral("../vorschau.jpg"), 4, at(2024, 3, 15), {}};
    const CameraItem unnamed{QStringLiteral("/"), QString(), 3, at(2024, 3, 15), {}};
    script->files.append({named, "abcd"});
    script->files.append({unnamed, "xyz"});
    CameraSession session(Camera{QStringLiteral("S1"), {}, {}}, std::make_unique<ScriptedCameraDevice>(script));
    QVERIFY(waitReady(session));

    // Turns the call with its callback into one that waits for the path; an empty string stands
    // for a failure or for no answer in time.
    auto copy = [&](const CameraItem& file) -> QString {
        std::optional<Expected<QString>> result;
        session.previewCopy(file, this, [&](Expected<QString> path) { result = std::move(path); });
        // QTRY_VERIFY leaves its function with a plain return, which does not compile in one that
        // returns a QString, so it gets a lambda of its own. After a timeout the line below still
        // runs and has to check result.
        [&] { QTRY_VERIFY(result.has_value()); }();
        return result && result->ok() ? **result : QString();
    };
    const QString first = copy(named);
    const QString folder = QFileInfo(first).absolutePath();
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("vorschau.jpg"));
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("Orvalis-Geraet"));
    // Neither the group nor others may read the folder, and others may not enter it, as it holds
    // copies of private pictures.
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    QCOMPARE(readFile(first), QByteArray("abcd"));
    QCOMPARE(QFileInfo(copy(unnamed)).fileName(), QStringLiteral("Bild.jpg"));

    // A copy of that name is shown again without a transfer.
    script->files[0].data = "ABCD";
    QCOMPARE(copy(named), first);
    QCOMPARE(readFile(first), QByteArray("abcd"));
    // One copy for each of the two files and no hidden work file beside them.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void CameraSessionTest::lockedTargetWaitsOnce_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::newRow("Wartezeit abgelaufen") << false;
    QTest::newRow("Gerät abgesteckt während des Wartens") << true;
}

// An import of eight pictures into a folder another process holds locked waits once:
// after that wait, or at once when the device goes away during it, the rest fails
// at once, and nothing is written.
void CameraSessionTest::lockedTargetWaitsOnce()
{
    QFETCH(bool, unplug);
    for (int i = 1; i <= 8; ++i)
        writeFile(m_device + QStringLiteral("/bild-%1.jpg").arg(i), picture(Qt::red), at(2024, 3, i));
    // How long a locked folder is waited for. With an hour in the unplugged row, nothing but the
    // device going away can end the wait within the test.
    const TestSupport::LockWaits waits(unplug ? std::chrono::hours(1) : std::chrono::milliseconds(100));
    if (unplug) {
        // The device browser sees the camera, so that it can see it go.
        CameraPorts::addDirectory(m_device, cameraName);
        QSignalSpy detected(&DeviceBrowser::shared(), &DeviceBrowser::detected);
        // The shared browser is used here, not one made for the test, since the session has to
        // learn from it that the device has gone.
        DeviceBrowser::shared().start();
        DeviceBrowser::shared().refresh();
        QVERIFY(detected.wait(TestSupport::kPatience));
        QTRY_VERIFY(DeviceBrowser::shared().camera(cameraName).has_value());
    }
    // Declared before the session, so the folder stays locked until the session is gone.
    const TestSupport::LockHolder holder(m_target);
    QVERIFY2(holder.holding(), qPrintable(holder.error()));

    CameraSession session(directoryCamera(m_device));
    QVERIFY(waitReady(session));
    QSignalSpy finished(&session, &CameraSession::finished);
    session.download(session.files(), m_target, false, false, true);
    if (unplug) {
        // The device goes away only once the import is really waiting for the lock; earlier,
        // another path would be tested.
        QTRY_COMPARE(waits.count(), 1);
        CameraPorts::clearDirectories();
        DeviceBrowser::shared().refresh();
    }
    // The signal may have come while the lines above were polling, and wait() would then wait in
    // vain for a second one.
    QVERIFY(finished.count() == 1 || finished.wait(TestSupport::kPatience));
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QCOMPARE(finished.first().at(1).toInt(), 8);
    // Eight files but one wait: the first one's outcome decides for the rest. Waiting for each
    // would take eight times the patience.
    QCOMPARE(waits.count(), 1);
    const QString lockedText = QStringLiteral(" · Der Ordner „target“ ist von einem anderen Programm gesperrt – "
                                              "abgebrochen, nichts wurde geschrieben.");
    // The text about the locked folder names it by its last part and belongs to a wait that ran
    // out. When the device went away, the end text stands alone.
    QCOMPARE(session.status(), QStringLiteral("0 importiert · 8 fehlgeschlagen") + (unplug ? QString() : lockedText));
    // The camera's worker is free again: a wait it was still in has ended (the
    // patience of the unplugged row would last an hour).
    bool previewed = false;
    QObject context;
    // What the callback receives does not matter, as the device may be gone; that it is called
    // shows the worker has reached this request.
    session.previewCopy(session.files().first(), &context, [&previewed](const Expected<QString>&) { previewed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(previewed, TestSupport::kPatience);
    // Looks for folders and hidden entries too, so that neither a work file nor a dated folder
    // goes unnoticed.
    QCOMPARE(QDir(m_target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Nothing arrived, so nothing was deleted, although the import was asked to do so.
    QCOMPARE(QDir(m_device).entryList(QDir::Files).size(), 8);
}

// The same program also serves as the child of the kill test and then runs importChild() instead
// of the tests. A QGuiApplication is enough, as pictures are handled here but no widgets.
ORVALIS_TEST_MAIN_WITH_CHILD(CameraSessionTest, QGuiApplication, importChild)
#include "tst_CameraSession.moc"
