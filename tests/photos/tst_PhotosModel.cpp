/*
 * Checks, with generated pictures and videos, how metadata is read from files, how a folder on
 * disk serves as a photo library, and how the model lists, selects, deletes and transfers its
 * items. Tests that need real files import them into a fresh FolderPhotoLibrary, while those that
 * need chosen answers, errors or resources fill a ScriptedPhotoLibrary. A PhotosModel is then put
 * on top of either one. Its loading, deleting and transferring report through signals, so a test
 * starts the work, waits in the event loop and then compares. One test needs a process that dies
 * halfway, for which importChild is handed to the main macro at the end.
 */
#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotoIndex.h"
#include "photos/PhotosModel.h"
#include "photos/LibraryFixture.h"
#include "support/ScriptedPhotoLibrary.h"

#include "core/KnownFolders.h"

#include "platform/FileTree.h"
#include "platform/ImageMetadata.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/Trash.h"
#include "platform/VideoMetadata.h"

#include "support/KilledChild.h"
#include "support/TestMain.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <functional>
#include <memory>

namespace {

using LibraryFixture::await;
using LibraryFixture::import;
using LibraryFixture::openedLibrary;

// What a camera would write into a picture.
struct Exif {
    // A field left empty is not written at all, so a row can describe a picture that lacks a tag,
    // such as a latitude without a longitude.
    QString captured{}; // "yyyy:MM:dd HH:mm:ss" or any other text
    QString latitude{}; // "48/1 8/1 1400/100" and its reference
    QString latitudeRef{};
    QString longitude{};
    QString longitudeRef{};
    QString make{};
};

// The picture must already exist under the path, since the tags are put into the file in place.
// Exiv2 reports an unreadable file by throwing, so a wrong path ends the test with an exception
// instead of passing quietly.
void writeExif(const QString& path, const Exif& exif)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
    // The tags already in the file are read first, because writing replaces its metadata with what
    // the image object holds. Without this step earlier tags would be lost.
    image->readMetadata();
    Exiv2::ExifData& data = image->exifData();
    if (!exif.captured.isEmpty())
        data["Exif.Photo.DateTimeOriginal"] = exif.captured.toStdString();
    if (!exif.latitude.isEmpty()) {
        // The text holds three fractions for degrees, minutes and seconds: "48/1 8/1 1400/100" is
        // 48 degrees, 8 minutes and 14 seconds. ExifData::add clones the value, so the pointer
        // here keeps its own copy and frees it. It also appends without looking for an equal key,
        // which is fine for the freshly made pictures here.
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedRational);
        value->read(exif.latitude.toStdString());
        data.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), value.get());
    }
    // The reference is written apart from the number, so that a test can give one without the
    // other. The number itself has no sign; south and west are told by the reference alone.
    if (!exif.latitudeRef.isEmpty())
        data["Exif.GPSInfo.GPSLatitudeRef"] = exif.latitudeRef.toStdString();
    if (!exif.longitude.isEmpty()) {
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedRational);
        value->read(exif.longitude.toStdString());
        data.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), value.get());
    }
    if (!exif.longitudeRef.isEmpty())
        data["Exif.GPSInfo.GPSLongitudeRef"] = exif.longitudeRef.toStdString();
    if (!exif.make.isEmpty())
        data["Exif.Image.Make"] = exif.make.toStdString();
    // Up to here the changes live in memory; this call puts them into the file.
    image->writeMetadata();
}

// A small JPEG taken at the given local time.
QString makeJpeg(const QString& path, const QDateTime& taken, QSize size = QSize(32, 24))
{
    // Makes missing parents too and succeeds when the folder is already there, so callers can name
    // any subfolder of the sources without preparing it.
    QDir().mkpath(Paths::parent(path));
    QImage image(size, QImage::Format_RGB32);
    // Seconds run to 59, so red reaches 236 at most and stays a valid colour value. Times from
    // local() have no seconds, so those pictures share one colour; what tells two of them of the
    // same size apart byte for byte is the date written below.
    image.fill(qRgb(taken.time().second() * 4, 80, 120));
    // The format is named, so the ending of the path plays no part. That is how files called .HEIC
    // can be made here although their content is JPEG.
    image.save(path, "JPEG");
    // The text has whole seconds and no time zone. A time with milliseconds would not come back
    // equal from the library.
    writeExif(path, Exif{taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))});
    return path;
}

// Writes no EXIF data, so such a picture has neither a capture time nor a camera make. Some tests
// call it just to have the parent folder made and then write another picture over the file.
QString makePng(const QString& path, QSize size)
{
    QDir().mkpath(Paths::parent(path));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(path, "PNG");
    return path;
}

// A one-second video with a creation time and a place, as a phone writes them.
QString makeVideo(const QString& path, const QString& created, const QString& location)
{
    QDir().mkpath(Paths::parent(path));
    // The input is a generated blue picture of 32 by 24 for one second at 5 frames per second, so
    // no sample file is needed. Both sides are even, as yuv420p with x264 requires. The values of
    // creation_time and location go into the container as text, where VideoMetadata looks for
    // them.
    const auto made = TestSupport::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=blue:s=32x24:d=1:r=5"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-metadata"),
         QStringLiteral("creation_time=") + created, QStringLiteral("-metadata"), QStringLiteral("location=") + location,
         QStringLiteral("-y"), path});
    // An empty path means that the tool failed or could not be run; callers test for it before
    // they use the file.
    return made ? path : QString();
}

// Gives a full hour in the machine's time zone. With no minutes, seconds or milliseconds, the
// value survives the way through the EXIF text unchanged and can be compared for equality.
QDateTime local(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// Keeps the order of the assets, so a comparison of the result checks the sorting as well as the
// content.
QStringList idsOf(const QList<PhotoAsset>& assets)
{
    QStringList ids;
    for (const PhotoAsset& asset : assets)
        ids << asset.localIdentifier;
    return ids;
}

// Loads the model's assets and waits until they are applied.
bool loaded(PhotosModel& model)
{
    // QSignalSpy::wait() counts signals that arrive after it was called. This therefore relies on
    // assetsLoaded coming out of the event loop and not from within loadAssets(). The result is
    // false when the time runs out.
    QSignalSpy applied(&model, &PhotosModel::assetsLoaded);
    model.loadAssets();
    return applied.wait(TestSupport::kPatience);
}

// A fresh folder of exactly that name, for messages that name it.
QString namedFolder(const QString& name)
{
    // The folder from makeFolder() is just a wrapper. The inner one carries the plain name,
    // because result messages quote the last part of the path, as in „Ziel“.
    const QString folder = Paths::appending(TestSupport::makeFolder(name), name);
    QDir().mkpath(folder);
    return folder;
}

// Hidden files are listed too, so an index or a leftover working copy shows up here; tests that
// look at pictures alone filter the list. Subfolders are neither listed nor entered. Sorted by
// name, "IMG_0001 (2).JPG" comes before "IMG_0001.JPG", since a space sorts before a full stop.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The child of the kill test: imports the file at the second argument into the library
// in the folder at the first, and waits to be killed once the copy is written but not
// yet named.
int importChild(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = KilledChild::arguments();
    // The observer has to be in place before the import starts, or the copy would be finished
    // without the child reporting that it reached the point where it is to be killed.
    NewFile::setObserver([](const QString&, const QString&) { KilledChild::reached(); });
    FolderPhotoLibrary library(arguments.value(0));
    // Exit code 2 is used when the import comes to an end, whether it succeeded or failed. In the
    // test the child is killed before that, so the code marks a run in which the kill did not
    // happen in time.
    library.createAssets({arguments.value(1)}, &app, [](const Expected<QStringList>&) { QCoreApplication::exit(2); });
    return app.exec();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// function once per row. The tests share one source folder, where each of them uses its own
// subfolders or file names, so that equal names such as IMG_0001.JPG don't overwrite each other.
// Libraries and target folders are made anew in each test, apart from the user's library in
// accessByFolder.
class PhotosModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test. Both settings are needed by tests further
    // down: deletions go to the Trash, and source() builds on the folder made here.
    void initTestCase()
    {
        // Items go to the home Trash only; the machine's volumes stay out of reach.
        Trash::setVolumeFilter([](const QString&) { return false; });
        m_sources = TestSupport::makeFolder(QStringLiteral("Quellen"));
    }

    // Readers of metadata.
    void pictureMetadata_data();
    void pictureMetadata();
    void screenshot_data();
    void screenshot();
    void videoMetadata();
    void iso6709_data();
    void iso6709();
    void safeFileName_data();
    void safeFileName();

    // The folder library.
    void accessByFolder();
    void fetchOrderFiltersAndSpan();
    void importUnderTakenNames();
    void fileFoundByHandAndFileGone();
    void reopeningKeepsIdsAndAlbums();
    void damagedIndexIsSetAside();
    void albumsInOrder();
    void pictureDeliveries();
    void videoPictureIsAFrame();
    void lookAgainTakesInFilesPutThereByHand();
    void writeNeverReplacesAndLeavesNothing();
    void killedImportLeavesNoPartialFile();

    // The model.
    void accessRequest();
    void selectionRanges_data();
    void selectionRanges();
    void selectionTrimmedByAlbum();
    void deletionAccepted_data();
    void deletionAccepted();
    void deletionDeclined();
    void unique_data();
    void unique();
    void transferOfTwoSameNames();
    void transferIntoALockedFolderWaitsOnce();
    void transferStoppedForQuittingEndsAfterTheCurrentPicture();
    void transferByDate();
    void transferWithRemoval();
    void transferWithoutAnythingWritten();
    void transferErrors();
    void transferEditedAndUnknown();

private:
    // Builds a path only and creates nothing. Tests use it as well for files that are meant to be
    // missing, such as fehlt.jpg.
    QString source(const QString& relative) const { return Paths::appending(m_sources, relative); }

    QString m_sources;
};

void PhotosModelTest::pictureMetadata_data()
{
    QTest::addColumn<Exif>("exif");
    QTest::addColumn<QDateTime>("captured");
    QTest::addColumn<bool>("hasPlace");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    // South and west turn the sign around. 33 degrees 52 minutes becomes -33.8667, and 151 degrees
    // 12 minutes 36 seconds becomes -151.21.
    QTest::newRow("Süden und Westen") << Exif{QStringLiteral("2023:07:14 09:30:15"), QStringLiteral("33/1 52/1 0/1"),
                                              QStringLiteral("S"), QStringLiteral("151/1 12/1 36/1"),
                                              QStringLiteral("W")}
                                      << QDateTime(QDate(2023, 7, 14), QTime(9, 30, 15)) << true << -(33 + 52 / 60.0)
                                      << -(151 + 12 / 60.0 + 36 / 3600.0);
    // Only the capital letters S and W count as references that negate. With "s" and "w" the place
    // is still found, but both numbers stay positive: 48 and 11 + 30/60 = 11.5. The empty date is
    // not written, so no capture time is expected either.
    QTest::newRow("Referenz klein geschrieben") << Exif{QString(), QStringLiteral("48/1 0/1 0/1"), QStringLiteral("s"),
                                                        QStringLiteral("11/1 30/1 0/1"), QStringLiteral("w")}
                                                << QDateTime() << true << 48.0 << 11.5;
    // Half a place is no place: with the longitude missing, the reader gives no position, not one
    // with a zero in it.
    QTest::newRow("nur Breite") << Exif{QString(), QStringLiteral("48/1 0/1 0/1"), QStringLiteral("N")} << QDateTime()
                                << false << 0.0 << 0.0;
    // A date in another form is treated like a missing one, and the picture itself stays readable.
    QTest::newRow("anderes Datumsformat") << Exif{QStringLiteral("14.07.2023 09:30")} << QDateTime() << false << 0.0
                                          << 0.0;
}

void PhotosModelTest::pictureMetadata()
{
    QFETCH(Exif, exif);
    QFETCH(QDateTime, captured);
    QFETCH(bool, hasPlace);
    const QString path = makePng(source(QStringLiteral("meta/%1.jpg").arg(QTest::currentDataTag())), QSize(8, 6));
    // makePng() above has made the folder; this puts a JPEG over that file. The pixels are left
    // unset, as only the size and the tags are compared.
    QImage(8, 6, QImage::Format_RGB32).save(path, "JPEG");
    writeExif(path, exif);

    const auto facts = ImageMetadata::read(path);
    QVERIFY(facts);
    // A null QDateTime in the table stands for "no capture time", so rows with and without a date
    // share one comparison.
    QCOMPARE(facts->captured.value_or(QDateTime()), captured);
    QCOMPARE(facts->position.has_value(), hasPlace);
    // The coordinates in the table mean something only when a place is expected, and reading
    // facts->position without one would be undefined.
    if (hasPlace) {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // The reader adds up fractions of 60 and 3600, which floating point can't hold exactly, so
        // the values are compared with a tolerance.
        QVERIFY(qAbs(facts->position->latitude - latitude) < 1e-9);
        QVERIFY(qAbs(facts->position->longitude - longitude) < 1e-9);
    }
    QCOMPARE(facts->pixelSize, QSize(8, 6));
    // A missing file yields no facts at all, which callers can tell from a picture without tags.
    QVERIFY(!ImageMetadata::read(source(QStringLiteral("fehlt.jpg"))));
}

// The rows vary one condition at a time. A screenshot is a PNG, has the size of a known screen
// either way up, and names no camera. 1170 by 2532 passes upright, while 1921 by 1080 fails for
// one pixel in the width.
void PhotosModelTest::screenshot_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("make");
    QTest::addColumn<bool>("screenshot");

    QTest::newRow("PNG in Bildschirmgröße") << "PNG" << QSize(1920, 1080) << QString() << true;
    QTest::newRow("PNG hochkant") << "PNG" << QSize(1170, 2532) << QString() << true;
    QTest::newRow("PNG ein Pixel breiter") << "PNG" << QSize(1921, 1080) << QString() << false;
    QTest::newRow("JPEG in Bildschirmgröße") << "JPEG" << QSize(1280, 720) << QString() << false;
    QTest::newRow("PNG mit Kamera") << "PNG" << QSize(1280, 720) << QStringLiteral("Kamerawerk") << false;
}

void PhotosModelTest::screenshot()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QString, make);
    // The ending .bild names no picture format, so the reader has to recognise PNG and JPEG from
    // the content of the file.
    const QString path = source(QStringLiteral("bildschirm/%1.bild").arg(QTest::currentDataTag()));
    // The tiny PNG is there to have the folder made; the real picture is saved over it a few steps
    // below.
    makePng(path, QSize(1, 1));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QVERIFY(image.save(path, format.toLatin1()));
    // Without this check a row with no make would still have its file rewritten by Exiv2, if
    // without a new tag.
    if (!make.isEmpty())
        writeExif(path, Exif{QString(), QString(), QString(), QString(), QString(), make});
    const auto facts = ImageMetadata::read(path);
    QVERIFY(facts);
    QTEST(ImageMetadata::looksLikeScreenshot(*facts), "screenshot");
}

void PhotosModelTest::videoMetadata()
{
    const QString path = makeVideo(source(QStringLiteral("video/clip.mp4")), QStringLiteral("2023-07-14T09:30:00Z"),
                                   QStringLiteral("+52.5200+013.4050/"));
    QVERIFY(!path.isEmpty());
    const auto facts = VideoMetadata::read(path);
    QVERIFY(facts);
    // The time ends in Z and is compared as an instant in UTC, so the result does not depend on
    // the time zone of the machine.
    QCOMPARE(facts->created, QDateTime(QDate(2023, 7, 14), QTime(9, 30), Qt::UTC));
    QCOMPARE(facts->location, QStringLiteral("+52.5200+013.4050/"));
    // The duration comes from the encoded file and need not be exactly one second; 0.7 to 1.3 is
    // accepted.
    QVERIFY(qAbs(facts->duration - 1.0) < 0.3);
    QCOMPARE(facts->pixelSize, QSize(32, 24));
    // A file that merely has the ending of a video gives no result instead of empty facts.
    QVERIFY(!VideoMetadata::read(TestSupport::writeFile(source(QStringLiteral("video/kaputt.mp4")), "kein Film")));
}

// A place needs two signed numbers. The altitude in "+48.1372+011.5756+519.000/" is skipped, and
// leading zeros are allowed. Without signs there is nothing to split at, so "48.1372,11.5756" is
// refused, and so is "+1.2.3+4", whose first part is not a number.
void PhotosModelTest::iso6709_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::newRow("mit Höhe") << "+48.1372+011.5756+519.000/" << true << 48.1372 << 11.5756;
    QTest::newRow("Süden und Westen") << "-33.8688-151.2093/" << true << -33.8688 << -151.2093;
    QTest::newRow("ohne Vorzeichen") << "48.1372,11.5756" << false << 0.0 << 0.0;
    QTest::newRow("nur Breite") << "+48.1372" << false << 0.0 << 0.0;
    QTest::newRow("keine Zahl") << "+1.2.3+4" << false << 0.0 << 0.0;
    QTest::newRow("leer") << "" << false << 0.0 << 0.0;
}

void PhotosModelTest::iso6709()
{
    QFETCH(QString, text);
    const auto place = VideoMetadata::parseISO6709(text);
    QTEST(place.has_value(), "found");
    // Rows without a place stop at the check above, since there are no coordinates to compare.
    if (place) {
        QTEST(place->latitude, "latitude");
        QTEST(place->longitude, "longitude");
    }
}

// Each slash or control character becomes one underscore, so "../../etc/passwd" turns into the
// single name ".._.._etc_passwd" and can't lead out of the target folder. A name with nothing
// usable left, such as "", "." or "/", is replaced by "Foto" or "Video" and the ending passed in.
// That ending is jpg in all rows, hence "Video.jpg".
void PhotosModelTest::safeFileName_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("gewöhnlich") << "IMG_0001.HEIC" << 1 << "IMG_0001.HEIC";
    QTest::newRow("leer") << "" << 1 << "Foto.jpg";
    QTest::newRow("Punkt") << "." << 1 << "Foto.jpg";
    QTest::newRow("zwei Punkte") << ".." << 2 << "Video.jpg";
    QTest::newRow("nur Schrägstrich") << "/" << 2 << "Video.jpg";
    QTest::newRow("nur Steuerzeichen") << "\x01\n" << 1 << "Foto.jpg";
    QTest::newRow("Schrägstrich im Namen") << "../../etc/passwd" << 1 << ".._.._etc_passwd";
    QTest::newRow("Zeilenumbruch im Namen") << "Urlaub\nBild.jpg" << 1 << "Urlaub_Bild.jpg";
}

void PhotosModelTest::safeFileName()
{
    QFETCH(QString, original);
    QFETCH(int, type);
    // The table holds plain numbers: 1 is a picture and 2 a video, the same values that the
    // model's media filter uses.
    QTEST(PhotoAsset::safeFileName(original, PhotoAsset::MediaType(type), QStringLiteral("jpg")), "name");
}

void PhotosModelTest::accessByFolder()
{
    // The user's library lives in the Pictures folder and is not made before the
    // first import.
    QCOMPARE(FolderPhotoLibrary::userFolder(), Paths::appending(KnownFolders::pictures(), QStringLiteral("Fotos-Mediathek")));
    // The cast is valid because the shared library is a FolderPhotoLibrary. It is needed to reach
    // folder(), which the base class is not used for here.
    FolderPhotoLibrary& user = static_cast<FolderPhotoLibrary&>(PhotoLibrary::shared());
    QCOMPARE(user.folder(), FolderPhotoLibrary::userFolder());
    // This holds as long as no test declared earlier imports into the shared library, so the place
    // of this test in the class matters.
    QVERIFY(!TestSupport::exists(user.folder()));
    // A folder that does not exist yet counts as accessible; only something else in its place is a
    // denial, as the end of this test shows. Asking and listing must leave the disk untouched,
    // which the second check of the folder confirms.
    QCOMPARE(user.authorizationStatus(), PhotoLibrary::AuthorizationStatus::authorized);
    QVERIFY(user.fetchAssets({}).isEmpty());
    QVERIFY(!TestSupport::exists(user.folder()));

    const Expected<QStringList> ids = import(user, {makeJpeg(source(QStringLiteral("erstes.jpg")), local(2024, 3, 1))});
    QVERIFY2(ids, qPrintable(ids.errorText()));
    // The library may keep further files, such as its index, in the same folder, so the list is
    // narrowed to the pictures.
    QCOMPARE(namesIn(user.folder()).filter(QStringLiteral(".jpg")), QStringList{QStringLiteral("erstes.jpg")});
    QCOMPARE(idsOf(user.fetchAssets({})), *ids);

    // A file where the folder should be: no access.
    const QString blocked = TestSupport::writeFile(source(QStringLiteral("blockiert/Fotos-Mediathek")), "x");
    FolderPhotoLibrary library(blocked);
    QCOMPARE(library.authorizationStatus(), PhotoLibrary::AuthorizationStatus::denied);
    PhotosModel model(library);
    QVERIFY(!model.isAuthorized());
    // The model passes the status on as a number, where 2 stands for denied.
    QCOMPARE(model.status(), 2);
}

void PhotosModelTest::fetchOrderFiltersAndSpan()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Reihenfolge")));
    const QString video = makeVideo(source(QStringLiteral("reihe/film.mp4")), QStringLiteral("2023-07-14T09:30:00Z"),
                                    QStringLiteral("+52.5200+013.4050/"));
    QVERIFY(!video.isEmpty());
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("reihe/a.jpg")), local(2021, 5, 1)),
        makeJpeg(source(QStringLiteral("reihe/b.jpg")), local(2023, 1, 2)),
        makeJpeg(source(QStringLiteral("reihe/c.jpg")), local(2022, 8, 3)),
        video,
    });
    QVERIFY2(ids, qPrintable(ids.errorText()));
    // The ids come back in the order in which the files were given, not by date. The expectations
    // below depend on that.
    const QString a = ids->at(0), b = ids->at(1), c = ids->at(2), v = ids->at(3);

    // By date the video of July 2023 comes first, then January 2023, August 2022 and May 2021. The
    // video's date is taken from its own metadata and is sorted together with the EXIF dates of
    // the pictures.
    QCOMPARE(idsOf(library.fetchAssets({})), (QStringList{v, b, c, a}));
    PhotoLibrary::FetchOptions oldestFirst;
    oldestFirst.newestFirst = false;
    QCOMPARE(idsOf(library.fetchAssets(oldestFirst)), (QStringList{a, c, b, v}));

    PhotoLibrary::FetchOptions photos;
    photos.mediaType = PhotoAsset::MediaType::image;
    QCOMPARE(idsOf(library.fetchAssets(photos)), (QStringList{b, c, a}));
    PhotoLibrary::FetchOptions videos;
    videos.mediaType = PhotoAsset::MediaType::video;
    const QList<PhotoAsset> films = library.fetchAssets(videos);
    QCOMPARE(idsOf(films), QStringList{v});
    QCOMPARE(films.first().creationDate, QDateTime(QDate(2023, 7, 14), QTime(9, 30), Qt::UTC));
    QVERIFY(films.first().location);
    QCOMPARE(films.first().location->latitude, 52.52);
    QCOMPARE(films.first().pixelSize, QSize(32, 24));
    QVERIFY(films.first().duration > 0.5);
    // An imported file keeps its name when that is free in the library folder. For a picture there
    // is no video file, so the next check expects an empty result.
    QCOMPARE(library.videoFile(v), Paths::appending(library.folder(), QStringLiteral("film.mp4")));
    QVERIFY(!library.videoFile(a));

    // The end of the span is not part of it: b was taken exactly at createdUntil, on 2 January
    // 2023 at noon, and is left out. a lies before the start, so c alone remains.
    PhotoLibrary::FetchOptions span;
    span.createdFrom = local(2022, 1, 1);
    span.createdUntil = local(2023, 1, 2);
    QCOMPARE(idsOf(library.fetchAssets(span)), QStringList{c});
    PhotoLibrary::FetchOptions some;
    // Asking by id does not change the order, which stays newest first, and an unknown id is
    // passed over without an error.
    some.ids = QStringList{a, v, QStringLiteral("unbekannt")};
    QCOMPARE(idsOf(library.fetchAssets(some)), (QStringList{v, a}));

    // The model lists the same, newest first, and its filter numbers are the library's.
    PhotosModel model(library);
    QVERIFY(loaded(model));
    QCOMPARE(idsOf(model.assets()), (QStringList{v, b, c, a}));
    // 1 lists pictures, 2 videos and 7 both. The model is loaded again after each change of the
    // filter, and the comparison waits for that load.
    for (const auto& [filter, expected] :
         {std::pair{1, QStringList{b, c, a}}, std::pair{2, QStringList{v}}, std::pair{7, QStringList{v, b, c, a}}}) {
        model.setMediaFilter(filter);
        QVERIFY(loaded(model));
        QCOMPARE(idsOf(model.assets()), expected);
    }
}

void PhotosModelTest::importUnderTakenNames()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Namen")));
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("karte1/IMG_0001.JPG")), local(2024, 1, 1)),
        makeJpeg(source(QStringLiteral("karte2/IMG_0001.JPG")), local(2024, 1, 2)),
    });
    QVERIFY2(ids, qPrintable(ids.errorText()));
    // The second file gets its number in front of the ending, "IMG_0001 (2).JPG". That is only the
    // name on disk; the name from the camera is kept beside it and is what a transfer starts from
    // later.
    QCOMPARE(namesIn(library.folder()).filter(QStringLiteral("IMG")),
             (QStringList{QStringLiteral("IMG_0001 (2).JPG"), QStringLiteral("IMG_0001.JPG")}));
    // Both keep the camera's name.
    for (const QString& id : *ids)
        QCOMPARE(library.resources(id),
                 (QList<AssetResource>{AssetResource{AssetResource::Type::photo, QStringLiteral("IMG_0001.JPG")}}));

    // All or nothing: a missing file fails the import and leaves no copy behind.
    const QStringList before = namesIn(library.folder());
    // The first file of this import is good and the second is missing. The order matters: the copy
    // of neu.jpg may already exist when the failure is found, and it has to be taken back.
    const Expected<QStringList> failed =
        import(library, {makeJpeg(source(QStringLiteral("karte3/neu.jpg")), local(2024, 2, 1)),
                         source(QStringLiteral("karte3/fehlt.jpg"))});
    QVERIFY(!failed);
    // The error begins with the name of the file that caused it, so the user can tell which one of
    // several it was.
    QVERIFY(failed.errorText().startsWith(QStringLiteral("fehlt.jpg: ")));
    QCOMPARE(namesIn(library.folder()), before);
    QCOMPARE(library.fetchAssets({}).size(), 2);
}

void PhotosModelTest::fileFoundByHandAndFileGone()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("VonHand"));
    QString kept;
    {
        // The library lives in this block only. It has to be closed before the folder is changed,
        // so that the next one starts from an index that no longer matches the disk.
        auto library = openedLibrary(folder);
        const Expected<QStringList> ids = import(*library, {
            makeJpeg(source(QStringLiteral("hand/bleibt.jpg")), local(2020, 1, 1)),
            makeJpeg(source(QStringLiteral("hand/geht.jpg")), local(2020, 1, 2)),
        });
        QVERIFY(ids);
        kept = ids->first();
    }
    // The picture lies in a subfolder, so it is found only if the walk goes down into folders. The
    // text file next to it must not become an asset.
    makeJpeg(Paths::appending(folder, QStringLiteral("Urlaub/von-hand.jpg")), local(2019, 6, 1));
    TestSupport::writeFile(Paths::appending(folder, QStringLiteral("liesmich.txt")), "kein Bild");
    QVERIFY(QFile::remove(Paths::appending(folder, QStringLiteral("geht.jpg"))));

    auto library = std::make_unique<FolderPhotoLibrary>(folder);
    PhotosModel model(*library);
    // The spy is made before the model loads. The walk may end during that load, in which case
    // isSyncing() is false and waiting for another signal below would run into the time limit.
    QSignalSpy synced(library.get(), &FolderPhotoLibrary::synced);
    // The list shown at first is the index as it was, or as the library's walk of its
    // folder has changed it so far; the model takes in what the walk found.
    QVERIFY(loaded(model));
    if (library->isSyncing())
        QVERIFY(synced.wait(TestSupport::kPatience));
    // The model hears of the walk's findings through the library and reads its list again later,
    // hence the repeated check. Afterwards the picture of 2020 comes first and the one found by
    // hand, from 2019, last.
    QTRY_COMPARE(model.assets().last().creationDate, local(2019, 6, 1));
    QCOMPARE(model.assets().size(), 2);
    // The picture that stayed keeps the id of its import, so the walk recognises known files and
    // does not add them anew.
    QCOMPARE(model.assets().first().localIdentifier, kept);
    QCOMPARE(model.assets().last().creationDate, local(2019, 6, 1));
    QCOMPARE(library->resources(model.assets().last().localIdentifier).first().originalFilename,
             QStringLiteral("von-hand.jpg"));
}

void PhotosModelTest::reopeningKeepsIdsAndAlbums()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("Wiederoeffnen"));
    QStringList ids;
    QString album;
    {
        auto library = openedLibrary(folder);
        const Expected<QStringList> made = import(*library, {
            makeJpeg(source(QStringLiteral("wieder/1.jpg")), local(2022, 1, 1)),
            makeJpeg(source(QStringLiteral("wieder/2.jpg")), local(2022, 1, 2)),
        });
        QVERIFY(made);
        ids = *made;
        // The operation reports through a callback; await runs it and hands back the result, so
        // the album is stored before the block closes the library.
        const Expected<QString> created = await<QString>([&](QObject* context, auto done) {
            library->createAlbum(QStringLiteral("Ferien"), {ids.at(1)}, context, done);
        });
        QVERIFY(created);
        album = *created;
    }
    auto library = openedLibrary(folder);
    QCOMPARE(idsOf(library->fetchAssets({})), (QStringList{ids.at(1), ids.at(0)}));
    // The whole album is compared, with its id, so an album made anew under the same title would
    // not pass.
    QCOMPARE(library->fetchAlbums(false, PhotoAlbum::Subtype::any),
             (QList<PhotoAlbum>{PhotoAlbum{album, QStringLiteral("Ferien"), false, PhotoAlbum::Subtype::any}}));
    PhotoLibrary::FetchOptions inAlbum;
    inAlbum.album = album;
    QCOMPARE(idsOf(library->fetchAssets(inAlbum)), QStringList{ids.at(1)});
}

void PhotosModelTest::damagedIndexIsSetAside()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("Beschaedigt"));
    makeJpeg(Paths::appending(folder, QStringLiteral("bild.jpg")), local(2021, 2, 3));
    // 4096 bytes of x are no SQLite database, so opening the index must fail.
    const QByteArray garbage(4096, 'x');
    TestSupport::writeFile(Paths::appending(folder, PhotoIndex::fileName()), garbage);

    auto library = openedLibrary(folder);
    // The picture is listed although no index could be read: the library starts a new one and
    // fills it from the folder. The damaged file is kept under another name, byte for byte, and
    // its leading dot is why hidden files are asked for.
    QCOMPARE(library->fetchAssets({}).size(), 1);
    const QStringList aside = QDir(folder).entryList({QStringLiteral(".fotos-index-beschaedigt-*.sqlite")},
                                                     QDir::Files | QDir::Hidden);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(TestSupport::readFile(Paths::appending(folder, aside.first())), garbage);
}

void PhotosModelTest::albumsInOrder()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Alben")));
    const QString video = makeVideo(source(QStringLiteral("alben/film.mp4")), QStringLiteral("2022-01-01T10:00:00Z"),
                                    QStringLiteral("+1+1/"));
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("alben/foto.jpg")), local(2021, 1, 1)),
        makePng(source(QStringLiteral("alben/bildschirm.png")), QSize(1280, 720)),
        video,
    });
    QVERIFY(ids);
    // Each album is finished before the next one is started, which fixes the order of creation.
    // That order is expected below, as „Zuletzt“ stands before „Anfang“; an alphabetical list
    // would turn them around.
    for (const QString& title : {QStringLiteral("Zuletzt"), QString(), QStringLiteral("Anfang")})
        QVERIFY(await<QString>([&](QObject* context, auto done) {
            library.createAlbum(title, {ids->at(0)}, context, done);
        }));

    PhotosModel model(library);
    QSignalSpy albumsRead(&model, &PhotosModel::albumsChanged);
    model.loadAlbums();
    QVERIFY(albumsRead.wait(TestSupport::kPatience));
    QStringList titles;
    for (const AlbumRef& album : model.albums())
        titles << album.title;
    // The entry for all photos comes first, then the three that the library fills by itself, then
    // the user's own albums. The album without a title is shown as „Album“.
    QCOMPARE(titles, (QStringList{QStringLiteral("Alle Fotos"), QStringLiteral("Zuletzt hinzugefügt"),
                                  QStringLiteral("Bildschirmfotos"), QStringLiteral("Videos"), QStringLiteral("Zuletzt"),
                                  QStringLiteral("Album"), QStringLiteral("Anfang")}));
    QCOMPARE(model.albums().first(), AlbumRef::all());
    QVERIFY(!model.albums().first().collection);

    // Choosing an album does not wait for its content, so the list is loaded before it is read.
    // Index 1 holds all three items, 2 the PNG of 1280 by 720, 3 the video, and 5 the album
    // without a title.
    const auto listed = [&](int index) {
        model.setAlbum(model.albums().at(index));
        loaded(model);
        return idsOf(model.assets());
    };
    QCOMPARE(listed(1).size(), 3);
    QCOMPARE(listed(2), QStringList{ids->at(1)});
    QCOMPARE(listed(3), QStringList{ids->at(2)});
    QCOMPARE(listed(5), QStringList{ids->at(0)});
}

void PhotosModelTest::videoPictureIsAFrame()
{
    const QString video = makeVideo(source(QStringLiteral("film/clip.mp4")), QStringLiteral("2024-05-01T10:00:00Z"),
                                    QStringLiteral("+48.1+011.5/"));
    if (video.isEmpty())
        QSKIP("ffmpeg fehlt");
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Filme")));
    const Expected<QStringList> ids = import(library, {video});
    QVERIFY(ids);
    QObject context;
    QList<std::pair<QImage, bool>> deliveries;
    // The asked size of 200 is larger than the video, and the frame still arrives as 32 by 24: it
    // is not enlarged. Though the mode allows a quick picture first, a video gives one delivery,
    // marked as final.
    library.requestImage(ids->first(), 200, PhotoLibrary::DeliveryMode::quickThenFinal, &context,
                         [&](const QImage& image, bool final) { deliveries.append({image, final}); });
    // One delivery, the frame the viewer and the sorter show: blue, 32 × 24.
    QTRY_COMPARE(deliveries.size(), 1);
    QVERIFY(deliveries.first().second);
    const QImage frame = deliveries.first().first;
    QCOMPARE(frame.size(), QSize(32, 24));
    // The pixel lies in the middle. Encoding changes colours a little, so blue is checked by
    // limits and not by an exact value.
    const QColor middle = frame.pixelColor(16, 12);
    QVERIFY2(middle.blue() > 200 && middle.red() < 60, qPrintable(middle.name()));
}

void PhotosModelTest::lookAgainTakesInFilesPutThereByHand()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("Nachgelegt"));
    auto library = openedLibrary(folder);
    QVERIFY(import(*library, {makeJpeg(source(QStringLiteral("nach/1.jpg")), local(2021, 1, 1))}));
    {
        // This model is gone again before the file is added, like a screen that was left; the next
        // one must do without anything the first had noted.
        PhotosModel model(*library);
        QVERIFY(loaded(model));
        QCOMPARE(model.assets().size(), 1);
    }
    // Put into the folder while the library is open, then a screen comes again.
    makeJpeg(Paths::appending(folder, QStringLiteral("von-hand.jpg")), local(2021, 2, 1));
    PhotosModel model(*library);
    QVERIFY(loaded(model));
    // Loading alone reads the index and does not walk the folder, so the new file is not listed
    // until someone asks for another look.
    QCOMPARE(model.assets().size(), 1);
    bool done = false;
    QObject context;
    // The library and the model are both asked to look. The callback tells when the library's walk
    // is over, and the model follows a little later, so its size is checked repeatedly.
    library->lookAgain(&context, [&done] { done = true; });
    model.lookAgain();
    QTRY_VERIFY(done);
    QTRY_COMPARE(model.assets().size(), 2);
    QCOMPARE(model.assets().first().creationDate, local(2021, 2, 1));

    // Nothing new: the walk ends without a change.
    QSignalSpy changed(library.get(), &PhotoLibrary::libraryChanged);
    // The flag is still true from the walk before and has to be reset, or the wait below would end
    // at once and the signal count would be read too early.
    done = false;
    library->lookAgain(&context, [&done] { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(changed.size(), 0);
}

void PhotosModelTest::killedImportLeavesNoPartialFile()
{
    const QString folder = TestSupport::makeFolder(QStringLiteral("Abgebrochen"));
    const QString picture = makeJpeg(source(QStringLiteral("abgebrochen/IMG_24.JPG")), local(2024, 3, 15));
    QString reason;
    // The child runs importChild with these two arguments and is killed once it reports the
    // written copy. On failure the reason is filled in and shown with the test.
    QVERIFY2(KilledChild::killWhenReady(QStringLiteral("mediathek"), {folder, picture}, reason), qPrintable(reason));

    // Killed before the copy had its name: nothing under the photo's name.
    QStringList left = namesIn(folder);
    QVERIFY2(!left.contains(QStringLiteral("IMG_24.JPG")), qPrintable(left.join(u',')));
    // A working copy must be there. Without this check a child killed before it copied anything
    // would pass as well.
    QVERIFY(std::any_of(left.cbegin(), left.cend(), [](const QString& name) { return NewFile::isWorkFile(name.toUtf8()); }));

    // Opened again, the library lists nothing and the leftover is gone; the next
    // import takes the picture under its own name.
    auto library = openedLibrary(folder);
    // Opening the library clears the working copy away without taking it for a picture. Were it
    // left or listed, the later checks of the names and of the single asset would fail.
    QVERIFY(library->fetchAssets({}).isEmpty());
    const Expected<QStringList> ids = import(*library, {picture});
    QVERIFY(ids);
    QCOMPARE(library->fetchAssets({}).size(), 1);
    left = namesIn(folder);
    QVERIFY2(!std::any_of(left.cbegin(), left.cend(), [](const QString& name) { return NewFile::isWorkFile(name.toUtf8()); }),
             qPrintable(left.join(u',')));
    QVERIFY(left.contains(QStringLiteral("IMG_24.JPG")));
    // The interrupted import must not hold on to the name, so there is no second file with a
    // number.
    QVERIFY(!left.contains(QStringLiteral("IMG_24 (2).JPG")));
    QCOMPARE(TestSupport::readFile(Paths::appending(folder, QStringLiteral("IMG_24.JPG"))), TestSupport::readFile(picture));
}

void PhotosModelTest::pictureDeliveries()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Bilder")));
    const Expected<QStringList> ids =
        import(library, {makeJpeg(source(QStringLiteral("liefern/gross.jpg")), local(2021, 1, 1), QSize(400, 300))});
    QVERIFY(ids);
    QObject context;
    QList<std::pair<QSize, bool>> deliveries;
    // Notes the size and the final flag of each delivery in order, so one list shows how many came
    // and in which sequence.
    const auto record = [&](const QImage& image, bool final) { deliveries.append({image.size(), final}); };
    library.requestImage(ids->first(), 200, PhotoLibrary::DeliveryMode::quickThenFinal, &context, record);
    QTRY_COMPARE(deliveries.size(), 2);
    // The picture of 400 by 300 comes first as a quick one of 64 by 48 that is not final, then at
    // the asked size. 200 is the longer side, so the height becomes 150.
    QCOMPARE(deliveries.at(0), std::pair(QSize(64, 48), false));
    QCOMPARE(deliveries.at(1), std::pair(QSize(200, 150), true));

    deliveries.clear();
    library.requestImage(ids->first(), 100, PhotoLibrary::DeliveryMode::once, &context, record);
    // Two equal requests are made and the second is withdrawn before the event loop runs. One
    // delivery shows that cancelling stops that request and not its twin.
    const int cancelled = library.requestImage(ids->first(), 100, PhotoLibrary::DeliveryMode::once, &context, record);
    library.cancelImageRequest(cancelled);
    QTRY_COMPARE(deliveries.size(), 1);
    QCOMPARE(deliveries.first(), std::pair(QSize(100, 75), true));
    library.requestImage(QStringLiteral("unbekannt"), 100, PhotoLibrary::DeliveryMode::once, &context, record);
    QTRY_COMPARE(deliveries.size(), 2);
    // An unknown id is answered as well, with an empty picture marked as final, so whoever asked
    // is not left waiting.
    QCOMPARE(deliveries.last(), std::pair(QImage().size(), true));
}

void PhotosModelTest::writeNeverReplacesAndLeavesNothing()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Schreiben")));
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("schreiben/da.jpg")), local(2021, 1, 1)),
        makeJpeg(source(QStringLiteral("schreiben/weg.jpg")), local(2021, 1, 2)),
    });
    QVERIFY(ids);
    const QString target = TestSupport::makeFolder(QStringLiteral("Schreibziel"));
    // Writes the first resource of an asset into the target folder and waits for the outcome. The
    // asset must still have a resource, which also holds for the vanished original below, because
    // the library has not looked at its folder again.
    const auto write = [&](const QString& id, const QString& name) {
        return await<void>([&](QObject* context, auto done) {
            library.writeResource(id, library.resources(id).first(), Paths::appending(target, name), context, done);
        });
    };
    QVERIFY(write(ids->at(0), QStringLiteral("da.jpg")));
    QCOMPARE(TestSupport::readFile(Paths::appending(target, QStringLiteral("da.jpg"))),
             TestSupport::readFile(Paths::appending(library.folder(), QStringLiteral("da.jpg"))));

    // A taken name is never replaced, and the hidden copy goes again.
    TestSupport::writeFile(Paths::appending(target, QStringLiteral("belegt.jpg")), "alt");
    QVERIFY(!write(ids->at(0), QStringLiteral("belegt.jpg")));
    QCOMPARE(TestSupport::readFile(Paths::appending(target, QStringLiteral("belegt.jpg"))), QByteArray("alt"));

    // An original that vanished behind the library's back writes nothing at all.
    QVERIFY(QFile::remove(Paths::appending(library.folder(), QStringLiteral("weg.jpg"))));
    QVERIFY(!write(ids->at(1), QStringLiteral("weg.jpg")));
    // The list includes hidden files, so it shows that neither of the two failed attempts left a
    // working copy.
    QCOMPARE(namesIn(target), (QStringList{QStringLiteral("belegt.jpg"), QStringLiteral("da.jpg")}));
}

void PhotosModelTest::accessRequest()
{
    ScriptedPhotoLibrary library;
    library.status = PhotoLibrary::AuthorizationStatus::notDetermined;
    library.items = {ScriptedPhotoLibrary::photo(QStringLiteral("A"), local(2020, 1, 1), QStringLiteral("a.jpg"))};
    library.answer = PhotoLibrary::AuthorizationStatus::denied;
    PhotosModel model(library);
    // 0 means that the user has not been asked yet. The model asks when requestAccess() is called,
    // not when it is made.
    QCOMPARE(model.status(), 0);
    QVERIFY(!model.isAuthorized());
    QSignalSpy status(&model, &PhotosModel::statusChanged);
    model.requestAccess();
    QVERIFY(status.wait(TestSupport::kPatience));
    QCOMPARE(model.status(), 2);
    QVERIFY(model.albums().isEmpty());
    QVERIFY(model.assets().isEmpty());

    // The same model can ask again after a refusal. Limited access counts as authorized, and this
    // time the model reads albums and assets by itself, without a call to loadAssets().
    library.answer = PhotoLibrary::AuthorizationStatus::limited;
    model.requestAccess();
    QVERIFY(status.wait(TestSupport::kPatience));
    QVERIFY(model.isAuthorized());
    QTRY_COMPARE(model.albums(), QList<AlbumRef>{AlbumRef::all()});
    QTRY_COMPARE(idsOf(model.assets()), QStringList{QStringLiteral("A")});
}

void PhotosModelTest::selectionRanges_data()
{
    // Clicks on indices of six listed assets; "S" marks a Shift-click.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("Klick wählt aus") << QStringList{"2"} << QList<int>{2};
    QTest::newRow("zweiter Klick wählt ab") << QStringList{"2", "2"} << QList<int>{};
    // With no earlier click there is no start for a range, so the Shift-click acts on its own item
    // alone.
    QTest::newRow("Umschalt ohne Anker") << QStringList{"S3"} << QList<int>{3};
    QTest::newRow("Umschalt-Bereich") << QStringList{"2", "S5"} << QList<int>{2, 3, 4, 5};
    QTest::newRow("Anker wandert mit") << QStringList{"2", "S5", "S0"} << QList<int>{0, 1, 2, 3, 4, 5};
    // The click on 3 is the anchor, so the Shift-click on 1 covers 1 to 3. Item 1 was already
    // selected and stays so, because a range adds and does not turn around.
    QTest::newRow("Umschalt wählt nie ab") << QStringList{"1", "3", "S1"} << QList<int>{1, 2, 3};
    // The second click on 4 takes it out of the selection but leaves the anchor there. The
    // Shift-click then covers the range from 4 to 4 and selects it again.
    QTest::newRow("Umschalt auf den Anker") << QStringList{"4", "4", "S4"} << QList<int>{4};
    QTest::newRow("Umschalt auf den gewählten Anker") << QStringList{"4", "S4"} << QList<int>{4};
}

void PhotosModelTest::selectionRanges()
{
    QFETCH(QStringList, clicks);
    QFETCH(QList<int>, selected);
    ScriptedPhotoLibrary library;
    // The dates fall from 20 to 15 January, so with the newest first the position in the list
    // equals the id. Clicks and expected ids can therefore use the same numbers.
    for (int i = 0; i < 6; ++i)
        library.items.append(ScriptedPhotoLibrary::photo(QString::number(i), local(2020, 1, 20 - i),
                                                         QStringLiteral("%1.jpg").arg(i)));
    PhotosModel model(library);
    QVERIFY(loaded(model));
    for (const QString& click : clicks) {
        const bool shift = click.startsWith(u'S');
        // A leading S is cut off before the number is read: "S5" becomes index 5 with Shift. The
        // model is given the asset at that position, not the position.
        model.toggle(model.assets().at(click.mid(shift ? 1 : 0).toInt()), shift);
    }
    QSet<QString> expected;
    for (int index : selected)
        expected.insert(QString::number(index));
    QCOMPARE(model.selected(), expected);
}

void PhotosModelTest::selectionTrimmedByAlbum()
{
    ScriptedPhotoLibrary library;
    for (const QString& id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                              QStringLiteral("E")})
        library.items.append(ScriptedPhotoLibrary::photo(id, local(2020, 1, 1), id + QStringLiteral(".jpg")));
    const PhotoAlbum onlyC{QStringLiteral("nur-c"), QString(), false, PhotoAlbum::Subtype::any};
    library.userAlbums = {onlyC};
    library.members.insert(onlyC.localIdentifier, {QStringLiteral("C")});
    PhotosModel model(library);
    QVERIFY(loaded(model));
    // Picks A, C and E. The last click makes E the anchor, which matters once the album is
    // changed.
    for (int index : {0, 2, 4})
        model.toggle(model.assets().at(index), false);
    QCOMPARE(model.selected().size(), 3);
    model.setAlbum(AlbumRef::of(onlyC));
    QVERIFY(loaded(model));
    // After the load, items that the album does not list have left the selection, so nothing out
    // of sight can be deleted or transferred.
    QCOMPARE(model.selected(), QSet<QString>{QStringLiteral("C")});
    // The anchor is not listed any more: a Shift-click toggles alone.
    model.toggle(model.assets().first(), true);
    // C was selected and is the one clicked. Since E can't serve as a start any more, the click
    // turns C off instead of selecting a range.
    QVERIFY(model.selected().isEmpty());
}

// Question and message each have a form for one photo and one for several, so both counts are run.
void PhotosModelTest::deletionAccepted_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("message");
    QTest::newRow("ein Foto") << 1 << "1 Foto aus der Fotos-Mediathek in den Papierkorb legen?"
                              << "1 Foto gelöscht – aus dem Papierkorb wiederherstellbar.";
    QTest::newRow("zwei Fotos") << 2 << "2 Fotos aus der Fotos-Mediathek in den Papierkorb legen?"
                                << "2 Fotos gelöscht – aus dem Papierkorb wiederherstellbar.";
}

void PhotosModelTest::deletionAccepted()
{
    QFETCH(int, count);
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Loeschen")));
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("loeschen/1.jpg")), local(2021, 1, 1)),
        makeJpeg(source(QStringLiteral("loeschen/2.jpg")), local(2021, 1, 2)),
        makeJpeg(source(QStringLiteral("loeschen/3.jpg")), local(2021, 1, 3)),
    });
    QVERIFY(ids);
    const QString album = *await<QString>(
        [&](QObject* context, auto done) { library.createAlbum(QStringLiteral("Alle"), *ids, context, done); });
    // The Trash is shared by the rows and tests, so the number before is noted and the difference
    // compared.
    const int trashedBefore = int(Trash::list({}).size());

    PhotosModel model(library);
    QVERIFY(loaded(model));
    for (int i = 0; i < count; ++i)
        model.toggle(model.assets().at(i), false);
    const QStringList chosen = idsOf(model.assets()).mid(0, count);
    model.deleteSelected();
    // deleteSelected() only starts the request. The library's question appears in the model, and
    // the deletion goes on once answerDeletion() is called.
    QTRY_VERIFY(model.deletionQuestion());
    QTEST(*model.deletionQuestion(), "question");
    model.answerDeletion(true);
    QTRY_VERIFY(model.resultMessage());
    QTEST(*model.resultMessage(), "message");
    QVERIFY(!model.resultFailed());
    QVERIFY(model.selected().isEmpty());
    // The model's list is already shorter when the message appears, without another load by the
    // caller. The album must have lost the items too, so that it doesn't refer to assets that are
    // gone.
    QCOMPARE(model.assets().size(), 3 - count);
    QCOMPARE(int(Trash::list({}).size()), trashedBefore + count);
    QCOMPARE(library.fetchAssets({}).size(), 3 - count);
    PhotoLibrary::FetchOptions inAlbum;
    inAlbum.album = album;
    QCOMPARE(library.fetchAssets(inAlbum).size(), 3 - count);
    for (const QString& id : chosen)
        QVERIFY(library.resources(id).isEmpty());

    // Nothing selected: nothing happens, not even a message.
    model.setResultMessage(std::nullopt);
    model.deleteSelected();
    QVERIFY(!model.deletionQuestion());
    QVERIFY(!model.resultMessage());
}

void PhotosModelTest::deletionDeclined()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Ablehnen")));
    QVERIFY(import(library, {makeJpeg(source(QStringLiteral("ablehnen/1.jpg")), local(2021, 1, 1))}));
    PhotosModel model(library);
    QVERIFY(loaded(model));
    model.toggle(model.assets().first(), false);
    model.deleteSelected();
    QTRY_VERIFY(model.deletionQuestion());
    model.answerDeletion(false);
    // The answer takes effect at once, so no waiting is needed. The placeholder makes a missing
    // message readable when the comparison fails.
    QCOMPARE(model.resultMessage().value_or(QStringLiteral("<keine>")), QStringLiteral("Nicht gelöscht (abgebrochen oder nicht erlaubt)."));
    QVERIFY(model.resultFailed());
    // After a refusal the selection stays, so the user can try again without picking the items
    // anew.
    QCOMPARE(model.selected().size(), 1);
    QCOMPARE(model.assets().size(), 1);
    QVERIFY(TestSupport::exists(Paths::appending(library.folder(), QStringLiteral("1.jpg"))));

    // A library that refuses without asking ends the same way.
    ScriptedPhotoLibrary refusing;
    refusing.refuseDeletion = true;
    refusing.items = {ScriptedPhotoLibrary::photo(QStringLiteral("A"), local(2020, 1, 1), QStringLiteral("a.jpg"))};
    PhotosModel other(refusing);
    QVERIFY(loaded(other));
    other.toggle(other.assets().first(), false);
    other.deleteSelected();
    QTRY_VERIFY(other.resultMessage());
    QCOMPARE(other.resultMessage().value_or(QStringLiteral("<keine>")), QStringLiteral("Nicht gelöscht (abgebrochen oder nicht erlaubt)."));
    // No question was shown, so the message can't depend on one having been answered.
    QVERIFY(!other.deletionQuestion());
    QCOMPARE(other.selected().size(), 1);
}

void PhotosModelTest::unique_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("frei") << QStringList{} << "a.jpg" << "a.jpg";
    // The search goes on past numbers that are taken: a.jpg and a (2).jpg exist, so 3 is used.
    QTest::newRow("a (3).jpg") << QStringList{"a.jpg", "a (2).jpg"} << "a.jpg" << "a (3).jpg";
    QTest::newRow("ohne Endung") << QStringList{"Scan"} << "Scan" << "Scan (2)";
    // The trailing slash makes makeTree() create a folder. A folder takes a name just as a file
    // does.
    QTest::newRow("Ordner zählt") << QStringList{"Scan/"} << "Scan" << "Scan (2)";
    // The number goes before the last ending only, which gives "archiv.tar (2).gz".
    QTest::newRow("zwei Endungen") << QStringList{"archiv.tar.gz"} << "archiv.tar.gz" << "archiv.tar (2).gz";
}

void PhotosModelTest::unique()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    const QString folder = TestSupport::makeFolder(QStringLiteral("eindeutig"));
    TestSupport::makeTree(folder, taken);
    const Expected<QString> place = PhotosModel::unique(name, folder);
    QVERIFY(place);
    QFETCH(QString, expected);
    QCOMPARE(*place, Paths::appending(folder, expected));
    // Files and folders together are as many as before, so finding a name creates nothing. The
    // caller still has to make the file.
    QCOMPARE(namesIn(folder).size() + QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
             taken.size());
}

void PhotosModelTest::transferOfTwoSameNames()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Uebertragen")));
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("heic1/IMG_0001.HEIC")), local(2024, 7, 1)),
        makeJpeg(source(QStringLiteral("heic2/IMG_0001.HEIC")), local(2024, 6, 1)),
        makeJpeg(source(QStringLiteral("heic3/nicht-gewählt.jpg")), local(2024, 5, 1)),
    });
    QVERIFY(ids);
    PhotosModel model(library);
    QVERIFY(loaded(model));
    const QString to = namedFolder(QStringLiteral("Ziel"));

    // Nothing selected: no progress, no message, no folder.
    QSignalSpy progress(&model, &PhotosModel::progressChanged);
    // The second argument sorts the files into folders by month, the third removes the transferred
    // items from the library afterwards. With nothing selected the target folder is not even
    // created.
    model.exportTo(Paths::appending(to, QStringLiteral("nie")), true, false);
    QCOMPARE(progress.size(), 0);
    QVERIFY(!model.resultMessage());
    QVERIFY(!TestSupport::exists(Paths::appending(to, QStringLiteral("nie"))));

    model.toggle(model.assets().at(0), false);
    // With Shift, this click selects the range from index 0 to 1, the two newest. The picture of
    // May stays out.
    model.toggle(model.assets().at(1), true);
    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(to, false, false);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(model.resultMessage().value_or(QStringLiteral("<keine>")), QStringLiteral("2 von 2 nach „Ziel“ übertragen."));
    QVERIFY(!model.resultFailed());
    // The pictures are written in the order of the list, so the newer one of July gets the plain
    // name and the one of June the number.
    QCOMPARE(namesIn(to), (QStringList{QStringLiteral("IMG_0001 (2).HEIC"), QStringLiteral("IMG_0001.HEIC")}));
    QCOMPARE(TestSupport::readFile(Paths::appending(to, QStringLiteral("IMG_0001.HEIC"))),
             TestSupport::readFile(source(QStringLiteral("heic1/IMG_0001.HEIC"))));
    // The file gets the capture time as its modification time, so other programs sort it by when
    // it was taken.
    QCOMPARE(QFileInfo(Paths::appending(to, QStringLiteral("IMG_0001 (2).HEIC"))).lastModified(), local(2024, 6, 1));
    QVERIFY(!model.progress());
    QVERIFY(model.selected().isEmpty());
    QCOMPARE(model.assets().size(), 3);
    // Progress went 0, 1, 2 of 2 and then away.
    QCOMPARE(progress.size(), 4);
}

// A transfer runs as the user's work that quitting asks about; stopped there, it writes
// the picture on its way and no further one, and says how many it transferred.
void PhotosModelTest::transferStoppedForQuittingEndsAfterTheCurrentPicture()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Beenden")));
    QStringList made;
    for (int i = 1; i <= 6; ++i)
        made << makeJpeg(source(QStringLiteral("beenden/bild-%1.jpg").arg(i)), local(2024, 7, i));
    QVERIFY(import(library, made));
    PhotosModel model(library);
    QVERIFY(loaded(model));
    // Shift makes each click add to the selection: the first selects its own item, and the later
    // ones extend the range from the click before.
    for (const PhotoAsset& asset : model.assets())
        model.toggle(asset, true);
    const QString to = namedFolder(QStringLiteral("Beendet"));

    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(to, false, false);
    // The work is read before the event loop runs again, so the transfer must have registered
    // itself by the time exportTo() returns.
    const QList<RunningWork::Work> running = RunningWork::shared().works();
    QCOMPARE(running.size(), 1);
    QCOMPARE(running.first().title, QStringLiteral("Fotos nach „Beendet“ übertragen"));
    // Cancelled this early, the transfer still finishes the picture it has begun, which gives 1 of
    // 6. It leaves the list of running work when it ends, as the last check shows.
    RunningWork::shared().cancel({running.first().id});
    QVERIFY(finished.wait(TestSupport::kPatience));
    QCOMPARE(model.resultMessage().value_or(QString()), QStringLiteral("1 von 6 nach „Beendet“ übertragen."));
    QCOMPARE(namesIn(to).size(), 1);
    QVERIFY(RunningWork::shared().isEmpty());
}

// A transfer of several pictures into a folder another process holds locked waits once:
// after that wait the rest stops at once, with one line, and nothing is written.
void PhotosModelTest::transferIntoALockedFolderWaitsOnce()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Gesperrt")));
    QStringList made;
    for (int i = 1; i <= 5; ++i)
        made << makeJpeg(source(QStringLiteral("gesperrt/bild-%1.jpg").arg(i)), local(2024, 7, i));
    const Expected<QStringList> ids = import(library, made);
    QVERIFY(ids);
    PhotosModel model(library);
    QVERIFY(loaded(model));
    for (const PhotoAsset& asset : model.assets())
        model.toggle(asset, true);
    const QString to = namedFolder(QStringLiteral("Zu"));
    // Shortens the wait for a lock to 100 milliseconds and counts the waits. It and the holder
    // below have to live until the end of the test, as the lock is meant to last through the whole
    // transfer.
    const TestSupport::LockWaits waits(std::chrono::milliseconds(100));
    const TestSupport::LockHolder holder(to);
    QVERIFY2(holder.holding(), qPrintable(holder.error()));

    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(to, false, false);
    QTRY_COMPARE(finished.size(), 1);
    const QString message = model.resultMessage().value_or(QStringLiteral("<keine>"));
    QVERIFY2(message.startsWith(QStringLiteral("0 von 5 nach „Zu“ übertragen.\n\nFehler:\n")), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(".jpg: Der Ordner „Zu“ ist von einem anderen Programm gesperrt – abgebrochen, "
                                             "nichts wurde geschrieben.")),
             qPrintable(message));
    // None of the file names contains this word, so one occurrence means one error line for the
    // whole transfer and not one for each of the five pictures.
    QCOMPARE(message.count(QStringLiteral("gesperrt")), 1);
    QVERIFY(model.resultFailed());
    QCOMPARE(waits.count(), 1);
    QCOMPARE(namesIn(to), QStringList());
}

void PhotosModelTest::transferByDate()
{
    ScriptedPhotoLibrary library;
    library.items = {
        ScriptedPhotoLibrary::photo(QStringLiteral("juli"), local(2024, 7, 14), QStringLiteral("a.jpg")),
        ScriptedPhotoLibrary::photo(QStringLiteral("ohne"), std::nullopt, QStringLiteral("b.jpg")),
    };
    PhotosModel model(library);
    QVERIFY(loaded(model));
    model.toggle(model.assets().at(0), false);
    model.toggle(model.assets().at(1), true);
    const QString to = namedFolder(QStringLiteral("Monate"));
    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(to, true, false);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(model.resultMessage().value_or(QStringLiteral("<keine>")), QStringLiteral("2 von 2 nach „Monate“ übertragen."));
    // The dated picture goes into the folder 2024-07. The one without a date has no month to go to
    // and lands in the target folder itself.
    QCOMPARE(library.writtenPaths, (QStringList{Paths::appending(to, QStringLiteral("2024-07/a.jpg")),
                                                Paths::appending(to, QStringLiteral("b.jpg"))}));
    QCOMPARE(QFileInfo(library.writtenPaths.first()).lastModified(), local(2024, 7, 14));
}

void PhotosModelTest::transferWithRemoval()
{
    FolderPhotoLibrary library(TestSupport::makeFolder(QStringLiteral("Verschieben")));
    const Expected<QStringList> ids = import(library, {
        makeJpeg(source(QStringLiteral("weg/1.jpg")), local(2023, 1, 4)),
        makeJpeg(source(QStringLiteral("weg/2.jpg")), local(2023, 2, 3)),
        makeJpeg(source(QStringLiteral("weg/3.jpg")), local(2023, 3, 2)),
        makeJpeg(source(QStringLiteral("weg/4.jpg")), local(2023, 4, 1)),
    });
    QVERIFY(ids);
    const QString to = namedFolder(QStringLiteral("Archiv"));
    // The month folder of one of them cannot be made: a file holds its name.
    TestSupport::writeFile(Paths::appending(to, QStringLiteral("2023-02")), "im Weg");
    PhotosModel model(library);
    QVERIFY(loaded(model));
    for (int i = 0; i < 4; ++i)
        model.toggle(model.assets().at(i), false);
    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(to, true, true);
    QTRY_VERIFY(model.deletionQuestion());
    // The question counts the three that were written. The picture of February failed and must not
    // be offered for deletion, since the library holds its only copy.
    QCOMPARE(*model.deletionQuestion(), QStringLiteral("3 Fotos aus der Fotos-Mediathek in den Papierkorb legen?"));
    model.answerDeletion(true);
    QTRY_COMPARE(finished.size(), 1);
    // The same failing call supplies the expected text, so the test does not depend on how the
    // system words the error.
    const QString blocked = FileTree::makePath(Paths::appending(to, QStringLiteral("2023-02"))).errorText();
    QVERIFY(!blocked.isEmpty());
    QCOMPARE(model.resultMessage(),
             QStringLiteral("3 von 4 nach „Archiv“ übertragen. Aus Fotos entfernt (liegen im Papierkorb).\n\nFehler:\n"
                            "2.jpg: ") + blocked);
    // Only the three written went; the list was read again.
    QTRY_COMPARE(idsOf(model.assets()), QStringList{ids->at(1)});
    QCOMPARE(idsOf(library.fetchAssets({})), QStringList{ids->at(1)});
    for (const QString& month : {QStringLiteral("2023-01/1.jpg"), QStringLiteral("2023-03/3.jpg"),
                                 QStringLiteral("2023-04/4.jpg")})
        QVERIFY(TestSupport::exists(Paths::appending(to, month)));
}

void PhotosModelTest::transferWithoutAnythingWritten()
{
    ScriptedPhotoLibrary library;
    library.items = {ScriptedPhotoLibrary::photo(QStringLiteral("A"), local(2020, 1, 1), QStringLiteral("a.jpg"))};
    library.items[0].writeError = QStringLiteral("Keine Verbindung");
    PhotosModel model(library);
    QVERIFY(loaded(model));
    model.toggle(model.assets().first(), false);
    // Made after the first load, so it counts only changes caused by the transfer. As nothing was
    // written, the library is not asked to delete and the list is not read again, although removal
    // was wanted.
    QSignalSpy assets(&model, &PhotosModel::assetsChanged);
    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(namedFolder(QStringLiteral("Nichts")), false, true);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(model.resultMessage(),
             QStringLiteral("0 von 1 nach „Nichts“ übertragen.\n\nFehler:\na.jpg: Keine Verbindung"));
    QVERIFY(model.resultFailed());
    QCOMPARE(library.deletionRequests, 0);
    QCOMPARE(assets.size(), 0);
}

void PhotosModelTest::transferErrors()
{
    ScriptedPhotoLibrary library;
    for (int i = 0; i < 14; ++i) {
        auto item = ScriptedPhotoLibrary::photo(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')),
                                                local(2020, 1, 28 - i), QStringLiteral("f%1.jpg").arg(i));
        // The first and the last item can be written, the twelve between them fail. A failure
        // therefore does not stop the items after it.
        if (i != 0 && i != 13)
            item.writeError = QStringLiteral("Fehler %1").arg(i);
        library.items.append(item);
    }
    // With the removal declined the written two stay.
    PhotosModel model(library);
    QVERIFY(loaded(model));
    model.toggle(model.assets().first(), false);
    model.toggle(model.assets().last(), true);
    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    model.exportTo(namedFolder(QStringLiteral("Zwoelf")), false, true);
    QTRY_VERIFY(model.deletionQuestion());
    model.answerDeletion(false);
    QTRY_COMPARE(finished.size(), 1);
    QStringList lines;
    // The message lists ten errors at most: f1 to f10 appear, f11 and f12 do not. arg() fills both
    // places marked %1 with the same number.
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("f%1.jpg: Fehler %1").arg(i);
    QCOMPARE(model.resultMessage().value_or(QStringLiteral("<keine>")), QStringLiteral("2 von 14 nach „Zwoelf“ übertragen. Nicht aus Fotos entfernt."
                                                   "\n\nFehler:\n") +
                                        lines.join(u'\n'));
    QCOMPARE(model.assets().size(), 14);
    // The selection is cleared after the transfer although the removal was declined and the photos
    // are still in the library.
    QVERIFY(model.selected().isEmpty());
}

void PhotosModelTest::transferEditedAndUnknown()
{
    using Type = AssetResource::Type;
    ScriptedPhotoLibrary library;
    auto edited = ScriptedPhotoLibrary::photo(QStringLiteral("bearbeitet"), local(2020, 1, 3), QStringLiteral("IMG_7.JPG"));
    // An edited picture has its original and a rendered version. The rendered one is what gets
    // transferred, but under the name of the original, so IMG_7.JPG and not FullSizeRender.jpg
    // appears in the folder.
    edited.resources = {AssetResource{Type::photo, QStringLiteral("IMG_7.JPG")},
                        AssetResource{Type::fullSizePhoto, QStringLiteral("FullSizeRender.jpg")}};
    auto film = ScriptedPhotoLibrary::photo(QStringLiteral("film"), local(2020, 1, 2), QStringLiteral("IMG_8.MOV"));
    film.asset.mediaType = PhotoAsset::MediaType::video;
    // The still picture comes first in the list on purpose: the choice must follow the media type
    // of the asset and not the order of its resources.
    film.resources = {AssetResource{Type::fullSizePhoto, QStringLiteral("Standbild.jpg")},
                      AssetResource{Type::video, QStringLiteral("IMG_8.MOV")}};
    auto sound = ScriptedPhotoLibrary::photo(QStringLiteral("ton"), local(2020, 1, 1), QStringLiteral("ton.m4a"));
    // Neither a picture nor a video is among the resources, so there is nothing to transfer. The
    // error line then stands without a file name.
    sound.resources = {AssetResource{Type::audio, QStringLiteral("ton.m4a")}};
    library.items = {edited, film, sound};

    QCOMPARE(PhotosModel::chosenResource(edited.asset, edited.resources), edited.resources.at(1));
    QCOMPARE(PhotosModel::fileName(edited.resources, edited.resources.at(1)), QStringLiteral("IMG_7.JPG"));
    QCOMPARE(PhotosModel::chosenResource(film.asset, film.resources), film.resources.at(1));

    PhotosModel model(library);
    QVERIFY(loaded(model));
    for (int i = 0; i < 3; ++i)
        model.toggle(model.assets().at(i), false);
    QSignalSpy finished(&model, &PhotosModel::exportFinished);
    const QString to = namedFolder(QStringLiteral("Bearbeitet"));
    model.exportTo(to, false, false);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(model.resultMessage(),
             QStringLiteral("2 von 3 nach „Bearbeitet“ übertragen.\n\nFehler:\nUnbekanntes Format"));
    QCOMPARE(namesIn(to), (QStringList{QStringLiteral("IMG_7.JPG"), QStringLiteral("IMG_8.MOV")}));
}

// Hands importChild to the test's main function, so that the same program can run either the tests
// or the child of the kill test. The class is declared in a .cpp file with Q_OBJECT, which is why
// the generated moc file has to be included after it.
ORVALIS_TEST_MAIN_WITH_CHILD(PhotosModelTest, QGuiApplication, importChild)
#include "tst_PhotosModel.moc"
