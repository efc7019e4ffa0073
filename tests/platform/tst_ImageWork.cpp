#include "platform/ImageWork.h"
#include "platform/Paths.h"
#include "platform/Thumbnailer.h"
#include "support/HeifFixture.h"
#include "support/HeldPool.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <atomic>
#include <thread>

namespace {

// A picture as a camera's, of soft shapes and fine grain, in colour.
QImage photograph(QSize size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(24));
            line[x] = qRgb((x * 255 / size.width() + grain) % 256, (y * 255 / size.height() + grain) % 256,
                           ((x / 37 + y / 53) % 2 ? 200 : 40) + grain);
        }
    }
    return picture;
}

// The picture as a JPEG file, with the orientation mark given (0: none) written by exiv2.
QString jpegFile(const QImage& picture, const QString& name, int orientation = 0)
{
    const QString path = Paths::appending(TestSupport::makeFolder(QStringLiteral("bilder")), name);
    if (!picture.save(path, "JPEG", 88))
        return {};
    if (orientation != 0
        && !TestSupport::runTool(QStringLiteral("exiv2"),
                                 {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation %1").arg(orientation),
                                  path}))
        return {};
    return path;
}

// The picture as Qt's reader made it by itself (scaling on Qt's pool), as the program read
// pictures before: the size asked of the reader, the picture turned by its mark.
QImage readByQt(const QString& path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize size = turned ? reader.size().transposed() : reader.size();
    if (size.width() > box.width() || size.height() > box.height()) {
        const QSize scaled = size.scaled(box, Qt::KeepAspectRatio);
        reader.setScaledSize(turned ? scaled.transposed() : scaled);
    }
    return reader.read();
}

} // namespace

// Pictures scaled, converted and read by the calling thread alone, never by the pool
// that Qt hands its image work to and that the window's painting waits on; with the
// same outcome as Qt's own scaling and conversion, as far as anyone reading them can tell.
class tst_ImageWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Scaled as Qt's smooth scaling scales, to the bit, shrinking (as the thumbnails and
    // closer looks shrink photos), growing (as a small picture is grown for reading), and
    // shrinking one way while growing the other; premultiplied pictures, and grey ones and
    // those of other formats as large as Qt scales them the same way (small ones it paints).
    void scaledAsQtScales_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("Vorschau aus Achteln") << int(QImage::Format_RGB32) << QSize(1008, 756) << QSize(600, 450);
        QTest::newRow("naeherer Blick") << int(QImage::Format_RGB32) << QSize(2016, 1512) << QSize(1600, 1200);
        QTest::newRow("stark verkleinert") << int(QImage::Format_RGB32) << QSize(4032, 3024) << QSize(64, 48);
        QTest::newRow("vergroessert") << int(QImage::Format_RGB32) << QSize(600, 450) << QSize(1200, 900);
        QTest::newRow("breiter und flacher") << int(QImage::Format_RGB32) << QSize(800, 600) << QSize(1000, 400);
        QTest::newRow("schmaler und hoeher") << int(QImage::Format_RGB32) << QSize(800, 600) << QSize(500, 900);
        QTest::newRow("grau") << int(QImage::Format_Grayscale8) << QSize(2016, 1512) << QSize(1600, 1200);
        QTest::newRow("RGBA wie aus HEIF") << int(QImage::Format_RGBA8888) << QSize(1600, 1200) << QSize(800, 600);
        QTest::newRow("mit Alpha") << int(QImage::Format_ARGB32_Premultiplied) << QSize(1001, 757) << QSize(599, 451);
    }

    void scaledAsQtScales()
    {
        QFETCH(int, format);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QImage picture = photograph(from, 7).convertToFormat(QImage::Format(format));
        if (picture.hasAlphaChannel())
            for (int y = 0; y < from.height(); ++y)
                for (int x = 0; x < from.width(); x += 3)
                    picture.setPixel(x, y, qPremultiply(qRgba(200, 100, 50, (x + y) % 256)));
        const QImage ours = ImageWork::scaled(picture, to);
        QCOMPARE(ours.format(), picture.format());
        const QImage qts = picture.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(ours.convertToFormat(qts.format()), qts);
    }

    // A picture of its own size comes back as it is; fitting never enlarges.
    void fittedNeverEnlarges()
    {
        const QImage picture = photograph(QSize(300, 200), 2);
        QCOMPARE(ImageWork::scaled(picture, picture.size()), picture);
        QCOMPARE(ImageWork::fitted(picture, QSize(600, 600)), picture);
        QCOMPARE(ImageWork::fitted(picture, QSize(150, 150)).size(), QSize(150, 100));
    }

    // Converted band by band, every pixel as Qt converts it, colour space included.
    void convertedAsQtConverts_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("grau") << int(QImage::Format_RGB32) << int(QImage::Format_Grayscale8);
        QTest::newRow("vorvervielfacht") << int(QImage::Format_ARGB32) << int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("24 Bit") << int(QImage::Format_RGB32) << int(QImage::Format_RGB888);
        QTest::newRow("aus RGBA") << int(QImage::Format_RGBA8888) << int(QImage::Format_RGB32);
    }

    void convertedAsQtConverts()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QImage picture = photograph(QSize(1003, 701), 3).convertToFormat(QImage::Format(from));
        picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const QImage ours = ImageWork::converted(picture, QImage::Format(to));
        QCOMPARE(ours, picture.convertToFormat(QImage::Format(to)));
        QCOMPARE(ours.colorSpace(), picture.convertToFormat(QImage::Format(to)).colorSpace());
    }

    // Formats Qt dithers from row to row are not converted in bands.
    void convertedRefusesDitheredFormats()
    {
        const QImage picture = photograph(QSize(800, 600), 1);
        QVERIFY(ImageWork::converted(picture, QImage::Format_Mono).isNull());
        QVERIFY(ImageWork::converted(picture, QImage::Format_Indexed8).isNull());
    }

    // A JPEG is read at the eighths its decoder gives, turned upright by its mark and
    // fitted into the box; other pictures are read whole and fitted. Where the eighths
    // come out whole, a JPEG is the picture Qt's reader gave by itself, to the bit.
    void read_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("asQtRead");
        QTest::newRow("Handyfoto") << QSize(4032, 3024) << 0 << QStringLiteral("jpg") << QSize(600, 450) << true;
        QTest::newRow("hochkant markiert") << QSize(4032, 3024) << 6 << QStringLiteral("jpg") << QSize(450, 600) << true;
        QTest::newRow("gespiegelt markiert") << QSize(3024, 4032) << 2 << QStringLiteral("jpg") << QSize(450, 600)
                                             << true;
        QTest::newRow("ungerade Seiten") << QSize(4031, 3023) << 0 << QStringLiteral("jpg") << QSize(600, 449) << false;
        QTest::newRow("kleiner als die Box") << QSize(500, 300) << 0 << QStringLiteral("jpg") << QSize(500, 300)
                                             << true;
        // Qt's PNG reader scales by a way of its own, a step apart here and there.
        QTest::newRow("PNG") << QSize(2000, 1500) << 0 << QStringLiteral("png") << QSize(600, 450) << false;
    }

    void read()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QString, format);
        QFETCH(QSize, expected);
        QFETCH(bool, asQtRead);
        // A photograph whose left half is red: a mark that turns it puts red on top, one
        // that mirrors it on the right.
        QImage picture = photograph(stored, 9);
        for (int y = 0; y < stored.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)), stored.width() / 2, qRgb(255, 0, 0));
        QString path;
        if (format == u"jpg") {
            path = jpegFile(picture, QStringLiteral("bild.jpg"), orientation);
        } else {
            path = Paths::appending(TestSupport::makeFolder(QStringLiteral("png")), QStringLiteral("bild.png"));
            QVERIFY(picture.save(path, "PNG"));
        }
        QVERIFY(!path.isEmpty());
        const QImage read = Thumbnailer::picture(path, 600);
        QCOMPARE(read.size(), expected);
        const QPoint red = orientation == 6   ? QPoint(expected.width() / 2, expected.height() / 8)
                           : orientation == 2 ? QPoint(expected.width() * 7 / 8, expected.height() / 2)
                                              : QPoint(expected.width() / 8, expected.height() / 2);
        QVERIFY(qRed(read.pixel(red)) > 200 && qGreen(read.pixel(red)) < 60 && qBlue(read.pixel(red)) < 60);
        if (asQtRead)
            QCOMPARE(read, readByQt(path, QSize(600, 600)));
    }

    // With every thread of Qt's image pool held, phone-sized pictures are still read,
    // scaled and converted (JPEG, JPEG marked as turned, PNG, HEIC where libheif can
    // write it, a camera's picture data), while Qt's own scaling of the same picture
    // waits for the pool.
    void workKeepsOffQtsImagePool()
    {
        const QImage phone = photograph(QSize(4032, 3024), 11);
        const QString jpeg = jpegFile(phone, QStringLiteral("handy.jpg"));
        const QString turned = jpegFile(phone, QStringLiteral("hochkant.jpg"), 6);
        const QString png = Paths::appending(TestSupport::makeFolder(QStringLiteral("png")), QStringLiteral("gross.png"));
        QVERIFY(!jpeg.isEmpty() && !turned.isEmpty() && photograph(QSize(2000, 1500), 5).save(png, "PNG"));
        const QString heic = Paths::appending(TestSupport::makeFolder(QStringLiteral("heic")), QStringLiteral("handy.heic"));
        const bool withHeic = TestSupport::writeHeic(phone, heic);
        QByteArray jpegData;
        {
            QBuffer buffer(&jpegData);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(phone.save(&buffer, "JPEG", 88));
        }

        std::atomic<bool> qtScaled = false;
        std::atomic<int> read = 0;
        std::atomic<bool> done = false;
        std::jthread qts;
        std::jthread ours;
        HeldPool held;
        QVERIFY(held.holding());
        qts = std::jthread([&] {
            (void)phone.scaled(QSize(600, 450), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            qtScaled = true;
        });
        ours = std::jthread([&] {
            for (const QString& path : {jpeg, turned, png})
                read += Thumbnailer::picture(path, 600).isNull() ? 0 : 1;
            if (withHeic)
                read += Thumbnailer::picture(heic, 600).isNull() ? 0 : 1;
            QBuffer buffer(&jpegData);
            QImageReader reader(&buffer);
            read += ImageWork::read(reader, QSize(240, 240)).isNull() ? 0 : 1;
            read += ImageWork::converted(phone, QImage::Format_Grayscale8).isNull() ? 0 : 1;
            done = true;
        });
        // Phone-sized pictures under the sanitizers on a busy machine: patience as for an analysis.
        QTRY_VERIFY_WITH_TIMEOUT(done, 300000);
        QCOMPARE(read.load(), withHeic ? 6 : 5);
        // All the while Qt's own scaling waited for the pool.
        QVERIFY(!qtScaled);
        held.release();
        QTRY_VERIFY(qtScaled);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_ImageWork)
#include "tst_ImageWork.moc"
