/*
 * Checks the SHA-256 of whole files and the short fingerprint taken from a file's leading bytes.
 * The tests write real files into folders made for them, so reading from disk is part of what is
 * checked. Results are compared with a digest computed in memory, with a fixed literal or with
 * each other. An unreadable path has to come back as an empty optional, and hashing must leave the
 * file's access time as it was.
 */
#include "platform/FileDigest.h"
#include "platform/Paths.h"
#include "support/TestMain.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>

class tst_FileDigest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("leere Datei") << QByteArray();
        QTest::newRow("ein Byte") << QByteArray("x");
        QTest::newRow("genau ein MiB") << QByteArray(FileDigest::kChunkSize, 'a');
        // Three full chunks and 17 bytes more, so the last read is a short one. The bytes run 0,
        // 31, 62 up to 248, then 28, and repeat after 251 positions.
        QByteArray large(3 * FileDigest::kChunkSize + 17, 0);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 31 % 251);
        QTest::newRow("größer als ein MiB") << large;
    }
    void wholeFile()
    {
        QFETCH(QByteArray, content);
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/f.bin"), content);
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        QCOMPARE(FileDigest::sha256(path), std::optional<QString>(expected));
        // SHA-256 yields 32 bytes, two hex digits each. The comparison above has already returned
        // from the test if the optional was empty, so it can be dereferenced here.
        QCOMPARE(FileDigest::sha256(path)->size(), 64);
    }

    void emptyInputHasTheKnownDigest()
    {
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/leer"));
        // A written-out literal, unlike the expectation in wholeFile, which QCryptographicHash
        // computes.
        QCOMPARE(*FileDigest::sha256(path), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void fingerprintCoversOnlyTheLeadingBytes()
    {
        const QString folder = TestSupport::makeFolder();
        QByteArray content(40000, 'q');
        const QByteArray a = Paths::encode(TestSupport::writeFile(folder + QStringLiteral("/a.bin"), content));
        // The copies build on each other: b.bin differs from a.bin at offset 39999, past the 4096
        // bytes compared first, while c.bin differs at offset 10 as well, which lies within them.
        content[39999] = 'z';
        const QByteArray lateDifference = Paths::encode(TestSupport::writeFile(folder + QStringLiteral("/b.bin"), content));
        content[10] = 'z';
        const QByteArray earlyDifference = Paths::encode(TestSupport::writeFile(folder + QStringLiteral("/c.bin"), content));
        QCOMPARE(FileDigest::leadingFingerprint(a, 4096), FileDigest::leadingFingerprint(lateDifference, 4096));
        QVERIFY(FileDigest::leadingFingerprint(a, 4096) != FileDigest::leadingFingerprint(earlyDifference, 4096));
        // Beyond the end the whole file counts.
        QVERIFY(FileDigest::leadingFingerprint(a, 1 << 20) != FileDigest::leadingFingerprint(lateDifference, 1 << 20));
        // Short files of different length but equal bytes so far differ too.
        const QByteArray shortFile = Paths::encode(TestSupport::writeFile(folder + QStringLiteral("/d.bin"), "qqq"));
        const QByteArray shorter = Paths::encode(TestSupport::writeFile(folder + QStringLiteral("/e.bin"), "qq"));
        QVERIFY(FileDigest::leadingFingerprint(shortFile, 4096) != FileDigest::leadingFingerprint(shorter, 4096));
        QVERIFY(!FileDigest::leadingFingerprint(Paths::encode(folder + QStringLiteral("/fehlt")), 4096));
    }

    void unreadableGivesNothing()
    {
        const QString folder = TestSupport::makeFolder();
        QVERIFY(!FileDigest::sha256(folder + QStringLiteral("/fehlt.pdf")));
        // A folder opens but every read fails.
        QVERIFY(!FileDigest::sha256(folder));
    }

    void readingLeavesTheAccessTimeAlone()
    {
        const QString path = TestSupport::writeFile(TestSupport::makeFolder() + QStringLiteral("/alt.pdf"), "Inhalt");
        // Access time before the modification time: a plain read would update it even
        // on a file system mounted with relatime.
        struct timespec times[2];
        // Index 0 is the access time, index 1 the modification time, in seconds since 1970.
        times[0] = {1'000'000'000, 0};
        times[1] = {1'500'000'000, 0};
        QCOMPARE(utimensat(AT_FDCWD, Paths::encode(path).constData(), times, 0), 0);
        // The digest must succeed, or an unchanged access time would prove nothing. The stat()
        // that follows reads metadata and does not alter that time.
        QVERIFY(FileDigest::sha256(path));
        struct stat info {};
        QCOMPARE(::stat(Paths::encode(path).constData(), &info), 0);
        QCOMPARE(qint64(info.st_atim.tv_sec), qint64(1'000'000'000));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FileDigest)
#include "tst_FileDigest.moc"
