#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "features/BatchRenameSheet.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/ShareMountTable.h"
#include "support/StoppingShare.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include "BatchRenameFixture.h"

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
};

ORVALIS_TEST_MAIN(tst_BatchRenameOnShares)
#include "tst_BatchRenameOnShares.moc"
