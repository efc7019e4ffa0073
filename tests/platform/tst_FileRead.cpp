/*
 * Checks how file content is opened and read, above all that a path which is no regular file is
 * refused without blocking. One table wraps the different readers as functions that say whether
 * they got anything, and hostileTargets runs each of them against a pipe, a device, a socket and a
 * folder. The other tests cover the ordinary side: opening files directly or through links,
 * comparing two files byte by byte, and fitting a picture into a box.
 */
#include "platform/DesktopEntry.h"
#include "platform/FileDigest.h"
#include "platform/FileRead.h"
#include "platform/HeifImage.h"
#include "platform/ImageMetadata.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/PdfText.h"
#include "platform/TextFile.h"
#include "platform/Thumbnailer.h"
#include "platform/UniqueFd.h"
#include "platform/VideoFrame.h"
#include "platform/VideoMetadata.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

using namespace std::chrono_literals;

// Lets the test tables carry this type as a column, since Qt Test passes values through the meta
// type system.
Q_DECLARE_METATYPE(FileRead::Links)

namespace {

// Every reader of file content in this layer, each saying whether it got anything.
const QList<std::pair<const char*, std::function<bool(const QString&)>>>& readers()
{
    // Built on the first call and shared by the rows. A new reader belongs here as a name and a
    // function that returns true when it got something; the name appears in the failure message.
    static const QList<std::pair<const char*, std::function<bool(const QString&)>>> all{
        {"openRegular", [](const QString& path) { return UniqueFd(FileRead::openRegular(Paths::encode(path))).isValid(); }},
        {"device", [](const QString& path) { return FileRead::device(path) != nullptr; }},
        {"sha256", [](const QString& path) { return FileDigest::sha256(path).has_value(); }},
        {"leadingFingerprint",
         [](const QString& path) { return FileDigest::leadingFingerprint(Paths::encode(path), 4096).has_value(); }},
        {"TextFile", [](const QString& path) { return TextFile::readUtf8(Paths::encode(path), 1 << 20).has_value(); }},
        {"ImageMetadata", [](const QString& path) { return ImageMetadata::read(path).has_value(); }},
        {"VideoMetadata", [](const QString& path) { return VideoMetadata::read(path).has_value(); }},
        {"VideoFrame", [](const QString& path) { return !VideoFrame::nearStart(path, 64).isNull(); }},
        {"HeifImage::isHeif", [](const QString& path) { return HeifImage::isHeif(path); }},
        {"HeifImage::read", [](const QString& path) { return !HeifImage::read(path, 64).isNull(); }},
        {"PdfText", [](const QString& path) { return !PdfText::firstPage(path).isEmpty(); }},
        {"Thumbnailer", [](const QString& path) { return !Thumbnailer::make(path, 64).isNull(); }},
        {"Thumbnailer::picture", [](const QString& path) { return !Thumbnailer::picture(path, QSize(64, 32)).isNull(); }},
        {"Thumbnailer::pictureSize", [](const QString& path) { return Thumbnailer::pictureSize(path).isValid(); }},
        {"sameBytes", [](const QString& path) { return FileRead::sameBytes(path, path).ok(); }},
        {"NewFile::copyData",
         [](const QString& path) {
             // open() has to come first, because handle() has no descriptor to give before that.
             // The temporary file is removed when copy goes out of scope.
             QTemporaryFile copy;
             return copy.open() && NewFile::copyData(path, int(copy.handle())).ok();
         }},
        {"DesktopEntry", [](const QString& path) { return !DesktopEntry::keys(path).isEmpty(); }},
    };
    return all;
}

// A listening socket at path, as a program's control socket in a folder would be.
int socketAt(const QString& path)
{
    // bind() is what creates the entry at path, so the path must not exist yet. The caller owns
    // the returned descriptor; -1 stands for failure.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = Paths::encode(path);
    // At most sizeof - 1 bytes are copied, so the last byte of the zeroed address stays as the
    // terminator. On Linux sun_path has 108 bytes, which leaves 107 for the path.
    std::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return -1;
    return fd;
}

} // namespace

class tst_FileRead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hostileTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("refusal"); // errno of openRegular
        QTest::newRow("FIFO ohne Schreiber") << "fifo" << FileRead::kNotRegular;
        QTest::newRow("Verknüpfung auf eine FIFO") << "link to fifo" << FileRead::kNotRegular;
        QTest::newRow("Gerät") << "device" << FileRead::kNotRegular;
        // On Linux open() itself fails with ENXIO for a socket, so this row expects that code and
        // not kNotRegular.
        QTest::newRow("Socket") << "socket" << ENXIO;
        QTest::newRow("Ordner") << "folder" << EISDIR;
    }

    // Each reader gives nothing for what is no regular file, and returns at once: none
    // waits for a writer of a pipe.
    void hostileTargets()
    {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        const QString folder = TestSupport::makeFolder();
        // Named like a photo, so that readers that go by the name try it.
        const QString path = folder + QStringLiteral("/IMG_0001.jpg");
        const QByteArray native = Paths::encode(path);
        // Holds the socket's descriptor until the test returns, early returns from a failed check
        // included. It stays empty for the other kinds.
        UniqueFd socket;
        if (kind == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == QStringLiteral("link to fifo")) {
            // The pipe gets a name of its own and path becomes a link to it. The link's target is
            // relative, so it is looked up in the folder that holds the link.
            QCOMPARE(::mkfifo(Paths::encode(folder + QStringLiteral("/rohr")).constData(), 0600), 0);
            QVERIFY(QFile::link(QStringLiteral("rohr"), path));
        } else if (kind == QStringLiteral("device")) {
            // Reading /dev/null ends at once with no bytes, so a reader that accepted it would see
            // an empty file. sha256, for one, would then return the digest of empty input instead
            // of nothing.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        } else if (kind == QStringLiteral("socket")) {
            socket.reset(socketAt(path));
            QVERIFY(socket);
        } else {
            QCOMPARE(::mkdir(native.constData(), 0700), 0);
        }
        for (const auto& [name, read] : readers()) {
            // Each reader runs on a thread of its own, so one that blocks shows up as a timeout
            // after 60 seconds instead of hanging the test here. The lambda holds copies of the
            // function and the path.
            std::future<bool> got = std::async(std::launch::async, [read = read, path] { return read(path); });
            if (got.wait_for(60s) != std::future_status::ready) {
                // Frees the reader that waits for a writer, so that the test can end.
                const UniqueFd writer(::open(Paths::encode(folder + QStringLiteral("/rohr")).constData(),
                                             O_WRONLY | O_NONBLOCK | O_CLOEXEC));
                // path is the pipe itself in one row and a link to it in another, hence both names
                // are tried. O_NONBLOCK keeps these opens from waiting in turn: without a reader
                // at the pipe they fail with ENXIO.
                const UniqueFd direct(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
                // The future of std::async waits for its thread when destroyed, so leaving through
                // QFAIL would block as well if the reader were still stuck.
                got.wait();
                QFAIL(qPrintable(QStringLiteral("%1 wartet auf einen Schreiber").arg(QLatin1String(name))));
            }
            QVERIFY2(!got.get(), name);
        }
        // Cleared so that the comparison below sees the code openRegular sets and not a leftover
        // from an earlier call.
        errno = 0;
        QVERIFY(!UniqueFd(FileRead::openRegular(native)));
        QCOMPARE(errno, refusal);
    }

    void regularFilesAreRead_data()
    {
        // links is the mode passed to openRegular, throughLink says whether the path is a link to
        // the file, and opens is the expected outcome. The last two rows differ in the mode alone.
        QTest::addColumn<FileRead::Links>("links");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Datei") << FileRead::Links::follow << false << true;
        QTest::newRow("Verknüpfung auf eine Datei") << FileRead::Links::follow << true << true;
        QTest::newRow("Verknüpfung, nicht gefolgt") << FileRead::Links::refuse << true << false;
    }

    void regularFilesAreRead()
    {
        QFETCH(FileRead::Links, links);
        QFETCH(bool, throughLink);
        QFETCH(bool, opens);
        const QString folder = TestSupport::makeFolder();
        const QString file = TestSupport::writeFile(folder + QStringLiteral("/a.txt"), "Inhalt");
        QString path = file;
        if (throughLink) {
            path = folder + QStringLiteral("/verweis.txt");
            QVERIFY(QFile::link(QStringLiteral("a.txt"), path));
        }
        errno = 0;
        const UniqueFd fd(FileRead::openRegular(Paths::encode(path), links));
        QCOMPARE(fd.isValid(), opens);
        if (!opens) {
            // ELOOP is what open() reports when it is told not to follow links and the last name
            // is one.
            QCOMPARE(errno, ELOOP);
            return;
        }
        // Reads wait for data as usual: the descriptor is blocking again.
        QCOMPARE(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
        // A failed read turns into an empty array here and so fails the comparison with the text.
        QCOMPARE(FileRead::all(fd).valueOr({}), QByteArray("Inhalt"));
    }

    void sameBytes_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("same");
        // 3 << 20 is 3145728 bytes. The unequal rows differ as late as possible: one lacks the
        // last byte, the other has it changed at index 3145727, so a comparison that stops early
        // would miss it.
        const QByteArray large(3 << 20, 'x');
        QTest::newRow("gleich") << large << large << true;
        QTest::newRow("leer") << QByteArray() << QByteArray() << true;
        QTest::newRow("anders lang") << large << large.left(large.size() - 1) << false;
        QTest::newRow("letztes Byte anders") << large << QByteArray(large).replace(large.size() - 1, 1, "y") << false;
    }

    void sameBytes()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, same);
        const QString folder = TestSupport::makeFolder();
        const Expected<bool> compared = FileRead::sameBytes(TestSupport::writeFile(folder + QStringLiteral("/a"), first),
                                                            TestSupport::writeFile(folder + QStringLiteral("/b"), second));
        // ok() says that the comparison could be made, the value says how it came out. Unequal
        // files are therefore a result of false and not an error.
        QVERIFY(compared.ok());
        QCOMPARE(*compared, same);
        // A missing file is an error with its errno, not a result of false. The file "a" is the
        // one written above.
        QCOMPARE(FileRead::sameBytes(folder + QStringLiteral("/a"), folder + QStringLiteral("/fehlt")).errorCode(), ENOENT);
    }

    // A picture read into a box fits it without being enlarged, whatever the file's name.
    void pictureInABox()
    {
        QImage drawn(400, 100, QImage::Format_RGB32);
        drawn.fill(Qt::darkGreen);
        const QString folder = TestSupport::makeFolder();
        const QString path = folder + QStringLiteral("/Bild ohne Endung");
        // The name has no extension to tell the format by, so save() is given it explicitly.
        QVERIFY(drawn.save(path, "PNG"));
        QCOMPARE(Thumbnailer::pictureSize(path), QSize(400, 100));
        // The smaller of the two ratios decides: 200/400 is 0.5 and 200/100 is 2, so 400x100
        // becomes 200x50. In the next box the height decides, 50/100 against 800/400, with the
        // same size as result. The third would allow a factor of 2.5, but the picture keeps its
        // 400x100.
        QCOMPARE(Thumbnailer::picture(path, QSize(200, 200)).size(), QSize(200, 50));
        QCOMPARE(Thumbnailer::picture(path, QSize(800, 50)).size(), QSize(200, 50));
        QCOMPARE(Thumbnailer::picture(path, QSize(1000, 1000)).size(), QSize(400, 100));
        // A default QSize is -1x-1 and thus invalid; the answer is a null image, not the picture
        // at full size.
        QVERIFY(Thumbnailer::picture(path, QSize()).isNull());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FileRead)
#include "tst_FileRead.moc"
