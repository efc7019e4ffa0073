// Cameras through libgphoto2's directory driver against the gphoto2 command line with
// the same driver on the same folders, in one run: opening and listing a camera of
// 5,000 files (a session until its first listing, against `gphoto2 --list-files`), and
// importing 1 GB in 100 files (a session from opening to the end of its import, against
// `gphoto2 --get-all-files`). Goals: ratios at most 0.5 and 1.1.
#include "BenchSupport.h"

#include "photos/CameraSession.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Both sides use this one name: it goes into the port of our sessions and into the tool's --camera
// argument, so they drive the same driver.
const QString driver = QStringLiteral("Directory Browse");

// Registers the folder, then builds the camera from a port whose "disk:" path matches the --port
// argument given to gphoto2 below. The id is derived from that port and later names the settings
// entry to remove.
Camera cameraOver(const QString& folder, const QString& name)
{
    CameraPorts::addDirectory(folder, name);
    const CameraPort port{driver, QStringLiteral("disk:") + folder, name, {}};
    return Camera{DeviceBrowser::id(port), name, port};
}

// Runs an event loop until done holds for the session, testing it again at each changed signal.
// There is no timeout, so a condition that never holds blocks the run.
void waitFor(CameraSession& session, bool (*done)(const CameraSession&))
{
    QEventLoop loop;
    QObject::connect(&session, &CameraSession::changed, &loop, [&] {
        if (done(session))
            loop.quit();
    });
    // The condition may already hold by now, and then no further signal need come. Entering the
    // loop untested could wait forever.
    if (!done(session))
        loop.exec();
}

// count files of size bytes each directly in folder; done once.
void fill(const QString& folder, int count, qsizetype size)
{
    QDir().mkpath(folder);
    QByteArray data(size, '\0');
    // The product's low byte repeats every 256 bytes, while the shifted part changes every 512, so
    // neighbouring blocks differ: byte 0 is 0, byte 512 is 0 ^ 1 = 1. The whole pattern repeats
    // after 128 KiB.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131) ^ (i >> 9));
    for (int n = 0; n < count; ++n) {
        const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
        // A missing file has size 0 here, so absent and partly written files are both written,
        // while files of full length are kept without a look at their content.
        if (QFileInfo(path).size() != size)
            Bench::writeFile(QFile::encodeName(path), data);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::useOwnHome(); // the import records what it took in the settings
    QCoreApplication app(argc, argv);
    const QString root = Bench::scratchFolder(QStringLiteral("camera"));

    const QString many = root + QStringLiteral("/viele");
    Bench::generateTree(many, 5'000, [](const QByteArray& path, int n) {
        // Sizes run from 64 to 127 bytes, so the listing is dominated by the number of files, not
        // their data.
        Bench::writeFile(path + ".jpg", QByteArray(64 + n % 64, 'x'));
    });
    const Camera listed = cameraOver(many, QStringLiteral("Bench-Liste"));
    int count = 0;
    const double oursList = Bench::bestOf(3, [&] {
        CameraSession session(listed);
        waitFor(session, [](const CameraSession& s) { return s.ready(); });
        count = int(session.files().size());
        session.close();
    });
    const double toolList = Bench::bestOf(3, [&] {
        Bench::runTool(QStringLiteral("gphoto2"), {QStringLiteral("--camera"), driver, QStringLiteral("--port"),
                                                   QStringLiteral("disk:") + many, QStringLiteral("--list-files")});
    });
    Bench::checkFound(QStringLiteral("camera files listed"), count, 5'000);
    Bench::report(QStringLiteral("listing %1 camera files").arg(count), oursList, QStringLiteral("gphoto2 --list-files"),
                  toolList);

    const QString big = root + QStringLiteral("/gross");
    // 100 files of 10 MiB make 1,048,576,000 bytes.
    fill(big, 100, 10 * 1024 * 1024);
    const Camera imported = cameraOver(big, QStringLiteral("Bench-Import"));
    const QString target = root + QStringLiteral("/Ziel");
    auto clearTarget = [&] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
    };
    double oursImport = 1e300;
    // The repetition sits outside bestOf, which gets a single run each time, so that emptying the
    // target is not timed. The minimum is kept by hand, starting from 1e300.
    for (int run = 0; run < 2; ++run) {
        clearTarget();
        oursImport = std::min(oursImport, Bench::bestOf(1, [&] {
            CameraSession session(imported);
            waitFor(session, [](const CameraSession& s) { return s.ready(); });
            QEventLoop loop;
            QObject::connect(&session, &CameraSession::finished, &loop, &QEventLoop::quit);
            session.download(session.files(), target, false, false, false);
            loop.exec();
            session.close();
        }));
    }
    // Must come before the tool's runs, which empty the same target; it sees the files of our last
    // run only.
    Bench::checkFound(QStringLiteral("files imported"), QDir(target).entryList(QDir::Files, QDir::NoSort).size(), 100);
    Defaults::shared().remove(CameraSession::importedKey(imported.id));
    double toolImport = 1e300;
    for (int run = 0; run < 2; ++run) {
        clearTarget();
        toolImport = std::min(toolImport, Bench::bestOf(1, [&] {
            Bench::runTool(QStringLiteral("gphoto2"),
                           {QStringLiteral("--camera"), driver, QStringLiteral("--port"), QStringLiteral("disk:") + big,
                            QStringLiteral("--get-all-files"), QStringLiteral("--force-overwrite"),
                            QStringLiteral("--filename"), target + QStringLiteral("/%f.%C")});
        }));
    }
    Bench::report(QStringLiteral("importing 1 GB in 100 files"), oursImport, QStringLiteral("gphoto2 --get-all-files"),
                  toolImport);
    std::printf("goal: ratios at most 0.50 (listing) and 1.10 (import)\n");
    QDir(target).removeRecursively();
    CameraPorts::clearDirectories();
    return Bench::exitStatus();
}
