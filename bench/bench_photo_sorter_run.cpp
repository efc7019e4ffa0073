// The photo sorter from the click to the groups on 2,000 photos with EXIF dates and
// GPS positions written with Exiv2: 1600 × 1200 JPEGs of textured scenes (facades,
// foliage, cobbles, water, tiles …) and one in fifty a photographed receipt or letter,
// in clusters of fifty by day and place. Prints, in this order:
// - the sorter's metadata reading against exiv2 reading the same tags of the same files;
// - the processor time per photo of each stage (metadata, thumbnail, quick look, the
//   text judgement, the recipe reading of those that need it) over the first 200
//   photos, which hold the set's mix, one after the other on one thread; and the
//   grouping of all photos on the main thread;
// - the whole analysis driving the model (no window): wall and processor time from
//   analyze() to the published groups, and the longest stall of the main thread (a 5 ms
//   timer on it);
// - the same analysis clicked in the sorter's screen, shown in a window (offscreen
//   unless a display is given): first on an empty screen, then again with the groups
//   of the first on screen so that the progress bar shows: the longest stalls and
//   whether the bar moved with the count.
// - the memory of each analysis as the process holds it, with no freeing of the
//   benchmark's own: the resident size before it, its peak while it runs, what stays
//   right after it and 5 s later (the program hands back what a run used once the
//   run's threads have ended), and how much of that is per photo; beside each, what
//   the heap has in use of it.
// - phone photos: 48 pictures of 3024 × 4032 pixels as a phone writes them (half stored
//   lying with the mark to turn them upright), scenes, a receipt and a recipe card,
//   analysed in the sorter's screen beside the window's pulsing agent button: the
//   longest stall of the main thread, first on the machine as it is, then with every
//   core kept busy by processes of the benchmark's own.
// Goals: groups within 10 s on 8 cores, metadata at most 0.2 of exiv2, no stall over
// 50 ms (also during the phone photos with every core busy), no memory kept per photo
// beyond the thumbnails on screen, and 5 s after an analysis in the window at most
// 100 MB more than before it. On a machine busy with other work the wall time says
// little; the processor time over the cores is what the analysis takes where it has
// them to itself.
// Usage: bench_photo_sorter_run [photos] [metadata|stages|model|window|phones] (default: all; with
// "phones" the count is that of the phone photos, 48 without one)
#include "BenchSupport.h"

#include "PictureFixtures.h"
#include "recipes/RecipeImages.h"

#include "agent/CleanupAgent.h"
#include "app/AgentToolbarButton.h"
#include "core/BrowserModel.h"
#include "photos/FolderPhotoLibrary.h"
#include "photosorter/PhotoReading.h"
#include "photosorter/PhotoSorter.h"
#include "photosorter/PhotoSorterView.h"
#include "platform/Defaults.h"
#include "platform/ImageClassifier.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "platform/TextRecognizer.h"
#include "platform/Thumbnailer.h"
#include "recipes/RecipeBook.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <exiv2/exiv2.hpp>

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <utility>

namespace {

using Bench::StallMeter;
using Bench::threadCpuMs;
using Bench::processCpuMs;

// How many phone photos the phone part analyses, unless asked for alone with a count.
constexpr int kPhonePhotos = 48;

// The machine's load average over the last minute, as the kernel reports it.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0);
}

// The process's resident size and its peak since the last reset, in MB, from
// /proc/self/status.
struct Resident {
    double nowMb = 0;
    double peakMb = 0;
};

Resident resident()
{
    QFile file(QStringLiteral("/proc/self/status"));
    Resident result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto kb = [&line] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0; };
        if (line.startsWith("VmRSS:"))
            result.nowMb = kb();
        else if (line.startsWith("VmHWM:"))
            result.peakMb = kb();
    }
    return result;
}

// Starts the peak anew at the present resident size.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// What the heap has in use, in MB: the rest of the resident size is code, the
// window's buffers and memory the heap holds freed.
double heapInUseMb()
{
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Place {
    double latitude;
    double longitude;
};

// Home around Munich, trips to Verona, Venice, Garmisch and Rome.
const Place places[] = {{48.137, 11.575}, {45.438, 10.992}, {45.434, 12.338}, {48.14, 11.56},
                        {47.492, 11.095}, {41.902, 12.496}, {48.15, 11.58},  {45.44, 12.33}};

// The n-th photo's date and place, and the mark that turns it upright (0: none).
void writeExif(const QString& path, int n, int orientation = 0)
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
    if (orientation != 0)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    file->setExifData(exif);
    file->writeMetadata();
}

// The paths of count photos in the folder, each the prefix, "_" and a four-digit number;
// make(paths) writes them unless an earlier run wrote them into the same folder.
QStringList madeOnce(const QString& folder, const QString& prefix, int count,
                     const std::function<void(const QStringList& paths)>& make)
{
    QDir().mkpath(folder);
    const QString marker = folder + QStringLiteral("/.fertig");
    QStringList paths;
    for (int n = 0; n < count; ++n)
        paths.append(folder + QStringLiteral("/%1_%2.jpg").arg(prefix).arg(n, 4, 10, QLatin1Char('0')));
    if (!QFile::exists(marker)) {
        make(paths);
        QFile(marker).open(QIODevice::WriteOnly);
    }
    return paths;
}

// The photos, made once: twenty scenes and three papers as bases, each photo a copy
// of one of them with its own date and place.
QStringList photos(const QString& folder, int count)
{
    return madeOnce(folder, QStringLiteral("IMG"), count, [&folder, count](const QStringList& paths) {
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
    });
}

// The phone photos, made once: six scenes, a photographed receipt and a recipe card as
// a phone writes them, 3024 × 4032 pixels upright; every other photo of a scene stored
// lying (4032 × 3024) with the mark that turns it upright, as phones store portraits.
QStringList phonePhotos(const QString& folder, int count)
{
    return madeOnce(folder, QStringLiteral("PXL"), count, [&folder, count](const QStringList& paths) {
        const QSize upright(3024, 4032);
        const auto phone = [&upright](const QImage& picture) {
            return picture.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        QList<QImage> bases;
        const QStringList kinds = PictureFixtures::sceneKinds();
        for (int i = 0; i < 6; ++i)
            bases.append(phone(PictureFixtures::scene(kinds.at(i % kinds.size()), i / kinds.size())));
        const qsizetype scenes = bases.size();
        bases.append(phone(PictureFixtures::turnedReceipt(0, 2.5, 0.7, 1.0, 6)));
        bases.append(phone(PictureFixtures::asJpeg(RecipeImages::card(RecipeImages::cardLines()))));
        const QString baseFolder = folder + QStringLiteral("/.vorlagen");
        QDir().mkpath(baseFolder);
        QStringList standing, lying;
        for (qsizetype i = 0; i < bases.size(); ++i) {
            standing.append(baseFolder + QStringLiteral("/%1.jpg").arg(i));
            bases.at(i).save(standing.last(), "JPEG", 90);
            // Stored lying: the picture turned back a quarter, to be turned upright by its mark.
            lying.append(baseFolder + QStringLiteral("/%1-liegend.jpg").arg(i));
            bases.at(i).transformed(QTransform().rotate(-90)).save(lying.last(), "JPEG", 90);
        }
        for (int n = 0; n < count; ++n) {
            // One in twelve a receipt, one in twelve a recipe card, the rest scenes.
            const qsizetype base = n % 12 == 5 ? scenes : n % 12 == 11 ? scenes + 1 : n % scenes;
            const bool turned = n % 2 == 1;
            QFile::remove(paths.at(n));
            QFile::copy(turned ? lying.at(base) : standing.at(base), paths.at(n));
            writeExif(paths.at(n), n, turned ? 6 : 0);
        }
    });
}

// Processor time per photo of each stage over the photos, one after the other on this
// thread, as the sorter's workers run them.
void stages(const QStringList& files)
{
    const TextRecognizer::OneThreadEach alone;
    // The engines start once per thread; that is not any photo's cost.
    TextRecognizer::words(QImage(64, 64, QImage::Format_Grayscale8), TextRecognizer::Mode::fast);
    TextRecognizer::read(QImage(64, 64, QImage::Format_Grayscale8));
    double metadata = 0, thumbnail = 0, look = 0, judgement = 0, recipe = 0;
    int read = 0, probed = 0;
    for (const QString& path : files) {
        double at = threadCpuMs();
        const MediaItem item = PhotoReading::readItem(path);
        metadata += threadCpuMs() - at;
        at = threadCpuMs();
        const QImage thumb = Thumbnailer::picture(path, PhotoSorter::thumbnailEdge);
        thumbnail += threadCpuMs() - at;
        at = threadCpuMs();
        const ImageClassifier::Marks marks = ImageClassifier::printedMarks(thumb);
        const double looked = threadCpuMs() - at;
        look += looked;
        probed += marks.rows >= 4 && marks.marks >= 20 ? 1 : 0;
        // The judgement as the sorter makes it (its quick look included), less the quick look.
        at = threadCpuMs();
        const ImageClassifier::Closer closer = [path](int edge) { return Thumbnailer::picture(path, edge); };
        const PhotoReading::Classification decision
            = PhotoReading::classifyPicture(thumb, ImageMetadata::read(path), closer);
        judgement += threadCpuMs() - at - looked;
        if (decision.needsText) {
            ++read;
            at = threadCpuMs();
            RecipeBook::looksLikeRecipe(RecipeBook::readText(RecipeBook::largeImage(item)));
            recipe += threadCpuMs() - at;
        }
    }
    const double n = double(files.size());
    std::printf("stages over %lld photos (%d probed for text, %d read for the recipe test), processor time per "
                "photo: metadata %.2f ms, thumbnail %.2f ms, quick look %.2f ms, text judgement %.2f ms, recipe "
                "reading %.2f ms; together %.2f ms\n",
                static_cast<long long>(files.size()), probed, read, metadata / n, thumbnail / n, look / n,
                judgement / n, recipe / n, (metadata + thumbnail + look + judgement + recipe) / n);
}

// Runs until done is set, handling events. The main thread sleeps while nothing comes,
// as in the program: processEvents with a time limit never waits for events, and a
// main thread spinning through them takes a core from the workers.
void waitFor(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One analysis of the folder from the click to the groups: wall and processor time,
// and the main thread's stalls. A shown screen, when given, is part of it.
struct Analysis {
    double wallMs = 0;
    double cpuMs = 0;
    qint64 stall = 0;
    double stallWork = 0;
    double stallWait = 0;
    double beforeMb = 0;
    double peakMb = 0;
    double afterMb = 0;
    double laterMb = 0;
    double settledMb = 0;
    double beforeHeapMb = 0;
    double laterHeapMb = 0;
};

// Lets the program's own timers and workers run for a while without a core spinning here.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Analysis analyse(PhotoSorter& sorter, const QString& folder, bool waitForWorkers = false)
{
    StallMeter meter;
    bool done = false;
    QElapsedTimer clock;
    const double beforeMb = resident().nowMb;
    const double beforeHeapMb = heapInUseMb();
    resetPeak();
    meter.start();
    const double cpuBefore = processCpuMs();
    clock.start();
    sorter.analyze(folder, [&done] { done = true; });
    waitFor(done);
    Analysis result;
    result.wallMs = double(clock.elapsed());
    result.cpuMs = processCpuMs() - cpuBefore;
    result.beforeMb = beforeMb;
    result.beforeHeapMb = beforeHeapMb;
    // The screen's drawing of the groups that came last belongs to the analysis.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    meter.stop();
    result.stall = meter.longestGap;
    result.stallWork = meter.longestWork;
    result.stallWait = meter.longestWait;
    result.peakMb = resident().peakMb;
    result.afterMb = resident().nowMb;
    // What the user's program holds 5 s after the groups came, as the window runs.
    idleFor(5000 - 300);
    result.laterMb = resident().nowMb;
    result.laterHeapMb = heapInUseMb();
    if (waitForWorkers) {
        // The other worker pools let their idle threads go after half a minute.
        idleFor(35000);
        result.settledMb = resident().nowMb;
    }
    return result;
}

void reportMemory(const char* what, const Analysis& run, qsizetype photos)
{
    std::printf("memory of %s: %.0f MB before, peak %.0f MB, %.0f MB right after (%+.0f MB, %.1f KB per photo)", what,
                run.beforeMb, run.peakMb, run.afterMb, run.afterMb - run.beforeMb,
                (run.afterMb - run.beforeMb) * 1024.0 / double(std::max<qsizetype>(1, photos)));
    std::printf(", %.0f MB 5 s after the groups came (%+.0f MB, %.1f KB per photo; heap in use %.0f MB, "
                "%.0f MB before)",
                run.laterMb, run.laterMb - run.beforeMb,
                (run.laterMb - run.beforeMb) * 1024.0 / double(std::max<qsizetype>(1, photos)), run.laterHeapMb,
                run.beforeHeapMb);
    if (run.settledMb > 0)
        std::printf(", %.0f MB once every pool's threads have ended (%+.0f MB)", run.settledMb,
                    run.settledMb - run.beforeMb);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::useOwnHome(); // the sorter's window keeps thumbnails and settings
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto part = [&only](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    const QString root = Bench::scratchFolder(QStringLiteral("photo-sorter-run"));
    ImageMetadata::setUp();
    // Every part but the phone photos works on the set of small photos.
    const bool smallSet = only != QLatin1String("phones");
    const QString folder = root + QStringLiteral("/fotos-%1").arg(count);
    const QStringList files = smallSet ? photos(folder, count) : QStringList();
    const int cores = QThread::idealThreadCount();
    std::printf("%lld photos of 1600 x 1200 pixels in %s, %d cores, load average %s\n",
                static_cast<long long>(files.size()), qPrintable(folder), cores, qPrintable(loadAverage()));

    // The peer: exiv2 printing the same tags of the same files.
    QStringList exivArguments{QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLongitude"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Image.Model")};
    exivArguments += files;
    const double exivMs
        = smallSet ? Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("exiv2"), exivArguments); }) : 0;

    // The sorter's own reading of the same metadata, one file after the other.
    double readMs = 0;
    if (part("metadata") || part("model") || part("window")) {
        int located = 0;
        readMs = Bench::bestOf(5, [&] {
            located = 0;
            for (const QString& path : files)
                located += PhotoReading::readItem(path).location() ? 1 : 0;
        });
        Bench::checkFound(QStringLiteral("photos with a place of %1").arg(files.size()), located);
        Bench::report(QStringLiteral("metadata of %1 photos").arg(files.size()), readMs, QStringLiteral("exiv2"),
                      exivMs);
    }

    if (part("stages"))
        stages(files.mid(0, 200));

    Defaults defaults(root + QStringLiteral("/einstellungen.json"));
    FolderPhotoLibrary library(root + QStringLiteral("/Mediathek"));
    PhotoSorter sorter(defaults);
    sorter.setLibrary(library);
    sorter.setHome(QStringLiteral("München"), GeoPosition{48.137, 11.575});

    if (part("model")) {
        // The whole analysis, from the click to the groups, on the model.
        const Analysis run = analyse(sorter, folder, true);
        Bench::checkFound(QStringLiteral("photos the analysis read"), sorter.lastItems.size(), files.size());
        qsizetype documents = 0;
        for (const PhotoGroup& group : sorter.groups())
            documents += group.kind == PhotoGroup::Kind::document ? group.items.size() : 0;
        std::printf("%s\n", qPrintable(sorter.status()));
        std::printf("under \"Belege & Dokumente\": %lld (photographed papers among the photos: %d)\n",
                    static_cast<long long>(documents), (count + 25) / 50);
        // What the analysis found for every picture, as one digest: work that only makes
        // the analysis faster leaves it as it was.
        QCryptographicHash found(QCryptographicHash::Sha256);
        qsizetype recipes = 0;
        for (const MediaItem& item : sorter.lastItems) {
            found.addData(Paths::fileName(item.id()).toUtf8());
            found.addData(MediaItem::toText(item.kind).toUtf8());
            found.addData(item.text.value_or(QString()).toUtf8());
            recipes += item.kind == MediaItem::Kind::recipe ? 1 : 0;
        }
        std::printf("kinds and texts found (recipes: %lld): digest %s\n", static_cast<long long>(recipes),
                    found.result().toHex().left(16).constData());
        Bench::report(QStringLiteral("photo sorter, click to groups, %1 photos").arg(files.size()), run.wallMs,
                      QStringLiteral("exiv2"), exivMs);
        std::printf("processor time of the analysis: %.1f s, %.1f ms per photo; on %d idle cores about %.1f s\n",
                    run.cpuMs / 1000.0, run.cpuMs / double(files.size()), cores, run.cpuMs / 1000.0 / cores);
        std::printf("longest main-thread stall: %lld ms (main thread busy at most %.1f ms of it)\n",
                    static_cast<long long>(run.stall), run.stallWork);
        reportMemory("the analysis", run, files.size());

        // The grouping of the items on the main thread, alone.
        bool grouped = false;
        const double groupCpu = threadCpuMs();
        QElapsedTimer groupClock;
        groupClock.start();
        sorter.buildGroups(sorter.lastItems, [&grouped](const QList<PhotoGroup>&) { grouped = true; });
        waitFor(grouped);
        std::printf("grouping of %lld items: %lld ms, main thread %.1f ms\n",
                    static_cast<long long>(sorter.lastItems.size()), static_cast<long long>(groupClock.elapsed()),
                    threadCpuMs() - groupCpu);
        std::printf("goals: groups within 10000 ms on 8 cores (%s; processor time over the cores %s), metadata "
                    "ratio at most 0.20 (%s), stall at most 50 ms (%s; main thread's own work %s)\n",
                    run.wallMs <= 10000 ? "met" : "missed", run.cpuMs / cores <= 10000 ? "met" : "missed",
                    readMs <= 0.2 * exivMs ? "met" : "missed", run.stall <= 50 ? "met" : "missed",
                    run.stallWork <= 50 ? "met" : "missed");
    }

    if (part("window")) {
        // The screen in a window, as the user clicks "Ordner wählen …" and picks the folder.
        BrowserModel model(folder);
        PhotoSorterView view(model, sorter, [] {});
        view.resize(1100, 800);
        view.show();
        // The first analysis builds a row for every group; the one run again with the
        // groups on show hands back groups alike to those shown.
        sorter.setGroups({});
        const Analysis first = analyse(sorter, folder);
        Bench::checkFound(QStringLiteral("photos the first analysis in the window read"), sorter.lastItems.size(),
                          files.size());
        std::printf("first analysis in the window: %.1f s; longest main-thread stall %lld ms (main thread busy at most "
                    "%.1f ms of it)\n",
                    first.wallMs / 1000.0, static_cast<long long>(first.stall), first.stallWork);
        reportMemory("the first analysis in the window", first, files.size());
        // The groups on show and drawn before the click, as the user sees them.
        QEventLoop onShow;
        QTimer::singleShot(1000, &onShow, &QEventLoop::quit);
        onShow.exec();
        auto* bar = view.findChild<QProgressBar*>();
        QList<int> shown;
        QObject::connect(&sorter, &PhotoSorter::analysisProgressChanged, &view, [&] {
            if (bar && bar->isVisible() && (shown.isEmpty() || shown.last() != bar->value()))
                shown.append(bar->value());
        });
        const Analysis run = analyse(sorter, folder);
        Bench::checkFound(QStringLiteral("photos the analysis in the window read"), sorter.lastItems.size(),
                          files.size());
        std::printf("in the window: %.1f s, processor time %.1f s; longest main-thread stall %lld ms (main thread "
                    "busy at most %.1f ms of it); progress bar showed %lld values from %d to %d of 1000\n",
                    run.wallMs / 1000.0, run.cpuMs / 1000.0, static_cast<long long>(run.stall), run.stallWork,
                    static_cast<long long>(shown.size()), shown.isEmpty() ? 0 : shown.first(),
                    shown.isEmpty() ? 0 : shown.last());
        reportMemory("the analysis in the window", run, files.size());
        // The hand-back to the screen alone: the rows of the groups taken away, built
        // again, laid out and drawn.
        const QList<PhotoGroup> groups = sorter.groups();
        double lapStart = threadCpuMs();
        const auto lap = [&lapStart] {
            const double now = threadCpuMs();
            return now - std::exchange(lapStart, now);
        };
        sorter.setGroups({});
        const double removed = lap();
        sorter.setGroups(groups);
        const double built = lap();
        QCoreApplication::processEvents();
        view.grab();
        const double drawn = lap();
        std::printf("hand-back of %lld groups to the screen, main thread's processor time: rows removed %.1f ms, "
                    "built %.1f ms, laid out and drawn %.1f ms\n",
                    static_cast<long long>(groups.size()), removed, built, drawn);
        const qint64 stall = std::max(run.stall, first.stall);
        const double stallWork = std::max(run.stallWork, first.stallWork);
        const double kept = std::max(run.laterMb - run.beforeMb, first.laterMb - first.beforeMb);
        std::printf("goals: stall at most 50 ms in the window, both analyses (%s; main thread's own work %s); groups "
                    "within 10 s (%s); at most 100 MB more than before each analysis, 5 s after it (%+.0f MB: %s)\n",
                    stall <= 50 ? "met" : "missed", stallWork <= 50 ? "met" : "missed",
                    std::max(run.wallMs, first.wallMs) <= 10000 ? "met" : "missed", kept,
                    kept <= 100 ? "met" : "missed");
    }
    if (part("phones")) {
        // Phone photos in the sorter's screen, under the window's agent button that pulses
        // while the sorter works: the window paints all the while, as the user's does, and
        // its painting hands its larger fills to Qt's pool.
        const QString phoneFolder = root + QStringLiteral("/handyfotos");
        // Asked for alone, the count given is the phone photos'.
        const QStringList phones = phonePhotos(phoneFolder, !smallSet && argc > 1 ? count : kPhonePhotos);
        std::printf("%lld phone photos of 3024 x 4032 pixels (every other one stored lying, marked to be turned) in "
                    "%s\n",
                    static_cast<long long>(phones.size()), qPrintable(phoneFolder));
        BrowserModel model(phoneFolder);
        CleanupAgent agent(defaults);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* button = new AgentToolbarButton(model, agent, sorter, &window);
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(new PhotoSorterView(model, sorter, [] {}, &window), 1);
        window.resize(1100, 840);
        window.show();
        // Its first drawing (fonts, icons, the style) is the window's start, not the analysis.
        idleFor(1000);
        sorter.setGroups({});
        qint64 stall = 0;
        double stallWork = 0;
        double stallWait = 0;
        const auto pass = [&](const char* what) {
            const double load = Bench::loadAverage();
            const Analysis run = analyse(sorter, phoneFolder);
            Bench::checkFound(QStringLiteral("phone photos the analysis read"), sorter.lastItems.size(), phones.size());
            std::printf("phone photos, %s (load average %.1f before): %.1f s, processor time %.1f s; longest main-thread "
                        "stall %lld ms (main thread busy at most %.1f ms of it; waited on other threads or the timer, "
                        "not for a processor, at most %.1f ms of one)\n",
                        what, load, run.wallMs / 1000.0, run.cpuMs / 1000.0, static_cast<long long>(run.stall),
                        run.stallWork, run.stallWait);
            stall = std::max(stall, run.stall);
            stallWork = std::max(stallWork, run.stallWork);
            stallWait = std::max(stallWait, run.stallWait);
        };
        pass("machine as it is");
        {
            const Bench::BusyCores busy(cores);
            pass(qPrintable(QStringLiteral("every core busy (%1 spinning processes)").arg(cores)));
        }
        std::printf("goals: stall at most 50 ms during the phone photos, also with every core busy (%s; main thread's "
                    "own work %s; its waits on other threads %s)\n",
                    stall <= 50 ? "met" : "missed", stallWork <= 50 ? "met" : "missed",
                    stallWait <= 50 ? "met" : "missed");
    }
    return Bench::exitStatus();
}
