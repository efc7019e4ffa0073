#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "features/BatchRenameSheet.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "support/Buttons.h"
#include "support/ShareMountTable.h"
#include "support/StoppingShare.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include "BatchRenameFixture.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

using namespace BatchRenameFixture;

namespace {

// The sheet of the items, once their folders are settled.
std::unique_ptr<BatchRenameSheet> settledSheet(const QStringList& urls)
{
    auto sheet = std::make_unique<BatchRenameSheet>(urls, [] {});
    // A sheet that never gets there fails at its first look at "Umbenennen".
    (void)QTest::qWaitFor([&sheet] { return !sheet->settling(); }, TestSupport::kPatience);
    return sheet;
}

void typeBase(BatchRenameSheet& sheet, const QString& text)
{
    sheet.findChild<QLineEdit*>(QStringLiteral("base"))->setText(text);
}

QPushButton* renameButton(const BatchRenameSheet& sheet)
{
    return TestSupport::buttonNamed(&sheet, QStringLiteral("Umbenennen"));
}

// A batch of "a.jpg" and "b.jpg" on a share that can be written, renamed to "Urlaub …"
// in a sheet whose leaving closes it as the window's does: the share stops answering
// once the sheet has found the new names free, and "Umbenennen" is clicked.
struct WaitingBatch {
    TestSupport::StoppingShare share{{}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}, {},
                                     TestSupport::StoppingShare::Kind::writable};
    std::unique_ptr<BatchRenameSheet> sheet;
    int left = 0; // times the sheet was left

    // True once the batch waits on the (mounted) share.
    bool waits()
    {
        Volumes::refresh();
        // The share has answered once (the kernel's greeting with it) before it stops.
        if (!QFileInfo::exists(share.path()))
            return false;
        const QStringList urls{Paths::appending(share.path(), QStringLiteral("a.jpg")),
                               Paths::appending(share.path(), QStringLiteral("b.jpg"))};
        sheet = std::make_unique<BatchRenameSheet>(urls, [this] {
            ++left;
            static_cast<QDialog*>(sheet.get())->done(QDialog::Rejected);
        });
        sheet->show();
        const auto ready = [this] { return !sheet->settling() && sheet->datesRead(); };
        if (!QTest::qWaitForWindowExposed(sheet.get()) || !QTest::qWaitFor(ready, TestSupport::kPatience))
            return false;
        typeBase(*sheet, QStringLiteral("Urlaub"));
        if (!QTest::qWaitFor([this] { return renameButton(*sheet)->isEnabled(); }, TestSupport::kPatience))
            return false;
        share.stopAnswering();
        renameButton(*sheet)->click();
        return sheet->busy() && QTest::qWaitFor([this] { return share.waiting() > 0; }, TestSupport::kPatience);
    }
};

} // namespace

// Batch renaming in a folder on a share: whether a new name is taken is asked on a
// worker, and the window's thread asks the share nothing, also when the share has
// stopped answering; while the share answers the sheet ends as it does in a local
// folder.
class tst_BatchRenameOnShares : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { Volumes::refresh(); }
    void cleanup()
    {
        Volumes::setMountTableFile({});
        Volumes::refresh();
    }

    // Every edit after the share stopped answering: the sheet shows the new names,
    // says what it waits for and renames nothing meanwhile.
    void editsOnAStoppedShare()
    {
        TestSupport::StoppingShare share({}, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        // The share has answered once (the kernel's greeting with it) before it stops.
        QVERIFY(QFileInfo::exists(share.path()));
        const QStringList urls{Paths::appending(share.path(), QStringLiteral("a.jpg")),
                               Paths::appending(share.path(), QStringLiteral("b.jpg"))};
        std::unique_ptr<BatchRenameSheet> sheet = settledSheet(urls);
        // While the share answers: the dates are read and the first plan checked.
        QTRY_VERIFY(sheet->datesRead() && sheet->message().isEmpty());
        QVERIFY(renameButton(*sheet)->isEnabled());
        share.stopAnswering();

        for (const QString& base : {QStringLiteral("Urlaub"), QStringLiteral("Urlaub 2026")}) {
            typeBase(*sheet, base);
            QCOMPARE(sheet->previewNames(),
                     (QStringList{base + QStringLiteral(" – 01.jpg"), base + QStringLiteral(" – 02.jpg")}));
            QCOMPARE(share.askedByWindow(), QStringList());
            QCOMPARE(sheet->message(), PaneWait::text());
            QVERIFY(!renameButton(*sheet)->isEnabled());
        }
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        QVERIFY(!sheet->busy());
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // The same folder as a local folder and as a share that answers (the mount table
    // calls it cifs): the same message and the same names. The name typed first,
    // "Ferien", is taken: its answer is never shown once "Urlaub" has been typed.
    void answersMatchALocalFolder_data()
    {
        QTest::addColumn<bool>("onShare");
        QTest::addColumn<QString>("other"); // in the folder before the sheet opens
        QTest::addColumn<QString>("takenLater"); // made after the check, before "Umbenennen"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("names"); // in the folder at the end, beside "Ferien – 01.jpg"
        const QString taken1 = QStringLiteral("„Urlaub – 01.jpg“ gibt es in diesem Ordner schon.");
        const QString taken2 = QStringLiteral("„Urlaub – 02.jpg“ gibt es in diesem Ordner schon.");
        for (const bool onShare : {false, true}) {
            const QString where = onShare ? QStringLiteral("Freigabe, ") : QStringLiteral("lokal, ");
            QTest::addRow("%s", qPrintable(where + QStringLiteral("frei")))
                << onShare << QString() << QString() << QString()
                << QStringList{"Urlaub – 01.jpg", "Urlaub – 02.jpg"};
            QTest::addRow("%s", qPrintable(where + QStringLiteral("vergeben")))
                << onShare << QStringLiteral("Urlaub – 02.jpg") << QString() << taken2
                << QStringList{"Urlaub – 02.jpg", "a.jpg", "b.jpg"};
            QTest::addRow("%s", qPrintable(where + QStringLiteral("vergeben vor dem Umbenennen")))
                << onShare << QString() << QStringLiteral("Urlaub – 01.jpg") << taken1
                << QStringList{"Urlaub – 01.jpg", "a.jpg", "b.jpg"};
        }
    }
    void answersMatchALocalFolder()
    {
        QFETCH(bool, onShare);
        QFETCH(QString, other);
        QFETCH(QString, takenLater);
        QFETCH(QString, message);
        QFETCH(QStringList, names);
        const QString folder = TestSupport::realFolder(QStringLiteral("Fotos"));
        const QStringList urls = makeItems(folder, {"a.jpg", "b.jpg"});
        makeItems(folder, {QStringLiteral("Ferien – 01.jpg")});
        if (!other.isEmpty())
            makeItems(folder, {other});
        if (onShare)
            TestSupport::mountAsShare(folder);
        QCOMPARE(PaneWait::mayHang({folder}), onShare);
        std::unique_ptr<BatchRenameSheet> sheet = settledSheet(urls);

        typeBase(*sheet, QStringLiteral("Ferien"));
        typeBase(*sheet, QStringLiteral("Urlaub"));
        if (onShare) {
            QCOMPARE(sheet->message(), PaneWait::text());
            QVERIFY(!renameButton(*sheet)->isEnabled());
        }
        QTRY_VERIFY(sheet->message() != PaneWait::text());
        QCOMPARE(sheet->message(), takenLater.isEmpty() ? message : QString());
        QCOMPARE(renameButton(*sheet)->isEnabled(), message.isEmpty() || !takenLater.isEmpty());

        if (renameButton(*sheet)->isEnabled()) {
            if (!takenLater.isEmpty())
                makeItems(folder, {takenLater});
            QSignalSpy finished(sheet.get(), &BatchRenameSheet::workFinished);
            renameButton(*sheet)->click();
            QVERIFY(finished.wait(TestSupport::kPatience));
        }
        QCOMPARE(sheet->message(), message);
        QCOMPARE(sheet->done().isEmpty(), !message.isEmpty());
        names.append(QStringLiteral("Ferien – 01.jpg"));
        names.sort();
        QStringList found = namesIn(folder);
        found.sort();
        QCOMPARE(found, names);
    }

    // The sheet can always be left, also while its batch waits on the share that
    // stopped answering after the sheet had found the new names free; the batch that
    // waited renames nothing once the share answers again.
    void leftWhileTheBatchWaits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("Abbrechen") << QStringLiteral("Abbrechen");
        QTest::newRow("Schließknopf des Blatts") << QStringLiteral("schließen");
        QTest::newRow("Blatt geht mit dem Fenster") << QStringLiteral("weg");
    }
    void leftWhileTheBatchWaits()
    {
        QFETCH(QString, how);
        WaitingBatch batch;
        if (!batch.share.isMounted())
            QSKIP(qPrintable(batch.share.reason()));
        QVERIFY(batch.waits());
        if (how == u"Escape")
            QTest::keyClick(batch.sheet.get(), Qt::Key_Escape);
        else if (how == u"Abbrechen")
            TestSupport::buttonNamed(batch.sheet.get(), QStringLiteral("Abbrechen"))->click();
        else if (how == u"schließen")
            QVERIFY(batch.sheet->close());
        else
            batch.sheet.reset();
        if (batch.sheet) {
            QCOMPARE(batch.left, 1);
            QVERIFY(!batch.sheet->isVisible());
        }
        QCOMPARE(batch.share.askedByWindow(), QStringList());

        batch.share.answerAgain();
        // Whatever the batch's worker was to do is done.
        QVERIFY(Background::volumePool().waitForDone(TestSupport::kPatience));
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        QCOMPARE(namesIn(batch.share.path()), (QStringList{"a.jpg", "b.jpg"}));
    }

    // While the batch runs it is the user's running work, which quitting asks about
    // and stops as "Abbrechen" does: the sheet goes, and what waited renames nothing.
    void quittingStopsTheBatchAsAbbrechenDoes()
    {
        WaitingBatch batch;
        if (!batch.share.isMounted())
            QSKIP(qPrintable(batch.share.reason()));
        QVERIFY(batch.waits());
        const QList<RunningWork::Work> works = RunningWork::shared().works();
        QCOMPARE(works.size(), 1);
        QCOMPARE(works.constFirst().title, QStringLiteral("Umbenennen: 2 Elemente"));

        RunningWork::shared().cancel();
        QCOMPARE(batch.left, 1);
        QVERIFY(!batch.sheet->isVisible());
        // The ticket ends once the batch has ended, when the share answers.
        QVERIFY(!RunningWork::shared().isEmpty());

        batch.share.answerAgain();
        QTRY_VERIFY(RunningWork::shared().isEmpty());
        QCOMPARE(namesIn(batch.share.path()), (QStringList{"a.jpg", "b.jpg"}));
    }
};

ORVALIS_TEST_MAIN(tst_BatchRenameOnShares)
#include "tst_BatchRenameOnShares.moc"
