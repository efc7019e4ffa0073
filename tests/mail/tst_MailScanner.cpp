#include "mail/MailScanner.h"
#include "support/TestMain.h"

class tst_MailScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Until the mail import exists the scanner stays off, so the agent's schedule
    // never starts a receipt scan; awaiting a scan still finishes.
    void switchedOffUntilTheMailImportExists()
    {
        MailScanner& scanner = MailScanner::shared();
        QCOMPARE(&scanner, &MailScanner::shared());
        QVERIFY(!scanner.enabled());
        QVERIFY(!scanner.autoDaily());
        QVERIFY(!scanner.property("enabled").toBool());
        QFuture<void> scan = scanner.scan();
        scan.waitForFinished();
        QVERIFY(scan.isFinished());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_MailScanner)
#include "tst_MailScanner.moc"
