/*
 * Works the mailbox choice through its widgets and checks the texts shown and the settings stored.
 * In each test a MailScreenSetup supplies the scanner that the picker and the sheet are built on,
 * so a click in the sheet reaches the picker's summary through that scanner. Most tests hand the
 * scanner its box list directly; the loading test starts without one and lets a failing helper
 * answer.
 */
#include "mail/MailBoxPicker.h"
#include "mail/MailScanner.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/MailFixture.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include "MailScreenSetup.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The mailbox picker of the receipt rules and its sheet.
class MailBoxPickerTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boxesTwoAccounts()
    {
        MailScreenSetup setup;
        // Without extra folders only the inboxes are chosen by default: one of two boxes for each
        // account, so 2 folders in 2 of 2 accounts.
        setup.scanner.setExtraFolders({});
        setup.scanner.setAvailableBoxes({{QStringLiteral("A"), QStringLiteral("INBOX")},
                                         {QStringLiteral("A"), QStringLiteral("Archiv")},
                                         {QStringLiteral("B"), QStringLiteral("Posteingang")},
                                         {QStringLiteral("B"), QStringLiteral("Gesendet")}});
        MailBoxPicker picker(setup.scanner);
        QCOMPARE(picker.summaryText(), QStringLiteral("2 Ordner in 2 von 2 Konten"));
        MailBoxSheet sheet(setup.scanner);
        QCOMPARE(sheet.size(), QSize(620, 560));
        QVERIFY(!sheet.loading());
        QCOMPARE(sheet.stateText(), QString());
        // The sheet's cards carry the account name as their object name.
        QWidget* cardA = sheet.findChild<QWidget*>(QStringLiteral("A"));
        QWidget* cardB = sheet.findChild<QWidget*>(QStringLiteral("B"));
        QCOMPARE(cardA->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("1 von 2"));
        QCOMPARE(cardB->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("1 von 2"));
        // The inbox comes first in its card and is labelled "Posteingang", whether the account
        // calls it "INBOX" (A) or "Posteingang" (B).
        for (QWidget* card : {cardA, cardB}) {
            QCheckBox* inbox = card->findChildren<QCheckBox*>().first();
            QCOMPARE(inbox->text(), QStringLiteral("Posteingang"));
            QVERIFY(inbox->isChecked());
        }
        QPushButton* restore = TestSupport::buttonNamed(&sheet, QStringLiteral("Standard wiederherstellen"));
        QVERIFY(!restore->isEnabled());
        // The first change stores the whole remaining choice, not the difference from the default:
        // A's inbox drops out and B's is written as account, tab, box name.
        TestSupport::buttonNamed(cardA, QStringLiteral("Keine"))->click();
        QCOMPARE(setup.defaults->stringList(MailScanner::selectedBoxesKey),
                 QStringList{QStringLiteral("B\tPosteingang")});
        QCOMPARE(picker.summaryText(), QStringLiteral("1 Ordner in 1 von 2 Konten"));
        QVERIFY(restore->isEnabled());
        TestSupport::buttonNamed(cardB, QStringLiteral("Keine"))->click();
        // An empty list is a choice of its own (no box at all) and differs from a missing value,
        // which stands for the default. That is why the restore button stays enabled here and has
        // to remove the value instead of storing the default boxes.
        QCOMPARE(setup.defaults->stringList(MailScanner::selectedBoxesKey), QStringList{});
        QCOMPARE(picker.summaryText(), QStringLiteral("0 Ordner in 0 von 2 Konten"));
        QVERIFY(restore->isEnabled());
        restore->click();
        QVERIFY(!setup.defaults->stringList(MailScanner::selectedBoxesKey));
        QCOMPARE(picker.summaryText(), QStringLiteral("2 Ordner in 2 von 2 Konten"));
    }

    void boxesReceiptFolderCase()
    {
        MailScreenSetup setup;
        // Written in lower case to show that an extra folder matches the box "Rechnungen" whatever
        // its case.
        setup.scanner.setExtraFolders(QStringLiteral("rechnungen"));
        const QString longName = QStringLiteral("Archiv/Rechnungen und Zahlungsbelege der Jahre 2019 bis 2026");
        setup.scanner.setAvailableBoxes({{QStringLiteral("A"), QStringLiteral("Rechnungen")},
                                         {QStringLiteral("A"), longName}});
        MailBoxSheet sheet(setup.scanner);
        const QList<QCheckBox*> boxes = sheet.findChildren<QCheckBox*>();
        QVERIFY(boxes.first()->isChecked());
        // A name longer than its column is cut to one line.
        QCOMPARE(boxes.last()->toolTip(), longName);
        QVERIFY(boxes.last()->text().endsWith(u'…'));
        QVERIFY(boxes.last()->sizeHint().width() <= 170);
    }

    void boxesLoading()
    {
        MailScreenSetup setup;
        // A file at this path is taken as the sign that the helper was started; the end of the
        // test relies on its absence.
        const QString marker = TestSupport::makeFolder(QStringLiteral("helper")) + QStringLiteral("/starts");
        // The program is set for the class, not for one scanner, so it outlives this setup and is
        // put back in the last line.
        MailScanner::setMailProgram(MailFixture::failingHelper(marker));
        {
            MailBoxPicker picker(setup.scanner);
            // With no box list yet there is nothing to count, so the summary describes the default
            // in words.
            QCOMPARE(picker.summaryText(), QStringLiteral("alle Posteingänge und Beleg-Ordner"));
            MailBoxSheet sheet(setup.scanner);
            QSignalSpy loading(&sheet, &MailBoxSheet::loadingChanged);
            sheet.loadIfEmpty();
            // Loading must be reported as soon as loadIfEmpty() returns; the helper's failure
            // arrives only once the event loop runs, which QTRY_VERIFY lets it do.
            QVERIFY(sheet.loading());
            QCOMPARE(sheet.stateText(), QStringLiteral("Lese Konten aus der Mail-Ablage …"));
            QTRY_VERIFY(!sheet.loading());
            QCOMPARE(sheet.stateText(), QStringLiteral("Keine Konten gefunden – ist ein Mail-Programm mit lokaler "
                                                       "Ablage (Maildir, Thunderbird) eingerichtet?"));
            // The list is still empty after the failure, so the two chosen entries are counted
            // without a total of accounts.
            setup.scanner.setSelectedBoxes(QSet<QString>{QStringLiteral("A\tX"), QStringLiteral("A\tY")});
            QCOMPARE(picker.summaryText(), QStringLiteral("2 Ordner gewählt"));
        }
        // A list filled beforehand is not asked for again.
        QFile::remove(marker);
        setup.scanner.setAvailableBoxes({{QStringLiteral("A"), QStringLiteral("INBOX")}});
        MailBoxPicker picker(setup.scanner);
        picker.show();
        MailBoxSheet sheet(setup.scanner);
        sheet.loadIfEmpty();
        QVERIFY(!sheet.loading());
        // A start that was only queued would run now, so the check for the marker cannot pass too
        // early.
        TestSupport::drainQueue();
        QVERIFY(!QFile::exists(marker));
        MailScanner::setMailProgram({});
    }

    // Names that are no UTF-8 show the replacement mark where a byte does not read.
    void boxesWithNamesThatAreNoUtf8()
    {
        MailScreenSetup setup;
        // Neither name is valid UTF-8: the byte FC never occurs in it, and E4 opens a sequence of
        // three bytes that breaks off here. Each becomes one U+FFFD on screen.
        setup.scanner.setAvailableBoxes({{Paths::decode("Konto\xFC"), Paths::decode("Beleg\xE4")}});
        MailBoxSheet sheet(setup.scanner);
        QStringList labels;
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            labels.append(label->text());
        QVERIFY2(labels.contains(QStringLiteral("Konto\uFFFD")), qPrintable(labels.join(u'|')));
        const QCheckBox* box = sheet.findChild<QCheckBox*>();
        QCOMPARE(box->text(), QStringLiteral("Beleg\uFFFD"));
        QCOMPARE(box->toolTip(), QStringLiteral("Beleg\uFFFD"));
    }
};

ORVALIS_TEST_MAIN(MailBoxPickerTest)
#include "tst_MailBoxPicker.moc"
