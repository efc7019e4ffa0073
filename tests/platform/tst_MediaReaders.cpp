#include "platform/HeifImage.h"
#include "platform/Paths.h"
#include "platform/VideoFrame.h"
#include "platform/VideoMetadata.h"
#include "support/HeifFixture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>

// The program's own readers of videos and HEIF pictures read through the descriptor
// they opened: the files they read keep their access time, so that the folder
// analysis still sees them as never opened.
class tst_MediaReaders : public QObject {
    Q_OBJECT

private:
    QString m_folder;
    QString m_video;
    QString m_heic;

    // A fresh copy of the fixture whose access time lies before its modification time:
    // any read by name then moves the access time, also under "relatime".
    static QString unreadCopy(const QString& fixture, const QString& path)
    {
        if (!QFile::copy(fixture, path))
            return {};
        const struct timespec times[2] = {{1'000'000'000, 0}, {1'500'000'000, 0}};
        if (::utimensat(AT_FDCWD, Paths::encode(path).constData(), times, 0) != 0)
            return {};
        return path;
    }

    // Whether the shared library of that name is loaded into this process.
    static bool loaded(const QByteArray& library)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray('/' + library));
    }

    static qint64 accessed(const QString& path)
    {
        struct stat facts {};
        return ::stat(Paths::encode(path).constData(), &facts) == 0 ? qint64(facts.st_atim.tv_sec) : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = TestSupport::makeFolder(QStringLiteral("medien"));
        m_video = m_folder + QStringLiteral("/vorlage.mp4");
        const auto made = TestSupport::runTool(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=blue:s=32x24:d=1:r=5"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-metadata"), QStringLiteral("creation_time=2024-05-01T10:00:00Z"), QStringLiteral("-y"),
             m_video});
        if (!made)
            m_video.clear();
        m_heic = m_folder + QStringLiteral("/vorlage.heic");
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        if (!TestSupport::writeHeic(picture, m_heic))
            m_heic.clear();
    }

    // FFmpeg's libraries bring about a hundred others; the program loads them for its
    // first video, not at every start. Runs before any other test reads a video.
    void videoLibrariesLoadWithTheFirstVideo()
    {
        if (m_video.isEmpty())
            QSKIP("ffmpeg is missing");
        QVERIFY(!loaded("libavformat.so"));
        QVERIFY(!loaded("libavcodec.so"));
        QVERIFY(VideoMetadata::read(m_video).has_value());
        QVERIFY(loaded("libavformat.so"));
        QVERIFY(!VideoFrame::nearStart(m_video, 32).isNull());
        QVERIFY(loaded("libswscale.so"));
    }

    void readingLeavesTheAccessTimeAlone_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("Bild aus einem Video") << QStringLiteral("frame");
        QTest::newRow("Daten eines Videos") << QStringLiteral("metadata");
        QTest::newRow("HEIF-Bild") << QStringLiteral("heif");
    }
    void readingLeavesTheAccessTimeAlone()
    {
        QFETCH(QString, reader);
        const QString fixture = reader == u"heif" ? m_heic : m_video;
        if (fixture.isEmpty())
            QSKIP(reader == u"heif" ? "libheif has no HEVC encoder here" : "ffmpeg is missing");
        // Where the file system keeps no read times, there is nothing to leave alone.
        const QString control = unreadCopy(fixture, m_folder + QStringLiteral("/gelesen-") + reader);
        QVERIFY(!control.isEmpty());
        QVERIFY(!TestSupport::readFile(control).isEmpty());
        if (accessed(control) == 1'000'000'000)
            QSKIP("the temporary folder is mounted without access times (noatime)");

        const QString path = unreadCopy(fixture, m_folder + QStringLiteral("/ungelesen-") + reader);
        QVERIFY(!path.isEmpty());
        if (reader == u"frame") {
            const QImage frame = VideoFrame::nearStart(path, 100);
            QCOMPARE(frame.size(), QSize(32, 24));
            QVERIFY(frame.pixelColor(16, 12).blue() > 200);
        } else if (reader == u"metadata") {
            const std::optional<VideoMetadata::Facts> facts = VideoMetadata::read(path);
            QVERIFY(facts);
            QCOMPARE(facts->created, std::optional(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)));
            QCOMPARE(facts->pixelSize, QSize(32, 24));
        } else {
            QVERIFY(HeifImage::isHeif(path));
            // Stored turned, shown upright.
            const QImage image = HeifImage::read(path, 1000);
            QCOMPARE(image.size(), QSize(32, 64));
            QVERIFY(image.pixelColor(16, 32).red() > 200);
        }
        QCOMPARE(accessed(path), qint64(1'000'000'000));
    }

    void unreadableFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("leer") << QByteArray();
        QTest::newRow("kein Video") << QByteArray("Dies ist kein Video, nur Text.");
        QTest::newRow("abgeschnitten") << QByteArray("\x00\x00\x00\x18" "ftypmp42", 12);
    }
    void unreadableFilesGiveNothing()
    {
        QFETCH(QByteArray, content);
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/kaputt.mp4"), content);
        QVERIFY(VideoFrame::nearStart(path, 100).isNull());
        QVERIFY(HeifImage::read(path, 100).isNull());
        // A truncated container may still be opened; it names no date.
        const auto facts = VideoMetadata::read(path);
        QVERIFY(!facts || !facts->created);
        // A pipe named like a video is refused at once.
        const QString pipe = TestSupport::makeFolder() + QStringLiteral("/rohr.mp4");
        QCOMPARE(::mkfifo(Paths::encode(pipe).constData(), 0600), 0);
        QVERIFY(!VideoMetadata::read(pipe));
        QVERIFY(VideoFrame::nearStart(pipe, 100).isNull());
        QVERIFY(HeifImage::read(pipe, 100).isNull());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MediaReaders)
#include "tst_MediaReaders.moc"
