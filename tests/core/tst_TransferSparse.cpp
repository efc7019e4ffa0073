// Sparse files keep their holes in copies and moves: a disk image far larger than the
// free space of the target volume that holds little arrives, and takes no more room
// there than its data.
#include "core/TransferEngine.h"
#include "core/TransferState.h"
#include "platform/Paths.h"
#include "TransferTestSupport.h"
#include "support/SparseFile.h"
#include "support/TestMain.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

class tst_TransferSparse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holesStayHoles_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("dataAtTheEnd");
        QTest::newRow("Kopieren, Daten am Ende") << false << true;
        QTest::newRow("Kopieren, Loch am Ende") << false << false;
        QTest::newRow("Verschieben, Daten am Ende") << true << true;
        QTest::newRow("Verschieben, Loch am Ende") << true << false;
    }
    void holesStayHoles()
    {
        QFETCH(bool, move);
        QFETCH(bool, dataAtTheEnd);
        // 8 MiB free for an image of 48 MiB.
        TestSupport::SecondVolume volume(u"size=8m"_s);
        if (!volume.mount->isMounted())
            QSKIP(qPrintable(u"no small volume of our own: "_s + volume.reason));
        const QString source = TestSupport::makeFolder() + u"/Abbild.img"_s;
        QVERIFY(SparseFile::make(source, SparseFile::kImageSize, SparseFile::imagePieces(dataAtTheEnd)));
        if (SparseFile::allocated(source) >= SparseFile::kImageSize / 2)
            QSKIP("the temporary home keeps no holes");
        const QByteArray content = TestSupport::readFile(source);
        const QString target = volume.folder + u"/Abbild.img"_s;

        TransferState state;
        const QStringList failures = TransferEngine::run({{source, target, false}}, move, state);
        QCOMPARE(failures, QStringList());
        QCOMPARE(TestSupport::exists(source), !move);
        QCOMPARE(QFileInfo(target).size(), SparseFile::kImageSize);
        QVERIFY(TestSupport::readFile(target) == content);
        // The data and a little more for the blocks it starts and ends in.
        QVERIFY2(SparseFile::allocated(target) <= 2 * 1024 * 1024, qPrintable(QString::number(SparseFile::allocated(target))));
        QCOMPARE(temporaries(volume.folder), QStringList());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_TransferSparse)
#include "tst_TransferSparse.moc"
