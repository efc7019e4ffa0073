// The photo sorter from the click to the groups, driving its model (no window) on
// 2,000 photos with EXIF dates and GPS positions written with Exiv2: 1600 × 1200 JPEGs
// of textured scenes (facades, foliage, cobbles, water, tiles …) and one in fifty a
// photographed receipt or letter, in clusters of fifty by day and place. Prints the
// time from analyze() to the published groups against exiv2 reading the same
// metadata of the same files, the sorter's own metadata reading against exiv2, and the
// longest stall of the main thread while the analysis runs (a 5 ms timer on it).
// Goals: groups within 20 s on 8 cores, metadata at most 0.5 of exiv2, no stall over
// 50 ms. Usage: bench_photo_sorter_run [photos] [metadata] (the second: metadata only)
#include "BenchSupport.h"

#include "PictureFixtures.h"

#include "photos/FolderPhotoLibrary.h"
#include "photosorter/PhotoReading.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <ctime>

namespace {

// Processor time of the whole process in milliseconds (all threads).
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Processor time of the calling thread in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A 5 ms timer on the main thread: the largest gap between its ticks, and the most
// processor time the main thread itself used within one gap.
struct StallMeter {
    qint64 longestGap = 0;
    double longestWork = 0;
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    QTimer ticker;

    StallMeter()
    {
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        ticker.start();
    }
    void tick()
    {
        longestGap = std::max(longestGap, sinceTick.restart());
        const double cpu = threadCpuMs();
        longestWork = std::max(longestWork, cpu - cpuAtTick);
        cpuAtTick = cpu;
    }
    void stop()
    {
        tick();
        ticker.stop();
    }
};

struct Place {
    double latitude;
    double longitude;
};

// Home around Munich, trips to Verona, Venice, Garmisch and Rome.
const Place places[] = {{48.137, 11.575}, {45.438, 10.992}, {45.434, 12.338}, {48.14, 11.56},
                        {47.492, 11.095}, {41.902, 12.496}, {48.15, 11.58},  {45.44, 12.33}};

void writeExif(const QString& path, int n)
{
    auto file = Exiv2::ImageFactory::open(Paths::encode(path).toStdString());
    Exiv2::ExifData exif;
    const int cluster = n / 50;
    const QDateTime taken = QDateTime(QDate(2025, 1, 1), QTime(9, 0)).addDays(cluster * 4).addSecs((n % 50) * 600);
    const Place& place = places[cluster % std::size(places)];
    const auto dms = [](double value) {
        const int degrees = int(value);
        const double minutes = (value - degrees) * 60;
        return QStringLiteral("%1/1 %2/1 %3/100").arg(degrees).arg(int(minutes)).arg(int((minutes - int(minutes)) * 6000));
    };
    exif["Exif.Image.Make"] = std::string("Bench");
    exif["Exif.Image.Model"] = std::string("Kamera");
    exif["Exif.Photo.DateTimeOriginal"] = taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    exif["Exif.GPSInfo.GPSLatitude"] = dms(place.latitude + (n % 7) * 0.001).toStdString();
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
    exif["Exif.GPSInfo.GPSLongitude"] = dms(place.longitude + (n % 5) * 0.001).toStdString();
    file->setExifData(exif);
    file->writeMetadata();
}

// The photos, made once: twenty scenes and three papers as bases, each photo a copy
// of one of them with its own date and place.
QStringList photos(const QString& folder, int count)
{
    QDir().mkpath(folder);
    const QString marker = folder + QStringLiteral("/.fertig");
    QStringList paths;
    for (int n = 0; n < count; ++n)
        paths.append(folder + QStringLiteral("/IMG_%1.jpg").arg(n, 4, 10, QLatin1Char('0')));
    if (QFile::exists(marker))
        return paths;
    QStringList bases;
    const QString baseFolder = folder + QStringLiteral("/.vorlagen");
    QDir().mkpath(baseFolder);
    const auto save = [&](const QImage& image) {
        const QString path = baseFolder + QStringLiteral("/%1.jpg").arg(bases.size());
        image.save(path, "JPEG", 88);
        bases.append(path);
    };
    for (const QString& kind : PictureFixtures::sceneKinds())
        for (int seed = 0; seed < 2; ++seed)
            save(PictureFixtures::scene(kind, seed));
    const qsizetype scenes = bases.size();
    save(PictureFixtures::paper(QStringLiteral("Kassenbon"), 0));
    save(PictureFixtures::paper(QStringLiteral("Restaurantrechnung"), 0));
    save(PictureFixtures::paper(QStringLiteral("Brief"), 0));
    for (int n = 0; n < count; ++n) {
        const QString& base = n % 50 == 25 ? bases.at(scenes + (n / 50) % 3) : bases.at(n % scenes);
        QFile::remove(paths.at(n));
        QFile::copy(base, paths.at(n));
        writeExif(paths.at(n), n);
    }
    QFile(marker).open(QIODevice::WriteOnly);
    return paths;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const QString root = Bench::scratchFolder(QStringLiteral("photo-sorter-run"));
    ImageMetadata::setUp();
    const QString folder = root + QStringLiteral("/fotos-%1").arg(count);
    const QStringList files = photos(folder, count);
    std::printf("%lld photos of 1600 x 1200 pixels in %s, %d cores\n", static_cast<long long>(files.size()),
                qPrintable(folder), QThread::idealThreadCount());

    // The peer: exiv2 printing the same tags of the same files.
    QStringList exivArguments{QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLongitude"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Image.Model")};
    exivArguments += files;
    const double exivMs = Bench::bestOf(3, [&] { Bench::runTool(QStringLiteral("exiv2"), exivArguments); });

    // The sorter's own reading of the same metadata, one file after the other.
    int located = 0;
    const double readMs = Bench::bestOf(3, [&] {
        located = 0;
        for (const QString& path : files)
            located += PhotoReading::readItem(path).location() ? 1 : 0;
    });
    std::printf("photos with a place: %d of %lld\n", located, static_cast<long long>(files.size()));
    Bench::report(QStringLiteral("metadata of %1 photos").arg(files.size()), readMs, QStringLiteral("exiv2"), exivMs);
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("metadata"))
        return 0;

    // The whole analysis, from the click to the groups, on the model.
    Defaults defaults(root + QStringLiteral("/einstellungen.json"));
    FolderPhotoLibrary library(root + QStringLiteral("/Mediathek"));
    PhotoSorter sorter(defaults);
    sorter.setLibrary(library);
    sorter.setHome(QStringLiteral("München"), GeoPosition{48.137, 11.575});
    StallMeter meter;
    bool done = false;
    QElapsedTimer clock;
    meter.start();
    const double cpuBefore = processCpuMs();
    clock.start();
    sorter.analyze(folder, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double analysisMs = double(clock.elapsed());
    const double cpuMs = processCpuMs() - cpuBefore;
    meter.stop();
    qsizetype documents = 0;
    for (const PhotoGroup& group : sorter.groups())
        documents += group.kind == PhotoGroup::Kind::document ? group.items.size() : 0;
    std::printf("%s\n", qPrintable(sorter.status()));
    std::printf("under \"Belege & Dokumente\": %lld (photographed papers among the photos: %d)\n",
                static_cast<long long>(documents), (count + 25) / 50);
    Bench::report(QStringLiteral("photo sorter, click to groups, %1 photos").arg(files.size()), analysisMs,
                  QStringLiteral("exiv2"), exivMs);
    // On a machine busy with other work the wall time says little: the processor time
    // spread over the cores is what the analysis takes where it has them to itself.
    const int cores = QThread::idealThreadCount();
    std::printf("processor time of the analysis: %.1f s, %.1f ms per photo; on %d idle cores about %.1f s\n",
                cpuMs / 1000.0, cpuMs / double(files.size()), cores, cpuMs / 1000.0 / cores);
    std::printf("longest main-thread stall: %lld ms (main thread busy at most %.1f ms of it)\n",
                static_cast<long long>(meter.longestGap), meter.longestWork);
    std::printf("goals: groups within 20000 ms on 8 cores (%s; processor time over the cores %s), metadata ratio at "
                "most 0.50 (%s), stall at most 50 ms (%s; main thread's own work %s)\n",
                analysisMs <= 20000 ? "met" : "missed", cpuMs / cores <= 20000 ? "met" : "missed",
                readMs <= 0.5 * exivMs ? "met" : "missed", meter.longestGap <= 50 ? "met" : "missed",
                meter.longestWork <= 50 ? "met" : "missed");
    return 0;
}
