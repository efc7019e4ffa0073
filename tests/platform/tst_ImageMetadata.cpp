/*
 * Compares ImageMetadata::read with ImageMetadata::readThroughExiv2 on small images made on the
 * spot. Qt encodes a JPEG, Exiv2 writes the metadata into it, and the bytes are read back as a
 * test row; for damaged variants, the Exif helper finds the places to patch in those bytes. Each
 * row is then written to a file again and read both ways, and the facts must be equal. The
 * expected date is also checked on its own, so an error common to both readers would still show
 * there.
 */
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>

#include <optional>

namespace {

using Entries = QList<std::pair<const char*, const char*>>;

// The position reads 48° 8' 30" south and 11° 34' 45" west, with the seconds as hundredths
// (3000/100). South and west make both coordinates negative, so a reader that ignores the
// references gives wrong signs.
const Entries kCamera{
    {"Exif.Image.Make", "Bench"},
    {"Exif.Photo.DateTimeOriginal", "2023:07:14 18:22:05"},
    {"Exif.GPSInfo.GPSLatitudeRef", "S"},
    {"Exif.GPSInfo.GPSLatitude", "48/1 8/1 3000/100"},
    {"Exif.GPSInfo.GPSLongitudeRef", "W"},
    {"Exif.GPSInfo.GPSLongitude", "11/1 34/1 4500/100"},
};

// Returns an empty path when the file cannot be opened or is written only in part. Empty bytes are
// fine: 0 written equals 0 asked for, and jpeg() uses that to get a path for Qt to save to.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = TestSupport::makeFolder(QStringLiteral("metadata")) + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small JPEG as a camera writes it: the entries in its EXIF segment, in the given
// byte order, and an XMP segment when asked for.
QByteArray jpeg(const Entries& entries, Exiv2::ByteOrder order = Exiv2::littleEndian, bool xmp = false)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = writeFile(QStringLiteral("camera.jpg"), {});
    if (!image.save(path, "JPEG"))
        return {};
    // Without entries and XMP the file stays just as Qt wrote it, never opened by Exiv2.
    if (!entries.isEmpty() || xmp) {
        auto file = Exiv2::ImageFactory::open(Paths::encode(path).toStdString());
        Exiv2::ExifData exif;
        // Assigning text lets Exiv2 parse it by the type of the tag: "48/1 8/1 3000/100" becomes
        // three rationals.
        for (const auto& [key, value] : entries)
            exif[key] = std::string(value);
        file->setExifData(exif);
        // Takes effect in writeMetadata(), which encodes the EXIF data, so it has to be set before
        // that call.
        file->setByteOrder(order);
        if (xmp) {
            Exiv2::XmpData data;
            data["Xmp.dc.title"] = std::string("Urlaub");
            file->setXmpData(data);
        }
        file->writeMetadata();
    }
    return readFile(path);
}

// The places in a JPEG's EXIF data that the damaged variants change.
class Exif {
public:
    // The bytes must hold an EXIF segment. Its signature contains zero bytes, hence the explicit
    // length 6; the TIFF header follows it, and offsets inside the EXIF data count from there.
    // Position and byte order are taken once, so inserting bytes ahead of the header makes this
    // object's positions stale.
    explicit Exif(QByteArray& bytes) : m_bytes(bytes)
    {
        m_tiff = bytes.indexOf(QByteArray("Exif\0\0", 6)) + 6;
        // A TIFF header starts with "II" for little-endian and "MM" for big-endian.
        m_little = bytes.at(m_tiff) == 'I';
    }

    qsizetype tiff() const { return m_tiff; }
    // The segment's length field.
    qsizetype segmentLength() const { return m_tiff - 8; }
    // The header is two bytes of byte order, two of a fixed number and then, at 4, the offset of
    // the first directory.
    qsizetype ifd0() const { return m_tiff + u32(m_tiff + 4); }
    // The file position of the directory entry for tag, -1 when there is none.
    qsizetype entry(qsizetype ifd, int tag) const
    {
        // A directory is a 16-bit count followed by entries of 12 bytes: tag at 0, type at 2,
        // count at 4, value or offset at 8. With ifd at 100, the third entry lies at 100 + 2 + 24
        // = 126.
        const int count = u16(ifd);
        for (int i = 0; i < count; ++i) {
            if (int(u16(ifd + 2 + 12 * i)) == tag)
                return ifd + 2 + 12 * i;
        }
        return -1;
    }
    // The value field of the pointer entry holds the offset of the directory. The tag must exist
    // in IFD0, as the -1 from entry() is not a position.
    qsizetype subIfd(int tag) const { return m_tiff + u32(entry(ifd0(), tag) + 8); }

    uint32_t u16(qsizetype at) const { return number(at, 2); }
    uint32_t u32(qsizetype at) const { return number(at, 4); }
    void put16(qsizetype at, uint32_t value) { put(at, 2, value); }
    void put32(qsizetype at, uint32_t value) { put(at, 4, value); }

private:
    uint32_t number(qsizetype at, int size) const
    {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t(quint8(m_bytes.at(at + (m_little ? i : size - 1 - i)))) << (8 * i);
        return value;
    }
    // Mirrors number(), so a value written here reads back the same. Bits beyond size bytes are
    // dropped.
    void put(qsizetype at, int size, uint32_t value)
    {
        for (int i = 0; i < size; ++i)
            m_bytes[at + (m_little ? i : size - 1 - i)] = char(value >> (8 * i));
    }

    // Refers to the caller's array, so the put calls change the JPEG itself; the array must
    // outlive this object.
    QByteArray& m_bytes;
    qsizetype m_tiff = 0;
    bool m_little = true;
};

// The camera JPEG changed by change.
QByteArray damaged(const std::function<void(QByteArray&, Exif&)>& change)
{
    // Each variant starts from a fresh JPEG, so no change carries over to the next. Since exif
    // refers to bytes, a change may go through either argument.
    QByteArray bytes = jpeg(kCamera);
    Exif exif(bytes);
    change(bytes, exif);
    return bytes;
}

// An APP2 segment with an ICC profile of length bytes whose header names declared.
QByteArray iccSegment(int length, uint32_t declared)
{
    QByteArray segment("\xFF\xE2", 2);
    // The length field counts itself (2), the signature with its chunk numbers (14) and the
    // profile, but not the marker: 200 bytes of profile give 216. The field has 16 bits, so length
    // may be at most 65519.
    const int size = 2 + 14 + length;
    segment += char(size >> 8);
    segment += char(size & 0xFF);
    segment += QByteArray("ICC_PROFILE\0\x01\x01", 14);
    QByteArray profile(length, '\0');
    // A profile begins with its own size as a big-endian 32-bit number, so 4000 becomes 00 00 0F
    // A0. length must be at least 4 to hold it.
    for (int i = 0; i < 4; ++i)
        profile[i] = char(declared >> (24 - 8 * i));
    return segment + profile;
}

// Makes the facts readable in a failure message; a position that is not there shows as nan.
QString describe(const std::optional<ImageMetadata::Facts>& facts)
{
    if (!facts)
        return QStringLiteral("none");
    return QStringLiteral("date %1, place %2 %3, size %4×%5, camera %6, png %7")
        .arg(facts->captured ? facts->captured->toString(Qt::ISODate) : QStringLiteral("none"))
        .arg(facts->position ? facts->position->latitude : qQNaN())
        .arg(facts->position ? facts->position->longitude : qQNaN())
        .arg(facts->pixelSize.width())
        .arg(facts->pixelSize.height())
        .arg(facts->hasCameraMetadata)
        .arg(facts->isPng);
}

} // namespace

class tst_ImageMetadata : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before any other slot, thus also before the data rows below, whose jpeg()
    // calls already use Exiv2.
    void initTestCase() { ImageMetadata::setUp(); }

    // Plain JPEGs are read without Exiv2: every file, plain, odd or damaged, must give
    // exactly the facts that Exiv2 gives for it.
    void readsWhatExiv2Reads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("captured");

        // This EXIF date names no time zone, so it is expected as local time of the machine
        // running the test.
        const QDateTime when(QDate(2023, 7, 14), QTime(18, 22, 5), QTimeZone::systemTimeZone());
        // Works on a copy, so kCamera keeps its values. A key that is not in the list changes
        // nothing.
        const auto with = [](Entries entries, const char* key, const char* value) {
            for (auto& entry : entries) {
                if (qstrcmp(entry.first, key) == 0)
                    entry.second = value;
            }
            return entries;
        };
        QTest::newRow("ohne EXIF") << jpeg({}) << QDateTime();
        QTest::newRow("Kamera") << jpeg(kCamera) << when;
        QTest::newRow("Kamera, Motorola-Reihenfolge") << jpeg(kCamera, Exiv2::bigEndian) << when;
        QTest::newRow("Kamera mit XMP") << jpeg(kCamera, Exiv2::littleEndian, true) << when;
        QTest::newRow("nur Datum") << jpeg({{"Exif.Photo.DateTimeOriginal", "2023:07:14 18:22:05"}}) << when;
        QTest::newRow("Datum mit Leerzeichen")
            << jpeg({{"Exif.Photo.DateTimeOriginal", "  2023:07:14 18:22:05 "}}) << when;
        QTest::newRow("Datum anders geschrieben")
            << jpeg({{"Exif.Photo.DateTimeOriginal", "2023-07-14 18:22:05"}}) << QDateTime();
        // This text has the right form but names no real day, so checking digits and colons alone
        // would let it through.
        QTest::newRow("30. Februar") << jpeg({{"Exif.Photo.DateTimeOriginal", "2023:02:30 10:00:00"}}) << QDateTime();
        QTest::newRow("Stunde 24") << jpeg({{"Exif.Photo.DateTimeOriginal", "2023:07:14 24:00:00"}}) << QDateTime();
        QTest::newRow("Jahr 0") << jpeg({{"Exif.Photo.DateTimeOriginal", "0000:07:14 18:22:05"}}) << QDateTime();
        QTest::newRow("Umlaut im Datum")
            << jpeg({{"Exif.Photo.DateTimeOriginal", "2023:07:14 18:22:0\xc3\xa4"}}) << QDateTime();
        QTest::newRow("Nord und Ost") << jpeg(with(with(kCamera, "Exif.GPSInfo.GPSLatitudeRef", "N"),
                                                  "Exif.GPSInfo.GPSLongitudeRef", "E"))
                                      << when;
        QTest::newRow("Referenz klein geschrieben")
            << jpeg(with(kCamera, "Exif.GPSInfo.GPSLatitudeRef", "s")) << when;
        QTest::newRow("Breite ohne Länge") << jpeg({{"Exif.GPSInfo.GPSLatitude", "48/1 30/1 0/1"}}) << QDateTime();
        QTest::newRow("Breite 2147483647")
            << jpeg(with(kCamera, "Exif.GPSInfo.GPSLatitude", "2147483647/1 0/1 0/1")) << when;
        // The minutes have a zero denominator. Whatever becomes of the position, both readers must
        // agree on it, and the date must survive.
        QTest::newRow("Nenner 0") << jpeg(with(kCamera, "Exif.GPSInfo.GPSLatitude", "48/1 8/0 30/1")) << when;
        QTest::newRow("Kamera ohne Namen") << jpeg({{"Exif.Image.Make", "  "}}) << QDateTime();
        QTest::newRow("nur Modell") << jpeg({{"Exif.Image.Model", "X1"}}) << QDateTime();
        // EXIF data beyond the first read of the file, and a segment across its end.
        static const QByteArray description(40000, 'x');
        QTest::newRow("großes EXIF-Segment")
            << jpeg(Entries(kCamera) << std::pair{"Exif.Image.ImageDescription", description.constData()}) << when;
        QTest::newRow("EXIF hinter einem langen Kommentar")
            << damaged([](QByteArray& bytes, Exif&) {
                   // A comment segment of length 0xFFF0, which includes the two length bytes,
                   // hence the payload of 0xFFF0 - 2. Inserted after the two bytes of SOI, it
                   // moves the EXIF segment back by 65522 bytes.
                   QByteArray comment("\xFF\xFE\xFF\xF0", 4);
                   comment += QByteArray(0xFFF0 - 2, 'k');
                   bytes.insert(2, comment);
               })
            << when;
        // The tags claim 4000×3000 while the image is 16×12, so the readers must also agree on
        // which size counts.
        QTest::newRow("Größe im EXIF")
            << jpeg({{"Exif.Photo.PixelXDimension", "4000"}, {"Exif.Photo.PixelYDimension", "3000"}}) << QDateTime();

        // Damaged and crafted variants of the camera's JPEG.
        QTest::newRow("EXIF-Segment abgeschnitten")
            << damaged([](QByteArray& bytes, Exif& exif) { bytes.truncate(exif.tiff() + 40); }) << QDateTime();
        QTest::newRow("EXIF-Segment länger als die Datei")
            << damaged([](QByteArray& bytes, Exif& exif) {
                   // Sets the length to 0xFFF0, 65520 bytes, far more than this small file has.
                   bytes[exif.segmentLength()] = char(0xFF);
                   bytes[exif.segmentLength() + 1] = char(0xF0);
               })
            << QDateTime();
        QTest::newRow("300 Einträge") << damaged([](QByteArray&, Exif& exif) { exif.put16(exif.ifd0(), 300); })
                                      << QDateTime();
        QTest::newRow("EXIF-Verzeichnis außerhalb")
            << damaged([](QByteArray&, Exif& exif) { exif.put32(exif.entry(exif.ifd0(), 0x8769) + 8, 0x7FFFFFF0); })
            << QDateTime();
        QTest::newRow("EXIF-Verzeichnis ist IFD0")
            << damaged([](QByteArray&, Exif& exif) {
                   // The directory now points to itself. Offsets count from the TIFF header, hence
                   // the subtraction. IFD0 holds no capture date, so none is expected.
                   exif.put32(exif.entry(exif.ifd0(), 0x8769) + 8, uint32_t(exif.ifd0() - exif.tiff()));
               })
            << QDateTime();
        QTest::newRow("GPS-Verzeichnis ist das EXIF-Verzeichnis")
            << damaged([](QByteArray&, Exif& exif) {
                   exif.put32(exif.entry(exif.ifd0(), 0x8825) + 8, exif.u32(exif.entry(exif.ifd0(), 0x8769) + 8));
               })
            << when;
        // Type 7 is a run of undefined bytes; the characters are unchanged, yet they no longer
        // count as a date.
        QTest::newRow("Datum als Bytes")
            << damaged([](QByteArray&, Exif& exif) { exif.put16(exif.entry(exif.subIfd(0x8769), 0x9003) + 2, 7); })
            << QDateTime();
        // The date text does not fit the four bytes of the value field, so that field holds an
        // offset, moved here far past the end.
        QTest::newRow("Datum außerhalb")
            << damaged([](QByteArray&, Exif& exif) { exif.put32(exif.entry(exif.subIfd(0x8769), 0x9003) + 8, 0xFFFFFF00); })
            << QDateTime();
        // Type 4 is a 32-bit integer of 4 bytes where a rational takes 8, so the same count of
        // three now covers half the data.
        QTest::newRow("Breite als Ganzzahlen")
            << damaged([](QByteArray&, Exif& exif) { exif.put16(exif.entry(exif.subIfd(0x8825), 2) + 2, 4); }) << when;
        QTest::newRow("zwei EXIF-Verweise")
            << damaged([](QByteArray&, Exif& exif) { exif.put32(exif.entry(exif.ifd0(), 0x8769) + 4, 2); })
            << QDateTime();
        QTest::newRow("ungültiger TIFF-Kopf")
            << damaged([](QByteArray& bytes, Exif& exif) { bytes[exif.tiff()] = 'X'; }) << QDateTime();
        // The single character picks the overload for a char; as a string literal, "\0" would
        // count as empty and insert nothing.
        QTest::newRow("Füllbyte vor einem Segment")
            << damaged([](QByteArray& bytes, Exif&) { bytes.insert(2, '\0'); }) << when;
        QTest::newRow("Füll-FF vor einem Segment")
            << damaged([](QByteArray& bytes, Exif&) { bytes.insert(2, QByteArray("\xFF\xFF", 2)); }) << when;
        QTest::newRow("zweites SOI") << damaged([](QByteArray& bytes, Exif&) { bytes.insert(2, "\xFF\xD8"); })
                                     << when;
        QTest::newRow("ICC-Profil") << damaged([](QByteArray& bytes, Exif&) { bytes.insert(2, iccSegment(200, 200)); })
                                    << when;
        // The profile declares 120 of its 200 bytes, and the rest passes as padding. Declaring
        // more than is there, as in the next row, costs the file its date.
        QTest::newRow("ICC-Profil mit Füllung")
            << damaged([](QByteArray& bytes, Exif&) { bytes.insert(2, iccSegment(200, 120)); }) << when;
        QTest::newRow("ICC-Profil zu groß")
            << damaged([](QByteArray& bytes, Exif&) { bytes.insert(2, iccSegment(200, 4000)); }) << QDateTime();
        QTest::newRow("nur SOI und EOI") << QByteArray("\xFF\xD8\xFF\xD9", 4) << QDateTime();
        QTest::newRow("nur SOI") << QByteArray("\xFF\xD8", 2) << QDateTime();
        QTest::newRow("Ende ohne Bilddaten")
            << damaged([](QByteArray& bytes, Exif&) {
                   bytes.truncate(bytes.indexOf(QByteArray("\xFF\xDA", 2)));
               })
            << when;
        QTest::newRow("kein Marker nach dem EXIF")
            << damaged([](QByteArray& bytes, Exif& exif) {
                   const qsizetype at = exif.segmentLength();
                   // JPEG lengths are big-endian whatever the TIFF header says, so this one is put
                   // together by hand and not through exif. It counts from its own first byte, so
                   // at plus the length is the end of the segment.
                   const qsizetype end = at + (quint8(bytes.at(at)) << 8 | quint8(bytes.at(at + 1)));
                   // The pattern runs from 0 to 250 and so never contains 0xFF, which leaves no
                   // marker to find in these 100,000 bytes.
                   QByteArray filler(100000, '\0');
                   for (qsizetype i = 0; i < filler.size(); ++i)
                       filler[i] = char(i % 251);
                   bytes = bytes.left(end) + filler;
               })
            << when;
        QImage png(1920, 1080, QImage::Format_RGB32);
        png.fill(Qt::white);
        const QString pngPath = writeFile(QStringLiteral("bild.png"), {});
        png.save(pngPath, "PNG");
        // The test writes these bytes to probe.jpg, so the file name says JPEG while the content
        // is PNG.
        QTest::newRow("PNG") << readFile(pngPath) << QDateTime();
        QTest::newRow("leer") << QByteArray() << QDateTime();
    }
    void readsWhatExiv2Reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, captured);
        const QString path = writeFile(QStringLiteral("probe.jpg"), bytes);
        const std::optional<ImageMetadata::Facts> ours = ImageMetadata::read(path);
        const std::optional<ImageMetadata::Facts> exiv2 = ImageMetadata::readThroughExiv2(path);
        // Two empty results count as equal, so a file that neither reader can read passes here.
        QVERIFY2(ours == exiv2, qPrintable(describe(ours) + QStringLiteral(" / Exiv2: ") + describe(exiv2)));
        // An invalid date in the row covers both a file without any facts and facts without a
        // date.
        QCOMPARE(ours && ours->captured ? *ours->captured : QDateTime(), captured);
    }

    void camerasJpegHasAllItsFacts()
    {
        const std::optional<ImageMetadata::Facts> facts
            = ImageMetadata::read(writeFile(QStringLiteral("kamera.jpg"), jpeg(kCamera, Exiv2::bigEndian)));
        QVERIFY(facts);
        QVERIFY(facts->position);
        // 48 + 8/60 + 30/3600 is about 48.1417, negative for south.
        QCOMPARE(facts->position->latitude, -(48 + 8 / 60.0 + 30 / 3600.0));
        QCOMPARE(facts->position->longitude, -(11 + 34 / 60.0 + 45 / 3600.0));
        QCOMPARE(facts->pixelSize, QSize(16, 12));
        QVERIFY(facts->hasCameraMetadata);
        QVERIFY(!facts->isPng);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_ImageMetadata)
#include "tst_ImageMetadata.moc"
