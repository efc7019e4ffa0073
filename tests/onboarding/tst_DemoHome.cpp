// The demo edition's first start on a fresh machine: its home, the sample receipts in
// it, and the simulated scan showing them. Built as the public demo edition.

#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "mail/MailHitRow.h"
#include "mail/MailScanView.h"
#include "mail/MailScanner.h"
#include "onboarding/Demo.h"
#include "platform/Paths.h"
#include "platform/PdfText.h"
#include "support/WidgetTestMain.h"

#include <QFileInfo>

class tst_DemoHome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Edition::demo());
        Demo::setPause(std::chrono::milliseconds(0));
    }

    // The first start makes the home with its folders, the receipt folders of the
    // presets and the four sample receipts; the scan shows them, each with its
    // thumbnail.
    void firstStartMakesTheHomeAndTheScanShowsItsReceipts()
    {
        // No shared folder of the system to take it here: the home lies below the
        // user's own.
        const QString home = KnownFolders::home();
        if (!QFileInfo::exists(QStringLiteral("/home/Shared")))
            QCOMPARE(home, TestSupport::home() + QStringLiteral("/Kelvora Demo/Talvi"));
        for (const QString& folder : {home, KnownFolders::desktop(), KnownFolders::documents(),
                                      KnownFolders::downloads(), KnownFolders::pictures()})
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QVERIFY(!QFileInfo::exists(Demo::sampleFolder()));

        Demo::prepare();
        QVERIFY(QFileInfo(Demo::privateFolder()).isDir());
        QVERIFY(QFileInfo(Demo::businessFolder()).isDir());
        QCOMPARE(MailScanner::shared().privatePath(), Demo::privateFolder());
        for (const Demo::Sample& sample : Demo::samples()) {
            const QString path = Paths::appending(Demo::sampleFolder(), sample.attachment);
            QVERIFY2(TestSupport::readFile(path).startsWith("%PDF-"), qPrintable(path));
            const QString text = PdfText::firstPage(path);
            QVERIFY2(text.contains(sample.sender.section(QStringLiteral(" <"), 0, 0)), qPrintable(text));
            QVERIFY2(text.contains(sample.amount), qPrintable(text));
            QVERIFY2(text.contains(sample.kind == MailDocKind::zahlung ? QStringLiteral("Zahlungsbestätigung")
                                                                        : QStringLiteral("Rechnung")),
                     qPrintable(text));
        }

        MailScanner& mail = MailScanner::shared();
        mail.setEnabled(true);
        MailScanView view(mail, nullptr);
        view.resize(900, 700);
        view.show();
        const QFuture<void> scan = mail.scan();
        QTRY_VERIFY(scan.isFinished());
        QCOMPARE(mail.hits().size(), 4);
        QTRY_COMPARE(view.rows().size(), 4);
        for (MailHitRow* row : view.rows()) {
            QTRY_COMPARE(row->thumbs().size(), 1);
            DocThumb* thumb = row->thumbs().constFirst();
            QVERIFY2(QFileInfo(thumb->url()).isFile(), qPrintable(thumb->url()));
            QTRY_VERIFY(!thumb->image().isNull());
        }
    }

    // A later start keeps what is there and makes again only what went missing.
    void laterStartsKeepTheFiles()
    {
        const QString first = Paths::appending(Demo::sampleFolder(), Demo::samples().constFirst().attachment);
        const QString last = Paths::appending(Demo::sampleFolder(), Demo::samples().constLast().attachment);
        TestSupport::writeFile(first, "eigene Fassung");
        QVERIFY(QFile::remove(last));
        Demo::makeSamples();
        QCOMPARE(TestSupport::readFile(first), QByteArray("eigene Fassung"));
        QVERIFY(TestSupport::readFile(last).startsWith("%PDF-"));
    }
};

ORVALIS_TEST_MAIN(tst_DemoHome)
#include "tst_DemoHome.moc"
