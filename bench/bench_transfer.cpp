// Copies a 1 GB tree of large files and a tree of 10,000 small files with the
// program's engine (through its command-line program orvalis-transfer) and with
// `cp -a --reflink=never`, each into a fresh folder on the same disk, and the large
// files also into a tmpfs (/dev/shm, when it is another volume), and prints the
// ratios. Goals: at most 1.0 for the large files on either target, 1.2 for the small
// ones. It also
// times the progress bookkeeping the engine does for the small tree on its own, and
// what a move of the small files from another volume pays for bringing the copies to
// stable storage before the sources go, against the same move without it (goal: at
// most 1.3).
//
// Moves off a USB stick: 800 photos of 64 KB and 4 films of 200 MB moved off an exFAT
// file system mounted through exfat-fuse (an image of this run's own on a loop device)
// onto the disk, with the engine and with `mv`, each from the same files freshly put on
// the same stick (goal: at most 1.5). On such a volume the engine compares every
// source with its copy before it goes. `bench_transfer stick [OTHER-ENGINE]` runs only
// these rows, and times the command-line program OTHER-ENGINE (another build's
// orvalis-transfer) on the same data in the same run. They need root, mkfs.exfat and
// mount.exfat-fuse; without them they are skipped.
#include "BenchSupport.h"

#include "core/TransferState.h"
#include "platform/Paths.h"
#include "platform/VolumeId.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int kLargeFiles = 8;
constexpr qint64 kLargeSize = 128LL * 1024 * 1024; // 8 × 128 MiB = 1 GiB
constexpr int kSmallFiles = 10000;
constexpr int kSmallFolders = 100;

bool writeFile(const QString& path, qint64 size, std::mt19937_64& random)
{
    const int fd = ::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Incompressible data, written in blocks: nothing a file system could shortcut.
    std::vector<quint64> block(size_t(std::min<qint64>(size, 4 << 20) + 7) / 8);
    bool ok = true;
    for (qint64 done = 0; ok && done < size;) {
        for (quint64& word : block)
            word = random();
        const size_t part = size_t(std::min<qint64>(size - done, qint64(block.size() * 8)));
        ok = ::write(fd, block.data(), part) == ssize_t(part);
        done += qint64(part);
    }
    return ::close(fd) == 0 && ok;
}

QString makeLargeTree()
{
    const QString root = Bench::scratchFolder(QStringLiteral("transfer-source/Gross"));
    if (QFileInfo(root + QStringLiteral("/Teil 2/Film %1.mov").arg(kLargeFiles - 1)).size() == kLargeSize)
        return root;
    std::printf("generating %d files of %lld MiB in %s …\n", kLargeFiles, kLargeSize >> 20, qPrintable(root));
    std::mt19937_64 random(1);
    for (int i = 0; i < kLargeFiles; ++i) {
        const QString folder = root + (i < kLargeFiles / 2 ? QStringLiteral("/Teil 1") : QStringLiteral("/Teil 2"));
        QDir().mkpath(folder);
        if (!writeFile(folder + QStringLiteral("/Film %1.mov").arg(i), kLargeSize, random))
            std::perror("write");
    }
    return root;
}

QString makeSmallTree()
{
    const QString root = Bench::scratchFolder(QStringLiteral("transfer-source/Klein"));
    const QString last = root + QStringLiteral("/Ordner %1/Notiz %2.txt").arg(kSmallFolders - 1).arg(kSmallFiles - 1);
    if (QFileInfo::exists(last))
        return root;
    std::printf("generating %d small files in %s …\n", kSmallFiles, qPrintable(root));
    std::mt19937_64 random(2);
    for (int i = 0; i < kSmallFiles; ++i) {
        const QString folder = root + QStringLiteral("/Ordner %1").arg(i % kSmallFolders);
        if (i < kSmallFolders)
            QDir().mkpath(folder);
        if (!writeFile(folder + QStringLiteral("/Notiz %1.txt").arg(i), 512 + qint64(random() % 15872), random))
            std::perror("write");
    }
    return root;
}

// This run's own folder in the tmpfs /dev/shm, for the targets of the tmpfs runs and
// the sources of the moves.
QString memoryFolder()
{
    static const QString folder = Bench::uniqueFolder(QStringLiteral("/dev/shm"));
    return folder;
}

// A fresh, empty target folder (below base when given, else on the disk); the old one
// is deleted and the disk synced outside the timing, so neither run pays for the
// other's write-back.
QString freshTarget(const QString& name, const QString& base = {})
{
    const QString target = base.isEmpty() ? Bench::scratchFolder(QStringLiteral("transfer-target/") + name)
                                          : base + u'/' + name;
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    ::sync();
    return target;
}

// Milliseconds of one run; a failed run prints what the program said and counts as
// infinitely slow, so it never becomes the best time.
double timeOnce(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool finished = process.waitForStarted() && process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return ms;
    Bench::failed(QStringLiteral("%1 (exit %2): %3")
                      .arg(program)
                      .arg(process.exitCode())
                      .arg(QString::fromLocal8Bit(process.readAllStandardError().left(2000))));
    return std::numeric_limits<double>::infinity();
}

// Returns our best time in milliseconds. The targets lie below targetBase when given,
// else on the disk.
double compare(const QString& what, const QString& source, const QString& targetBase = {})
{
    const QString engine = QStringLiteral(ORVALIS_TRANSFER_CLI);
    const QString cp = QStringLiteral("cp");
    double ours = std::numeric_limits<double>::infinity();
    double theirs = std::numeric_limits<double>::infinity();
    const auto runEngine = [&] {
        const QString target = freshTarget(QStringLiteral("engine"), targetBase);
        return timeOnce(engine, {source, target});
    };
    const auto runCp = [&] {
        const QString target = freshTarget(QStringLiteral("cp"), targetBase);
        return timeOnce(cp, {QStringLiteral("-a"), QStringLiteral("--reflink=never"), source, target + u'/'});
    };
    // Write-back makes single runs noisy: one untimed run each warms the page cache,
    // then the best of several, taking turns at going first.
    for (int run = 0; run < 7; ++run) {
        const bool engineFirst = run % 2 == 0;
        const double first = engineFirst ? runEngine() : runCp();
        const double second = engineFirst ? runCp() : runEngine();
        if (run == 0)
            continue;
        ours = std::min(ours, engineFirst ? first : second);
        theirs = std::min(theirs, engineFirst ? second : first);
    }
    QDir(targetBase.isEmpty() ? Bench::scratchFolder(QStringLiteral("transfer-target")) : targetBase)
        .removeRecursively();
    Bench::report(what, ours, QStringLiteral("cp -a --reflink=never"), theirs);
    return ours;
}

// What the progress counters cost for one pass over the small tree: three locked
// updates per file, as the engine makes them.
void progressCost(double engineMs)
{
    TransferState state;
    const QString name = QStringLiteral("Notiz 1234.txt");
    const double ms = Bench::bestOf(5, [&] {
        for (int i = 0; i < kSmallFiles; ++i) {
            state.startFile(name);
            state.fileProgress(4096);
            state.finishFile(4096);
        }
    });
    std::printf("progress bookkeeping for %d files: %.2f ms, %.2f %% of the engine's copy\n", kSmallFiles, ms,
                std::isfinite(engineMs) && engineMs > 0 ? 100.0 * ms / engineMs : 0.0);
}

// A move of the small tree from a second volume (/dev/shm) onto the disk, with and
// without the flush before the sources are deleted. Each run moves a fresh copy of
// the tree, staged outside the timing.
void flushCost(const QString& smallTree)
{
    if (VolumeId::same(QStringLiteral("/dev/shm"), Bench::scratchFolder(QStringLiteral("transfer-target")))) {
        std::printf("moving with flush: skipped, /dev/shm is no second volume here\n");
        return;
    }
    const QString staging = memoryFolder() + QStringLiteral("/move");
    const QString engine = QStringLiteral(ORVALIS_TRANSFER_CLI);
    const auto runMove = [&](bool flush) {
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        if (!Bench::runTool(QStringLiteral("cp"), {QStringLiteral("-a"), smallTree, staging + u'/'}))
            return std::numeric_limits<double>::infinity();
        const QString target = freshTarget(QStringLiteral("move"));
        QStringList arguments{QStringLiteral("--move")};
        if (!flush)
            arguments.append(QStringLiteral("--no-flush"));
        arguments << staging + u'/' + Paths::fileName(smallTree) << target;
        return timeOnce(engine, arguments);
    };
    double withFlush = std::numeric_limits<double>::infinity();
    double without = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 5; ++run) {
        const bool flushFirst = run % 2 == 0;
        const double first = runMove(flushFirst);
        const double second = runMove(!flushFirst);
        withFlush = std::min(withFlush, flushFirst ? first : second);
        without = std::min(without, flushFirst ? second : first);
    }
    QDir(staging).removeRecursively();
    QDir(Bench::scratchFolder(QStringLiteral("transfer-target"))).removeRecursively();
    if (!std::isfinite(withFlush) || !std::isfinite(without)) {
        Bench::failed(QStringLiteral("moving %1 small files across volumes: no run worked, no ratio").arg(kSmallFiles));
        return;
    }
    std::printf("moving %d small files across volumes: with flush %.1f ms, without %.1f ms, ratio %.2f (goal: at most 1.30)\n",
                kSmallFiles, withFlush, without, without > 0 ? withFlush / without : 0.0);
    std::fflush(stdout);
}

// An exFAT file system in an image file of this run's own, mounted through exfat-fuse on
// a loop device below the run's folder; unmounted when it goes, and by the run's end
// however that comes (BenchSupport ends the FUSE daemon and unmounts what is below its
// folders).
class Stick final {
public:
    explicit Stick(qint64 size)
    {
        if (::geteuid() != 0) {
            m_missing = QStringLiteral("mounting needs root");
            return;
        }
        for (const QString& tool : {QStringLiteral("mkfs.exfat"), QStringLiteral("mount.exfat-fuse")}) {
            const QStringList system{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
            if (QStandardPaths::findExecutable(tool).isEmpty()
                && QStandardPaths::findExecutable(tool, system).isEmpty()) {
                m_missing = tool + QStringLiteral(" is not installed (packages exfatprogs, exfat-fuse)");
                return;
            }
        }
        const QString image = Bench::scratchFolder(QStringLiteral("stick.img"));
        QDir(image).removeRecursively();
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
            Bench::failed(QStringLiteral("cannot make the stick's image"));
            return;
        }
        file.close();
        const QString folder = Bench::scratchFolder(QStringLiteral("stick"));
        QDir().mkpath(folder);
        const QStringList mount{QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"),
                                QStringLiteral("exfat-fuse"), image, folder};
        if (Bench::runTool(QStringLiteral("mkfs.exfat"), {image}) && Bench::runTool(QStringLiteral("mount"), mount))
            m_folder = folder;
    }
    // Unmounted, its FUSE daemon ends and gives the loop device back.
    ~Stick()
    {
        if (!m_folder.isEmpty() && ::umount2(Paths::encode(m_folder).constData(), 0) != 0)
            ::umount2(Paths::encode(m_folder).constData(), MNT_DETACH);
    }
    Stick(const Stick&) = delete;
    Stick& operator=(const Stick&) = delete;

    // Empty when it could not be mounted.
    QString folder() const { return m_folder; }
    // Why it was not even tried; empty when it was.
    QString missing() const { return m_missing; }

private:
    QString m_folder;
    QString m_missing;
};

// A folder of count files of size random bytes each, made once.
QString makeStickSource(const QString& name, int count, qint64 size, const QString& fileName)
{
    const QString root = Bench::scratchFolder(QStringLiteral("stick-source/") + name);
    if (QFileInfo(root + u'/' + fileName.arg(count)).size() == size)
        return root;
    std::printf("generating %d files of %lld KB in %s …\n", count, size >> 10, qPrintable(root));
    std::fflush(stdout);
    QDir().mkpath(root);
    std::mt19937_64 random{quint64(count)};
    for (int i = 1; i <= count; ++i) {
        if (!writeFile(root + u'/' + fileName.arg(i), size, random))
            std::perror("write");
    }
    return root;
}

// Moves the folder source, put freshly on the stick before each run, onto the disk
// with the engine and with mv (and with other, another build's engine, when given),
// taking turns at going first; prints the ratios.
void compareStickMove(const Stick& stick, const QString& what, const QString& source, int files, const QString& other)
{
    const QString name = Paths::fileName(source);
    const QString onStick = stick.folder() + u'/' + name;
    struct Mover {
        QString label;
        std::function<QStringList(const QString& target)> arguments;
        QString program;
        double best = std::numeric_limits<double>::infinity();
    };
    const auto engine = [&](const QString& target) { return QStringList{QStringLiteral("--move"), onStick, target}; };
    const auto mv = [&](const QString& target) { return QStringList{onStick, target + u'/'}; };
    std::vector<Mover> movers{{QStringLiteral("ours"), engine, QStringLiteral(ORVALIS_TRANSFER_CLI)},
                              {QStringLiteral("mv"), mv, QStringLiteral("mv")}};
    if (!other.isEmpty())
        movers.push_back({QStringLiteral("other build"), engine, other});
    constexpr int kRuns = 5;
    for (int run = 0; run < kRuns; ++run) {
        for (size_t turn = 0; turn < movers.size(); ++turn) {
            Mover& mover = movers[(size_t(run) + turn) % movers.size()];
            // Staged outside the timing: the files on the stick, everything written out.
            QDir(onStick).removeRecursively();
            if (!Bench::runTool(QStringLiteral("cp"), {QStringLiteral("-r"), source, stick.folder() + u'/'}))
                return;
            const QString target = freshTarget(QStringLiteral("from-stick"));
            const double ms = timeOnce(mover.program, mover.arguments(target));
            const qsizetype arrived = QDir(target + u'/' + name).entryList(QDir::Files).size();
            if (std::isfinite(ms) && (arrived != files || QFileInfo::exists(onStick))) {
                const QString stick = QFileInfo::exists(onStick) ? QStringLiteral("still holds")
                                                                 : QStringLiteral("no longer holds");
                Bench::failed(QStringLiteral("%1 moved %2 of %3 files, and the stick %4 the folder")
                                  .arg(mover.label)
                                  .arg(arrived)
                                  .arg(files)
                                  .arg(stick));
                continue;
            }
            mover.best = std::min(mover.best, ms);
        }
    }
    QDir(Bench::scratchFolder(QStringLiteral("transfer-target"))).removeRecursively();
    Bench::report(what, movers[0].best, QStringLiteral("mv"), movers[1].best);
    std::printf("  goal: at most 1.50 (load %.1f)\n", Bench::loadAverage());
    if (!other.isEmpty())
        Bench::report(what + QStringLiteral(" (the other build)"), movers[2].best, QStringLiteral("mv"),
                      movers[1].best);
    std::fflush(stdout);
}

void stickMoves(const QString& other)
{
    constexpr int kPhotos = 800;
    constexpr qint64 kPhotoSize = 64 * 1024;
    constexpr int kFilms = 4;
    constexpr qint64 kFilmSize = 200LL * 1024 * 1024;
    const Stick stick(kFilms * kFilmSize + 400LL * 1024 * 1024);
    if (!stick.missing().isEmpty()) {
        std::printf("moving off an exFAT stick: skipped, %s\n", qPrintable(stick.missing()));
        return;
    }
    if (stick.folder().isEmpty()) {
        Bench::failed(QStringLiteral("the exFAT stick could not be made or mounted"));
        return;
    }
    compareStickMove(stick, QStringLiteral("moving %1 photos of 64 KB off an exFAT stick").arg(kPhotos),
                     makeStickSource(QStringLiteral("Fotos"), kPhotos, kPhotoSize, QStringLiteral("IMG_%1.jpg")),
                     kPhotos, other);
    compareStickMove(stick, QStringLiteral("moving %1 films of 200 MB off an exFAT stick").arg(kFilms),
                     makeStickSource(QStringLiteral("Filme"), kFilms, kFilmSize, QStringLiteral("Film %1.mov")), kFilms,
                     other);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (argc > 1 && QByteArray(argv[1]) == "stick") {
        stickMoves(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        return Bench::exitStatus();
    }
    const QString largeTree = makeLargeTree();
    compare(QStringLiteral("copying 1 GiB in %1 large files").arg(kLargeFiles), largeTree);
    if (VolumeId::same(QStringLiteral("/dev/shm"), Bench::scratchFolder(QStringLiteral("transfer-target"))))
        std::printf("copying to tmpfs: skipped, /dev/shm is no second volume here\n");
    else
        compare(QStringLiteral("copying 1 GiB in %1 large files to tmpfs").arg(kLargeFiles), largeTree,
                memoryFolder() + QStringLiteral("/target"));
    const QString smallTree = makeSmallTree();
    progressCost(compare(QStringLiteral("copying %1 small files").arg(kSmallFiles), smallTree));
    flushCost(smallTree);
    stickMoves({});
    return Bench::exitStatus();
}
