/*
 * Checks which named services the program starts and in what order for the edition that is built,
 * and what the demo's start leaves behind. Both tests walk OrvalisApp::startupSteps(): the first
 * reads only the names, the second runs just the step called Demo. That step fills shared objects,
 * which the second test then reads back and drives through a mailbox picker and a scan.
 */
#include "app/OrvalisApp.h"
#include "core/Edition.h"
#include "mail/MailBoxPicker.h"
#include "mail/MailScanner.h"
#include "onboarding/Demo.h"
#include "photosorter/PhotoSorter.h"
#include "support/Buttons.h"
#include "support/WidgetTestMain.h"

class tst_StartupSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsTheEditionsServicesInOrder()
    {
        QStringList names;
        for (const OrvalisApp::StartupStep& step : OrvalisApp::startupSteps())
            names.append(step.name);
        // The whole list is compared, so a step added, dropped or moved fails here until the
        // expected names change with it.
        if (Edition::demo())
            QCOMPARE(names, QStringList({QStringLiteral("BatchRename"), QStringLiteral("WorkLeftovers"),
                                         QStringLiteral("Demo"), QStringLiteral("CleanupAgent")}));
        else
            QCOMPARE(names, QStringList({QStringLiteral("BatchRename"), QStringLiteral("WorkLeftovers"),
                                         QStringLiteral("CleanupAgent"), QStringLiteral("Updater"),
                                         QStringLiteral("DeviceBrowser")}));
    }

    // The demo's start presets the home town and the mailboxes, and its receipt scan
    // shows the four samples without reading mail; the mailbox sheet keeps the presets.
    void demoStartFillsTheReceiptScan()
    {
        if (!Edition::demo())
            QSKIP("only the demo edition prepares its presets");
        Demo::setPause(std::chrono::milliseconds(0));
        for (const OrvalisApp::StartupStep& step : OrvalisApp::startupSteps())
            if (step.name == u"Demo")
                step.run();
        QCOMPARE(PhotoSorter::shared().homeName(), QStringLiteral("München"));
        MailScanner& mail = MailScanner::shared();
        QCOMPARE(mail.availableBoxes(), Demo::mailboxes());

        MailBoxPicker picker(mail);
        picker.show();
        TestSupport::buttonNamed(&picker, QStringLiteral("Postfächer wählen …"))->click();
        QVERIFY(picker.sheet());
        // Opening the sheet must not leave a load pending; the explicit reload below is what has
        // to keep the presets.
        QVERIFY(!picker.sheet()->loading());
        picker.sheet()->reload();
        QTRY_VERIFY(!picker.sheet()->loading());
        QCOMPARE(mail.availableBoxes(), Demo::mailboxes());

        const QFuture<void> scan = mail.scan();
        // Checked before the event loop turns again: scan() has to count as running as soon as it
        // returns.
        QVERIFY(mail.running());
        QTRY_VERIFY(scan.isFinished());
        QCOMPARE(mail.hits().size(), 4);
        QCOMPARE(mail.hits().first().messageID, QStringLiteral("demo-1"));
        // The total is the sum of the mailboxes: 41 + 52 + 31 = 124.
        QCOMPARE(mail.status(), QStringLiteral("124 Mails geprüft (Firma 41, Gmail 52, iCloud 31) · 4 Belege gefunden"));
    }
};

ORVALIS_TEST_MAIN(tst_StartupSteps)
#include "tst_StartupSteps.moc"
