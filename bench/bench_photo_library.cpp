// Lists an index of 50,000 assets through PhotosModel::loadAssets over the folder
// library (read on a worker, applied on the main thread) and times it against the
// sqlite3 command line running the same query on the same index. The loads timed
// are reloads of one screen's list, as a change of album or filter makes them.
#include "BenchSupport.h"

#include "photos/FolderPhotoLibrary.h"
#include "photos/PhotoIndex.h"
#include "photos/PhotosModel.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <cstdio>

namespace {

// count empty pictures in the folder, indexed with dates one hour apart; done once.
void generate(const QString& folder, int count)
{
    const QString marker = Paths::appending(folder, QStringLiteral(".bench-fertig"));
    if (QFile::exists(marker))
        return;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QList<PhotoIndex::NewAsset> assets;
    assets.reserve(count);
    const QDateTime start(QDate(2015, 1, 1), QTime(8, 0));
    for (int n = 0; n < count; ++n) {
        PhotoIndex::NewAsset entry;
        entry.relativePath = QStringLiteral("Foto %1.jpg").arg(n);
        entry.originalName = entry.relativePath;
        entry.asset.mediaType = n % 10 == 0 ? PhotoAsset::MediaType::video : PhotoAsset::MediaType::image;
        entry.asset.creationDate = start.addSecs(qint64(n) * 3600);
        entry.asset.location = GeoPosition{48.0 + n % 100 / 100.0, 11.0};
        entry.asset.pixelSize = QSize(4032, 3024);
        Bench::writeFile(Paths::encode(Paths::appending(folder, entry.relativePath)));
        assets.append(std::move(entry));
    }
    auto index = PhotoIndex::open(folder, PhotoIndex::Damaged::setAside);
    if (!index || !(*index)->insert(assets)) {
        std::fprintf(stderr, "could not build the index\n");
        std::exit(1);
    }
    QFile(marker).open(QIODevice::WriteOnly);
}

// What the list shows, in its order: every field that does not differ between two
// generated libraries (identifiers and the dates of taking in do), the dates with
// their offsets.
QByteArray digest(const QList<PhotoAsset>& assets)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const PhotoAsset& asset : assets) {
        const QString line = QStringLiteral("%1|%2|%3,%4|%5|%6x%7\n")
                                 .arg(int(asset.mediaType))
                                 .arg(asset.creationDate ? asset.creationDate->toString(Qt::ISODateWithMs) : QString())
                                 .arg(asset.location ? asset.location->latitude : -1000.0)
                                 .arg(asset.location ? asset.location->longitude : -1000.0)
                                 .arg(asset.duration)
                                 .arg(asset.pixelSize.width())
                                 .arg(asset.pixelSize.height());
        hash.addData(line.toUtf8());
    }
    return hash.result().toHex().left(16);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    const QString folder =
        Paths::appending(Bench::scratchFolder(QStringLiteral("photo-library-%1").arg(count)), QStringLiteral("Fotos"));
    generate(folder, count);

    FolderPhotoLibrary library(folder);
    PhotosModel model(library);
    // The first use opens the index and compares it with the folder; the timing starts
    // after that.
    QEventLoop loop;
    QObject::connect(&library, &FolderPhotoLibrary::synced, &loop, &QEventLoop::quit);
    model.loadAssets();
    if (library.isSyncing())
        loop.exec();
    // A load runs on a worker; it counts until the list is applied on this thread.
    QObject::connect(&model, &PhotosModel::assetsLoaded, &loop, &QEventLoop::quit);
    const auto load = [&] {
        model.loadAssets();
        loop.exec();
    };
    load();

    const QString index = Paths::appending(folder, PhotoIndex::fileName());
    const QStringList sqlite = {
        QStringLiteral("-readonly"), index,
        QStringLiteral("SELECT a.uuid, a.media_type, a.created, a.added, a.latitude, a.longitude, a.duration, a.width,"
                       " a.height FROM assets a ORDER BY a.created DESC, a.id DESC")};
    const double ours = Bench::bestOf(5, load);
    const double theirs = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("sqlite3"), sqlite); });
    // A screen shown anew has no list before it whose memory its first load could
    // fill: that load is timed once, for information.
    PhotosModel shownAnew(library);
    QObject::connect(&shownAnew, &PhotosModel::assetsLoaded, &loop, &QEventLoop::quit);
    const double first = Bench::bestOf(1, [&] {
        shownAnew.loadAssets();
        loop.exec();
    });
    std::printf("digest %s; first load of a screen shown anew %.1f ms\n", digest(model.assets()).constData(), first);
    Bench::checkFound(QStringLiteral("assets listed"), model.assets().size(), count);
    Bench::report(QStringLiteral("loadAssets over %1 assets").arg(count), ours,
                  QStringLiteral("sqlite3 with the same query"), theirs);
    return Bench::exitStatus();
}
