// The photo sorter's two slow steps against standard tools on the same data in one run:
// reading the metadata of 5,000 JPEGs the way the sorter does (PhotoReading::readItem,
// one file after another) against the exiv2 command line printing the same tags of the
// same files, and judging 300 thumbnails (ImageClassifier::observe, one text engine for
// all of them) against the tesseract command line started once per file with the same
// settings. Goal for both: ratio at most 0.5. Last, a crafted 16 MB JPEG (its EXIF,
// then no further marker) read by ImageMetadata against the exiv2 command line: the
// reader scans a bounded start of such a file, whatever its size.
#include "BenchSupport.h"

#include "photosorter/PhotoReading.h"
#include "platform/ImageClassifier.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <cstdio>

namespace {

// count copies of one small photo with a capture date and a place; done once.
QStringList photos(const QString& folder, int count)
{
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/Foto 0.jpg");
    if (!QFile::exists(first)) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 60));
        image.save(first, "JPEG", 85);
        auto file = Exiv2::ImageFactory::open(Paths::encode(first).toStdString());
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = std::string("Bench");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2023:07:14 18:22:05");
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        exif["Exif.GPSInfo.GPSLatitude"] = std::string("48/1 8/1 3000/100");
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
        exif["Exif.GPSInfo.GPSLongitude"] = std::string("11/1 34/1 4500/100");
        file->setExifData(exif);
        file->writeMetadata();
    }
    QStringList paths{first};
    for (int n = 1; n < count; ++n) {
        const QString path = folder + QStringLiteral("/Foto %1.jpg").arg(n);
        if (!QFile::exists(path))
            QFile::copy(first, path);
        paths.append(path);
    }
    return paths;
}

// count thumbnails of 600 pixels: every other one a printed receipt, the rest a plain
// picture; done once.
QStringList thumbnails(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int n = 0; n < count; ++n) {
        const QString path = folder + QStringLiteral("/Bild %1.png").arg(n);
        paths.append(path);
        if (QFile::exists(path))
            continue;
        QImage image(450, 600, QImage::Format_RGB32);
        image.fill(n % 2 ? QColor(200, 180, 120) : Qt::white);
        if (n % 2 == 0) {
            QPainter painter(&image);
            QFont font(QStringLiteral("DejaVu Sans Mono"));
            font.setPixelSize(20);
            painter.setFont(font);
            painter.setPen(Qt::black);
            for (int line = 0; line < 14; ++line)
                painter.drawText(40, 60 + line * 36, QStringLiteral("Artikel %1   %2,%3 EUR").arg(line + n).arg(line + 1).arg(n % 90 + 10));
        }
        image.save(path, "PNG");
    }
    return paths;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    const int pictures = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300;
    const QString root = Bench::scratchFolder(QStringLiteral("photo-sorter"));
    ImageMetadata::setUp();

    const QStringList files = photos(root + QStringLiteral("/fotos-%1").arg(count), count);
    int dated = 0;
    const double readMs = Bench::bestOf(5, [&] {
        dated = 0;
        for (const QString& path : files)
            dated += PhotoReading::readItem(path).date() ? 1 : 0;
    });
    Bench::checkFound(QStringLiteral("pictures with a date of %1").arg(files.size()), dated, files.size());
    QStringList exivArguments{QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLongitude"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("-g"),
                              QStringLiteral("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Image.Make"), QStringLiteral("-g"),
                              QStringLiteral("Exif.Image.Model")};
    exivArguments += files;
    const double exivMs = Bench::bestOf(5, [&] { Bench::runTool(QStringLiteral("exiv2"), exivArguments); });
    Bench::report(QStringLiteral("metadata of %1 JPEGs").arg(files.size()), readMs, QStringLiteral("exiv2"), exivMs);

    const QStringList shown = thumbnails(root + QStringLiteral("/bilder-%1").arg(pictures), pictures);
    int texts = 0;
    const double ourOcrMs = Bench::bestOf(1, [&] {
        texts = 0;
        for (const QString& path : shown)
            texts += ImageClassifier::observe(QImage(path), std::nullopt).characters > 0 ? 1 : 0;
    });
    // Every other thumbnail is a printed receipt.
    Bench::checkFound(QStringLiteral("thumbnails with text of %1").arg(shown.size()), texts);
    const double toolOcrMs = Bench::bestOf(1, [&] {
        for (const QString& path : shown)
            Bench::runTool(QStringLiteral("tesseract"),
                           {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                            QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--dpi"), QStringLiteral("300"),
                            QStringLiteral("-c"), QStringLiteral("load_system_dawg=0"), QStringLiteral("-c"),
                            QStringLiteral("load_freq_dawg=0")});
    });
    Bench::report(QStringLiteral("classifying %1 thumbnails").arg(shown.size()), ourOcrMs, QStringLiteral("tesseract"),
                  toolOcrMs);
    std::printf("goal: both ratios at most 0.50\n");

    // A damaged or crafted JPEG: start and EXIF of a real one, then 16 MB without the
    // marker that ends the metadata.
    const QString crafted = root + QStringLiteral("/kaputt-16mb.jpg");
    if (!QFile::exists(crafted)) {
        // Every segment of a real photo up to its picture data, then no marker at all.
        QFile source(files.first());
        source.open(QIODevice::ReadOnly);
        const QByteArray original = source.readAll();
        qsizetype at = 2;
        while (at + 4 <= original.size() && quint8(original[at]) == 0xFF && quint8(original[at + 1]) != 0xDA)
            at += 2 + (quint8(original[at + 2]) << 8 | quint8(original[at + 3]));
        QByteArray filler(16 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < filler.size(); ++i)
            filler[i] = char(i % 251); // never 0xFF
        QFile out(crafted);
        out.open(QIODevice::WriteOnly);
        out.write(original.left(at) + filler);
    }
    const double craftedMs = Bench::bestOf(3, [&] { ImageMetadata::read(crafted); });
    const double craftedToolMs = Bench::bestOf(3, [&] {
        // Refusing the damaged file is an answer too.
        Bench::runTool(QStringLiteral("exiv2"),
                       {QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-g"),
                        QStringLiteral("Exif.Photo.DateTimeOriginal"), crafted},
                       Bench::Exit::any);
    });
    Bench::report(QStringLiteral("crafted 16 MB JPEG"), craftedMs, QStringLiteral("exiv2"), craftedToolMs);
    return Bench::exitStatus();
}
