#include "agent/CleanupAgent.h"
#include "core/FolderSizes.h"
#include "core/KnownFolders.h"
#include "mail/MailFilingRun.h"
#include "mail/MailOverview.h"
#include "mail/MailScanner.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/RunningWork.h"
#include "support/MailFixture.h"
#include "support/ScriptedLanguageModel.h"
#include "support/TestMain.h"

#include "MailAnswers.h"
#include "MailHelperHome.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <optional>

namespace {

using namespace MailAnswers;

// A receipt mail with one PDF per name.
QByteArray receipt(const QByteArray& id, const QByteArray& subject, const QByteArray& from,
                   const QStringList& pdfs = {QStringLiteral("Rechnung.pdf")}, const QByteArray& extraHeaders = {})
{
    MailFixture::Mail mail;
    mail.messageId = id;
    mail.extraHeaders = extraHeaders;
    mail.subject = subject;
    mail.from = from;
    for (const QString& name : pdfs)
        mail.attachments.append(MailFixture::pdfAttachment(name, QStringLiteral("Beleg ") + name));
    return MailFixture::message(mail);
}

QString day(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd"));
}

// The status headers of a mail as Thunderbird keeps it in an mbox folder.
const QByteArray thunderbirdStatus = "X-Mozilla-Status: 0001\nX-Mozilla-Status2: 00000000\n";

const QString overviewNote = QStringLiteral(" · Übersicht: Belege-Übersicht.csv im Privat- bzw. Geschäftlich-Ordner");

} // namespace

// The receipt scanner over the mail helper on real stores: scans, previews, filing
// and archiving, in a fresh home for every test.
class tst_MailReceiptRuns : public QObject, MailHelperHome {
    Q_OBJECT

    std::unique_ptr<Defaults> m_agentDefaults;
    std::unique_ptr<CleanupAgent> m_agent;
    std::unique_ptr<Defaults> m_settings;
    std::unique_ptr<MailScanner> m_scanner;
    QString m_privat;
    QString m_firma;

    // A fresh home with two small Maildir accounts, "Privat" and "Firma", and a
    // scanner whose areas are two fresh folders, its badge that of a fresh agent.
    // With standardStores the home of init() stays.
    MailScanner& receiptScanner(bool standardStores = false)
    {
        if (!standardStores) {
            m_home = TestSupport::makeFolder(QStringLiteral("belege-home"));
            qputenv("HOME", QFile::encodeName(m_home));
            MailFixture::makeMaildir(m_home + QStringLiteral("/Mail/Privat/INBOX"));
            MailFixture::makeMaildir(m_home + QStringLiteral("/Mail/Firma/INBOX"));
        }
        m_agentDefaults = std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("agent")) +
                                                     QStringLiteral("/agent.json"));
        m_agentDefaults->setValue(QStringLiteral("agentInterval"), 0);
        m_agent = std::make_unique<CleanupAgent>(*m_agentDefaults);
        m_settings = std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("einstellungen")) +
                                                QStringLiteral("/mail.json"));
        m_scanner = std::make_unique<MailScanner>(*m_settings);
        m_scanner->setAgent(m_agent.get());
        m_privat = TestSupport::makeFolder(QStringLiteral("privat"));
        m_firma = TestSupport::makeFolder(QStringLiteral("firma"));
        m_scanner->setPrivatePath(m_privat);
        m_scanner->setBusinessPath(m_firma);
        m_scanner->setBusinessAccounts(QStringLiteral("Firma"));
        return *m_scanner;
    }

    QString inbox(const QString& account) const { return m_home + QStringLiteral("/Mail/") + account + QStringLiteral("/INBOX"); }

    static void await(const QFuture<void>& future)
    {
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
    }

    // The account and the inbox of the standard stores' Maildir ("Privat") or
    // Thunderbird's local folders (mbox).
    struct MailStoreBoxes {
        QString account;
        QString inbox;
    };
    static MailStoreBoxes storeBoxes(bool mbox)
    {
        return mbox ? MailStoreBoxes{QStringLiteral("Lokale Ordner"), QStringLiteral("Inbox")}
                    : MailStoreBoxes{QStringLiteral("Privat"), QStringLiteral("INBOX")};
    }

    // The message ids the helper lists in a mailbox, mails of the last 30 days.
    static QStringList listedIn(const QString& account, const QString& box)
    {
        return column(rows(answer({QStringLiteral("list"), QStringLiteral("--days"), QStringLiteral("30"),
                                   QStringLiteral("--box"), account, box})),
                      0);
    }

    // A hit of the scanner's third rule, a bill of 14 October 2026 with a PDF of it
    // in its preview folder, ready to be filed from there.
    static MailHit previewedBill(const MailScanner& scanner, const QString& messageID, const QString& subject,
                                 const QString& sender)
    {
        MailHit hit;
        hit.messageID = messageID;
        hit.subject = subject;
        hit.sender = sender;
        hit.date = QDateTime(QDate(2026, 10, 14), QTime(9, 30));
        hit.attachments = {QStringLiteral("Rechnung.pdf")};
        hit.rule = scanner.rules().at(2);
        TestSupport::writeFile(MailScanner::previewFolder(messageID) + QStringLiteral("/Rechnung.pdf"), "%PDF-1.4\n");
        return hit;
    }

    // The listed hit of a mail.
    static std::optional<MailHit> hitOf(const MailScanner& scanner, const QString& messageID)
    {
        for (const MailHit& hit : scanner.hits()) {
            if (hit.messageID == messageID)
                return hit;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase() { useHelper(); }
    void init() { makeHome(); }

    void cleanup()
    {
        m_scanner.reset();
        m_settings.reset();
        m_agent.reset();
        m_agentDefaults.reset();
        QDir(MailScanner::previewDir()).removeRecursively();
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        restoreHome();
    }

    void cleanupTestCase() { dropHelper(); }

    // A scan publishes the receipt mails with previews; filing names them, puts them
    // into their year folders, writes both overviews and moves each mail into the
    // archive of its own account.
    void scanPreviewAndFile()
    {
        MailScanner& scanner = receiptScanner();
        const QDateTime now = QDateTime::currentDateTime();
        MailFixture::deliver(inbox(QStringLiteral("Privat")),
                             receipt("strom@sw.de", "Ihre Stromrechnung Oktober", "Stadtwerke Nordhafen <rechnung@sw.de>",
                                     {QStringLiteral("Rechnung.PDF"), QStringLiteral("AGB.pdf")}),
                             now.addDays(-2));
        MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt("zahlung@paypal.de", "Zahlung erhalten", "service@paypal.de"),
                             now.addDays(-1));
        MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt("einkauf@x.de", "Ihr Einkauf", "Shop <s@x.de>"),
                             now.addDays(-1));
        MailFixture::deliver(inbox(QStringLiteral("Firma")), receipt("hosting@host.de", "Rechnung Hosting", "Host <r@host.de>"),
                             now.addDays(-3));

        // One helper process serves the whole scan: list, attachments and previews.
        const QString marker = TestSupport::makeFolder(QStringLiteral("starts")) + QStringLiteral("/starts");
        MailScanner::setMailProgram(MailFixture::countingHelper(marker, QStringLiteral(ORVALIS_MAIL_HELPER)));
        QFuture<void> scan = scanner.scan();
        QVERIFY(scanner.running());
        QCOMPARE(scanner.status(), QStringLiteral("Lese die Mails der letzten 90 Tage aus der Mail-Ablage …"));
        await(scan);
        QCOMPARE(TestSupport::readFile(marker), QByteArray("start\n"));
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        QVERIFY(!scanner.running());
        QCOMPARE(scanner.status(), QStringLiteral("4 Mails geprüft (Firma 1, Privat 3) · 3 Belege gefunden"));
        QCOMPARE(scanner.hits().size(), 3);
        QStringList order;
        for (const MailHit& hit : scanner.hits())
            order.append(hit.messageID);
        QCOMPARE(order, (QStringList{QStringLiteral("zahlung@paypal.de"), QStringLiteral("strom@sw.de"),
                                     QStringLiteral("hosting@host.de")}));
        const MailHit strom = scanner.hits().at(1);
        QCOMPARE(strom.attachments, QStringList{QStringLiteral("Rechnung.PDF")});
        QCOMPARE(strom.account, QStringLiteral("Privat"));
        QCOMPARE(strom.area, MailArea::privat);
        QCOMPARE(scanner.hits().at(2).area, MailArea::geschaeftlich);
        QCOMPARE(scanner.previews().size(), 3);
        QCOMPARE(scanner.previews().value(strom.messageID),
                 QStringList{MailScanner::previewFolder(strom.messageID) + QStringLiteral("/Rechnung.PDF")});
        QVERIFY(QFile::exists(scanner.previews().value(strom.messageID).first()));

        QSet<QUuid> all;
        for (const MailHit& hit : scanner.hits())
            all.insert(hit.id);
        scanner.setChosen(all);
        await(scanner.save(all));
        QCOMPARE(scanner.status(), QStringLiteral("3 Belege abgelegt · 3 Mails nach „Belege abgelegt“ verschoben")
                                       + overviewNote);
        QVERIFY(scanner.hits().isEmpty());
        QVERIFY(scanner.chosen().isEmpty());
        QVERIFY(scanner.previews().isEmpty());
        QVERIFY(!QFile::exists(MailScanner::previewFolder(strom.messageID)));
        QCOMPARE(scanner.done().size(), 3);
        QVERIFY(!scanner.running());

        const QDateTime stromDay = now.addDays(-2);
        const QString stromFile = QStringLiteral("Rechnungen/") + stromDay.toString(QStringLiteral("yyyy")) + u'/'
            + day(stromDay) + QStringLiteral(" Stadtwerke Nordhafen – Ihre Stromrechnung Oktober.pdf");
        QVERIFY2(QFile::exists(m_privat + u'/' + stromFile), qPrintable(stromFile));
        const QDateTime paypalDay = now.addDays(-1);
        const QString paypalFile = QStringLiteral("Zahlungsbelege/") + paypalDay.toString(QStringLiteral("yyyy")) + u'/'
            + day(paypalDay) + QStringLiteral(" Paypal – Zahlung erhalten.pdf");
        QVERIFY2(QFile::exists(m_privat + u'/' + paypalFile), qPrintable(paypalFile));
        const QDateTime hostingDay = now.addDays(-3);
        const QString hostingFile = QStringLiteral("Rechnungen/") + hostingDay.toString(QStringLiteral("yyyy")) + u'/'
            + day(hostingDay) + QStringLiteral(" Host – Rechnung Hosting.pdf");
        QVERIFY(QFile::exists(m_firma + u'/' + hostingFile));

        const QByteArray privatOverview = TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"));
        QCOMPARE(privatOverview,
                 "\xEF\xBB\xBF" "Datum;Art;Firma;Betrag;Datei;Betreff;Absender\n"
                     + QStringLiteral("\"%1\";\"Zahlungsbeleg\";\"Paypal\";\"\";\"%2\";\"Zahlung erhalten\";\"service@paypal.de\"\n"
                                      "\"%3\";\"Rechnung\";\"Stadtwerke Nordhafen\";\"\";\"%4\";\"Ihre Stromrechnung Oktober\";"
                                      "\"Stadtwerke Nordhafen <rechnung@sw.de>\"\n")
                           .arg(day(paypalDay), paypalFile, day(stromDay), stromFile)
                           .toUtf8());
        QVERIFY(TestSupport::readFile(m_firma + QStringLiteral("/Belege-Übersicht.csv")).contains(hostingFile.toUtf8()));

        QCOMPARE(files(m_home + QStringLiteral("/Mail/Privat/Belege abgelegt/cur")).size(), 2);
        QCOMPARE(files(m_home + QStringLiteral("/Mail/Firma/Belege abgelegt/cur")).size(), 1);
        QVERIFY(QDir(KnownFolders::downloads()).entryList({QStringLiteral("Orvalis-Mail-Import-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());

        // The next scan skips what was filed (the mails are gone from the inboxes).
        await(scanner.scan());
        QCOMPARE(scanner.status(), QStringLiteral("1 Mail geprüft (Privat 1) · 0 Belege gefunden · bereits abgelegte werden übersprungen"));
    }

    // A filing killed (SIGKILL) while it moves the second hit's mail: both receipts
    // filed so far have their rows in the overview; the first is done on disk (its
    // mail is in no scanned mailbox), the second recorded as filed with its move to
    // come, and the third is untouched. The work folder the killed run left in the cache goes with
    // the next filing, as do the folders earlier versions left in Downloads, and no
    // run writes into Downloads.
    void killedFilingKeepsEveryRow()
    {
        MailScanner& scanner = receiptScanner();
        const QString settings = TestSupport::makeFolder(QStringLiteral("kind")) + QStringLiteral("/mail.json");
        const QStringList ids{QStringLiteral("eins@sw.de"), QStringLiteral("zwei@sw.de"), QStringLiteral("drei@sw.de")};
        // Leftovers of earlier versions in Downloads.
        const QString downloads = KnownFolders::downloads();
        TestSupport::writeFile(downloads + QStringLiteral("/Orvalis-Mail-Import-4F2A9C/0/Rechnung.pdf"), "%PDF");
        TestSupport::writeFile(downloads + QStringLiteral("/.Orvalis-Belege-Vorschau/0123456789abcdef/a.pdf"), "%PDF");
        TestSupport::writeFile(downloads + QStringLiteral("/Orvalis-Mail-Import-Notizen.txt"), "meins");

        killWhenReady(QStringLiteral(ORVALIS_FILING_CHILD),
                      QStringList{QStringLiteral("archiving"), settings, m_privat, QStringLiteral(ORVALIS_MAIL_HELPER)}
                          + ids);
        if (QTest::currentTestFailed())
            return;

        const QString year = m_privat + QStringLiteral("/Rechnungen/2026");
        QCOMPARE(QDir(year).entryList(QDir::Files),
                 (QStringList{QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Rechnung 1.pdf"),
                              QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Rechnung 2.pdf")}));
        const QStringList lines =
            QString::fromUtf8(TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"))).split(u'\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(1).contains(QStringLiteral("Rechnungen/2026/2026-10-14 Stadtwerke Nordhafen – Rechnung 1.pdf")));
        QVERIFY(lines.at(2).contains(QStringLiteral("Rechnungen/2026/2026-10-14 Stadtwerke Nordhafen – Rechnung 2.pdf")));
        Defaults stored(settings);
        QCOMPARE(MailScanner(stored).done(), QSet<QString>{ids.at(0)});
        QCOMPARE(MailScanner(stored).pendingMoves(), QSet<QString>{ids.at(1)});

        // The killed run's work folder is still there, locked by nobody.
        const QString imports = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/Orvalis-Mail-Import");
        QCOMPARE(QDir(imports).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

        MailHit next;
        next.messageID = QStringLiteral("vier@sw.de");
        next.subject = QStringLiteral("Rechnung 4");
        next.sender = QStringLiteral("Stadtwerke Nordhafen <r@sw.de>");
        next.date = QDateTime(QDate(2026, 10, 14), QTime(9, 30));
        next.rule = scanner.rules().at(2);
        const QString preview =
            TestSupport::writeFile(MailScanner::previewFolder(next.messageID) + QStringLiteral("/R.pdf"), "%PDF");
        scanner.setMoveAfterSave(false);
        scanner.setHits({next});
        scanner.setPreviews({{next.messageID, {preview}}});
        await(scanner.save({next.id}));
        QTRY_VERIFY(QDir(imports).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QTRY_COMPARE(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("Orvalis-Mail-Import-Notizen.txt")});
        QCOMPARE(QDir(year).entryList(QDir::Files).size(), 3);
    }

    // A filing stopped after a receipt's file and row were written, before its mail
    // moved (the move cut as quitting cuts it), in a Maildir and in Thunderbird's mbox
    // folders: the hit leaves the list but is not done; its mail, still in the inbox,
    // is recorded as filed with its move to come. The next scan offers it no more and
    // moves it into the archive; exactly one file and one row stand for it, before and
    // after.
    void filingStoppedBeforeTheMoveIsFinished_data()
    {
        QTest::addColumn<bool>("mbox");
        QTest::newRow("Maildir") << false;
        QTest::newRow("Thunderbird (mbox)") << true;
    }

    void filingStoppedBeforeTheMoveIsFinished()
    {
        QFETCH(bool, mbox);
        MailScanner& scanner = receiptScanner(true);
        const QDateTime received = QDateTime::currentDateTime().addDays(-1);
        const QByteArray mail = receipt("zwei@sw.de", "Ihre Rechnung Oktober", "Stadtwerke Nordhafen <rechnung@sw.de>",
                                        {QStringLiteral("Rechnung.pdf")}, mbox ? thunderbirdStatus : QByteArray());
        if (mbox)
            MailFixture::appendMbox(m_stores.localInbox, mail, received);
        else
            MailFixture::deliver(m_stores.privatInbox, mail, received);
        const QString id = QStringLiteral("zwei@sw.de");
        const MailStoreBoxes boxes = storeBoxes(mbox);
        await(scanner.scan());
        const std::optional<MailHit> hit = hitOf(scanner, id);
        QVERIFY(hit);

        const QString marker = TestSupport::makeFolder(QStringLiteral("gestoppt")) + QStringLiteral("/starts");
        const QString stopped = MailFixture::failingHelper(marker, "Abgebrochen, weil Kelvora beendet wird.");
        MailFilingRun::archivingHook() = [stopped](const MailHit&) { MailScanner::setMailProgram(stopped); };
        const auto restore = qScopeGuard([] {
            MailFilingRun::archivingHook() = {};
            MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        });
        await(scanner.save({hit->id}));
        MailFilingRun::archivingHook() = {};
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        QVERIFY2(scanner.status().startsWith(QStringLiteral("1 Beleg abgelegt · Mail nicht verschoben: Abgebrochen, "
                                                            "weil Kelvora beendet wird.")),
                 qPrintable(scanner.status()));
        QVERIFY(!hitOf(scanner, id));
        const QString name = day(received) + QStringLiteral(" Stadtwerke Nordhafen – Ihre Rechnung Oktober.pdf");
        const auto checkFiledOnce = [&] {
            const QString year = m_privat + QStringLiteral("/Rechnungen/") + received.toString(QStringLiteral("yyyy"));
            QCOMPARE(QDir(year).entryList(QDir::Files), QStringList{name});
            int rows = 0;
            for (const QStringList& record :
                 MailOverview::records(TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"))))
                rows += record.value(4).endsWith(u'/' + name) ? 1 : 0;
            QCOMPARE(rows, 1);
        };
        checkFiledOnce();
        QVERIFY(!scanner.done().contains(id));
        Defaults onDisk(m_settings->filePath());
        QCOMPARE(MailScanner(onDisk).pendingMoves(), QSet<QString>{id});
        QVERIFY(!MailScanner(onDisk).done().contains(id));
        QVERIFY(listedIn(boxes.account, boxes.inbox).contains(id));

        await(scanner.scan());
        QVERIFY2(scanner.status().contains(QStringLiteral(" · 1 Mail nach „Belege abgelegt“ verschoben")),
                 qPrintable(scanner.status()));
        QVERIFY(!hitOf(scanner, id));
        QVERIFY(scanner.done().contains(id));
        QVERIFY(scanner.pendingMoves().isEmpty());
        QVERIFY(!listedIn(boxes.account, boxes.inbox).contains(id));
        QCOMPARE(listedIn(boxes.account, QStringLiteral("Belege abgelegt")).count(id), 1);
        checkFiledOnce();
        // Finished: the next scan has nothing left to move.
        await(scanner.scan());
        QVERIFY2(!scanner.status().contains(QStringLiteral("verschoben")), qPrintable(scanner.status()));
    }

    // A filing killed (SIGKILL) just before the second hit's mail moves, with the three
    // mails in a Maildir and in Thunderbird's mbox folders: the first mail is in the
    // archive and done, the second still in the inbox with its move to come, the third
    // untouched. The next scan moves the second into the archive without filing it
    // again, and offers only the third.
    void killedFilingIsFinishedByTheNextScan_data()
    {
        QTest::addColumn<bool>("mbox");
        QTest::newRow("Maildir") << false;
        QTest::newRow("Thunderbird (mbox)") << true;
    }

    void killedFilingIsFinishedByTheNextScan()
    {
        QFETCH(bool, mbox);
        receiptScanner(true);
        const QStringList ids{QStringLiteral("eins@sw.de"), QStringLiteral("zwei@sw.de"), QStringLiteral("drei@sw.de")};
        const QDateTime received = QDateTime::currentDateTime().addDays(-1);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QByteArray mail = receipt(ids.at(i).toUtf8(), "Rechnung " + QByteArray::number(i + 1),
                                            "Stadtwerke Nordhafen <r@sw.de>", {QStringLiteral("Rechnung.pdf")},
                                            mbox ? thunderbirdStatus : QByteArray());
            if (mbox)
                MailFixture::appendMbox(m_stores.localInbox, mail, received.addSecs(i));
            else
                MailFixture::deliver(m_stores.privatInbox, mail, received.addSecs(i));
        }
        const MailStoreBoxes boxes = storeBoxes(mbox);
        const QString settings = TestSupport::makeFolder(QStringLiteral("kind")) + QStringLiteral("/mail.json");
        killWhenReady(QStringLiteral(ORVALIS_FILING_CHILD),
                      QStringList{QStringLiteral("archiving"), settings, m_privat, QStringLiteral(ORVALIS_MAIL_HELPER)}
                          + ids);
        if (QTest::currentTestFailed())
            return;
        const QString year = m_privat + QStringLiteral("/Rechnungen/2026");
        const QString stem = QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Rechnung %1.pdf");
        const auto checkFiled = [&] {
            QCOMPARE(QDir(year).entryList(QDir::Files), (QStringList{stem.arg(1), stem.arg(2)}));
            QStringList named;
            for (const QStringList& record :
                 MailOverview::records(TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"))))
                named.append(record.value(4));
            QCOMPARE(named, (QStringList{QStringLiteral("Datei"), QStringLiteral("Rechnungen/2026/") + stem.arg(1),
                                         QStringLiteral("Rechnungen/2026/") + stem.arg(2)}));
        };
        checkFiled();
        QCOMPARE(listedIn(boxes.account, QStringLiteral("Belege abgelegt")), QStringList{ids.at(0)});
        QVERIFY(listedIn(boxes.account, boxes.inbox).contains(ids.at(1)));

        Defaults stored(settings);
        MailScanner again(stored);
        again.setAgent(m_agent.get());
        QCOMPARE(again.done(), QSet<QString>{ids.at(0)});
        QCOMPARE(again.pendingMoves(), QSet<QString>{ids.at(1)});
        await(again.scan());
        QVERIFY2(again.status().contains(QStringLiteral(" · 1 Mail nach „Belege abgelegt“ verschoben")),
                 qPrintable(again.status()));
        QVERIFY(!hitOf(again, ids.at(0)));
        QVERIFY(!hitOf(again, ids.at(1)));
        QVERIFY(hitOf(again, ids.at(2)));
        QCOMPARE(again.done(), (QSet<QString>{ids.at(0), ids.at(1)}));
        QVERIFY(again.pendingMoves().isEmpty());
        QStringList archived = listedIn(boxes.account, QStringLiteral("Belege abgelegt"));
        archived.sort();
        QCOMPARE(archived, (QStringList{ids.at(0), ids.at(1)}));
        QVERIFY(!listedIn(boxes.account, boxes.inbox).contains(ids.at(1)));
        QVERIFY(listedIn(boxes.account, boxes.inbox).contains(ids.at(2)));
        checkFiled();
    }

    // A filing is registered as running work while it runs, named and with the folder
    // it writes into; its cancel, from quitting, stops it before the next hit: the hit
    // under way is filed whole (file, row, mail in the archive, done), the others stay
    // listed, not filed and not done, and the work leaves the register once the
    // filing's records are written.
    void filingIsRunningWork()
    {
        MailScanner& scanner = receiptScanner();
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 1; i <= 3; ++i)
            MailFixture::deliver(inbox(QStringLiteral("Privat")),
                                 receipt(QByteArray::number(i) + "@sw.de", "Rechnung " + QByteArray::number(i),
                                         "Stadtwerke Nordhafen <r@sw.de>"),
                                 now.addDays(-1).addSecs(-i));
        await(scanner.scan());
        QCOMPARE(scanner.hits().size(), 3);
        QSet<QUuid> all;
        for (const MailHit& hit : scanner.hits())
            all.insert(hit.id);
        RunningWork& work = RunningWork::shared();
        QVERIFY(work.isEmpty());
        QList<RunningWork::Work> whileMoving;
        MailFilingRun::archivingHook() = [&work, &whileMoving](const MailHit&) {
            whileMoving = work.works();
            work.cancel();
        };
        const auto restore = qScopeGuard([] { MailFilingRun::archivingHook() = {}; });
        const QFuture<void> filing = scanner.save(all);
        QCOMPARE(work.works().size(), 1);
        QCOMPARE(work.works().first().title, QStringLiteral("Belege aus Mail ablegen"));
        await(filing);
        QCOMPARE(whileMoving.size(), 1);
        QVERIFY(work.isEmpty());
        QCOMPARE(scanner.status(), QStringLiteral("1 Beleg abgelegt · 1 Mail nach „Belege abgelegt“ verschoben")
                                       + overviewNote);
        QCOMPARE(scanner.hits().size(), 2);
        QCOMPARE(scanner.done().size(), 1);
        const QString filed = *scanner.done().cbegin();
        QVERIFY(!hitOf(scanner, filed));
        QVERIFY(scanner.pendingMoves().isEmpty());
        QCOMPARE(listedIn(QStringLiteral("Privat"), QStringLiteral("Belege abgelegt")), QStringList{filed});
        QCOMPARE(MailOverview::records(TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"))).size(),
                 2);
    }

    // A filing killed (SIGKILL) just after the second receipt's file was placed, before
    // or after its overview row was written: the next filing of the hits not done
    // recognises the placed file (same name, same bytes), gives it its row when it has
    // none, and files no receipt twice.
    void killedFilingFilesNoReceiptTwice_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("rowsAfterKill");
        QTest::newRow("abgelegt, ohne Zeile") << "placed" << 1;
        QTest::newRow("mit Zeile, nicht erledigt") << "row" << 2;
    }

    void killedFilingFilesNoReceiptTwice()
    {
        QFETCH(QString, stop);
        QFETCH(int, rowsAfterKill);
        receiptScanner();
        const QString settings = TestSupport::makeFolder(QStringLiteral("kind")) + QStringLiteral("/mail.json");
        const QStringList ids{QStringLiteral("eins@sw.de"), QStringLiteral("zwei@sw.de"), QStringLiteral("drei@sw.de")};
        killWhenReady(QStringLiteral(ORVALIS_FILING_CHILD),
                      QStringList{stop, settings, m_privat, QStringLiteral(ORVALIS_MAIL_HELPER)} + ids);
        if (QTest::currentTestFailed())
            return;
        const QString year = m_privat + QStringLiteral("/Rechnungen/2026");
        const auto rows = [this] {
            return QString::fromUtf8(TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv")))
                .split(u'\n', Qt::SkipEmptyParts)
                .mid(1);
        };
        QCOMPARE(QDir(year).entryList(QDir::Files).size(), 2);
        QCOMPARE(rows().size(), rowsAfterKill);

        // The next filing, with the settings the killed run left, of the hits not done.
        Defaults stored(settings);
        MailScanner again(stored);
        again.setPrivatePath(m_privat);
        QList<MailHit> hits;
        MailScanner::Previews previews;
        QSet<QUuid> chosen;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (again.done().contains(ids.at(i)))
                continue;
            const MailHit hit = previewedBill(again, ids.at(i), QStringLiteral("Rechnung %1").arg(i + 1),
                                              QStringLiteral("Stadtwerke Nordhafen <r@sw.de>"));
            previews.insert(hit.messageID, {MailScanner::previewFolder(hit.messageID) + QStringLiteral("/Rechnung.pdf")});
            hits.append(hit);
            chosen.insert(hit.id);
        }
        QCOMPARE(hits.size(), 2);
        again.setHits(hits);
        again.setPreviews(previews);
        await(again.save(chosen));
        const QString stem = QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Rechnung %1.pdf");
        QCOMPARE(QDir(year).entryList(QDir::Files), (QStringList{stem.arg(1), stem.arg(2), stem.arg(3)}));
        const QStringList lines = rows();
        QCOMPARE(lines.size(), 3);
        for (int n = 1; n <= 3; ++n)
            QVERIFY2(lines.at(n - 1).contains(QStringLiteral("\"Rechnungen/2026/") + stem.arg(n) + u'"'),
                     qPrintable(lines.join(u'\n')));
        QVERIFY2(again.status().startsWith(QStringLiteral("2 Belege abgelegt")), qPrintable(again.status()));
        QCOMPARE(again.done(), QSet<QString>(ids.cbegin(), ids.cend()));
    }

    // Once the user has saved the overview from a spreadsheet (quotes only where needed,
    // CR LF, a line break inside a field), a mail whose attachment has the name and the
    // bytes of a filed one is still not taken for that file's own: its file is filed
    // beside it under a name of its own, with its own row.
    void spreadsheetsOverviewKeepsFiledFilesApart()
    {
        MailScanner& scanner = receiptScanner();
        scanner.setMoveAfterSave(false);
        const auto fileMail = [&](const QString& id, const QString& sender) {
            const MailHit hit = previewedBill(scanner, id, QStringLiteral("Ihre Rechnung"), sender);
            scanner.setHits({hit});
            scanner.setPreviews({{hit.messageID, {MailScanner::previewFolder(id) + QStringLiteral("/Rechnung.pdf")}}});
            await(scanner.save({hit.id}));
        };
        const QString name = QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Ihre Rechnung");
        const QString overview = m_privat + QStringLiteral("/Belege-Übersicht.csv");
        fileMail(QStringLiteral("eins@sw.de"), QStringLiteral("Stadtwerke Nordhafen <rechnung@sw.de>"));
        QCOMPARE(TestSupport::readFile(overview),
                 MailOverview::header()
                     + QStringLiteral("\"2026-10-14\";\"Rechnung\";\"Stadtwerke Nordhafen\";\"\";\"Rechnungen/2026/%1.pdf\";"
                                      "\"Ihre Rechnung\";\"Stadtwerke Nordhafen <rechnung@sw.de>\"\n")
                           .arg(name)
                           .toUtf8());
        TestSupport::writeFile(overview,
                               QStringLiteral("\uFEFFDatum;Art;Firma;Betrag;Datei;Betreff;Absender\r\n"
                                              "2026-09-01;Rechnung;Shop;;Rechnungen/2026/alt.pdf;\"Abo\r\nSeptember\";"
                                              "Shop <s@x.de>\r\n"
                                              "2026-10-14;Rechnung;Stadtwerke Nordhafen;;Rechnungen/2026/%1.pdf;"
                                              "Ihre Rechnung;Stadtwerke Nordhafen <rechnung@sw.de>\r\n")
                                   .arg(name)
                                   .toUtf8());

        fileMail(QStringLiteral("zwei@sw.de"), QStringLiteral("Stadtwerke Nordhafen <service@sw.de>"));
        QCOMPARE(QDir(m_privat + QStringLiteral("/Rechnungen/2026")).entryList(QDir::Files),
                 (QStringList{name + QStringLiteral(" (2).pdf"), name + QStringLiteral(".pdf")}));
        QStringList named;
        for (const QStringList& record : MailOverview::records(TestSupport::readFile(overview)))
            named.append(record.value(4) + QStringLiteral(" · ") + record.value(6));
        QCOMPARE(named, (QStringList{QStringLiteral("Datei · Absender"),
                                     QStringLiteral("Rechnungen/2026/alt.pdf · Shop <s@x.de>"),
                                     QStringLiteral("Rechnungen/2026/%1.pdf · Stadtwerke Nordhafen <rechnung@sw.de>")
                                         .arg(name),
                                     QStringLiteral("Rechnungen/2026/%1 (2).pdf · Stadtwerke Nordhafen <service@sw.de>")
                                         .arg(name)}));
    }

    // An overview a spreadsheet saved in Windows-1252 with CR LF: a filing adds its row
    // in Windows-1252 with CR LF, so the file keeps one encoding, and reads it back
    // right: the same receipt filed again is recognised by its row, neither filed nor
    // written twice.
    void filingIntoAWindows1252Overview()
    {
        MailScanner& scanner = receiptScanner();
        scanner.setMoveAfterSave(false);
        const QString overview = m_privat + QStringLiteral("/Belege-Übersicht.csv");
        const QByteArray before = "Datum;Art;Firma;Betrag;Datei;Betreff;Absender\r\n"
                                  "2026-09-01;Rechnung;M\xFCnchner Verkehr;12,00 \x80;Rechnungen/2026/a.pdf;Abo;v@mvg.de\r\n";
        TestSupport::writeFile(overview, before);
        const auto fileOnce = [&] {
            const MailHit hit = previewedBill(scanner, QStringLiteral("cafe@example.org"), QStringLiteral("Ihre Rechnung"),
                                              QStringLiteral("Café Übel <kasse@cafe.de>"));
            scanner.setHits({hit});
            scanner.setPreviews(
                {{hit.messageID, {MailScanner::previewFolder(hit.messageID) + QStringLiteral("/Rechnung.pdf")}}});
            await(scanner.save({hit.id}));
        };
        fileOnce();
        const QByteArray row = "\"2026-10-14\";\"Rechnung\";\"Caf\xE9 \xDC" "bel\";\"\";"
                               "\"Rechnungen/2026/2026-10-14 Caf\xE9 \xDC" "bel \x96 Ihre Rechnung.pdf\";"
                               "\"Ihre Rechnung\";\"Caf\xE9 \xDC" "bel <kasse@cafe.de>\"\r\n";
        QCOMPARE(TestSupport::readFile(overview), before + row);
        fileOnce();
        QCOMPARE(TestSupport::readFile(overview), before + row);
        QCOMPARE(QDir(m_privat + QStringLiteral("/Rechnungen/2026")).entryList(QDir::Files),
                 QStringList{QStringLiteral("2026-10-14 Café Übel – Ihre Rechnung.pdf")});
    }

    // Three hits of an automatic rule raise the badge by 3 although none can be filed;
    // the filing's summary takes the place of the scan's, and the hits stay.
    void automaticHitsRaiseTheBadge()
    {
        MailScanner& scanner = receiptScanner();
        QList<MailRule> rules = scanner.rules();
        rules[2].automatic = true;
        scanner.setRules(rules);
        scanner.setPrivatePath(QStringLiteral("relativ"));
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 1; i <= 3; ++i)
            MailFixture::deliver(inbox(QStringLiteral("Privat")),
                                 receipt(QByteArray::number(i) + "@shop.de", "Rechnung " + QByteArray::number(i), "Shop <r@shop.de>"),
                                 now.addDays(-i));
        m_agent->setNewSinceViewed(2);
        await(scanner.scan());
        QCOMPARE(m_agent->newSinceViewed(), 5);
        QCOMPARE(scanner.status(), QStringLiteral("0 Belege abgelegt · 3 nicht abgelegt: Ablageordner „relativ“ ist kein vollständiger Pfad")
                                       + overviewNote);
        QCOMPARE(scanner.hits().size(), 3);
        QVERIFY(scanner.done().isEmpty());
        QCOMPARE(scanner.previews().size(), 3);
        for (const QStringList& previews : scanner.previews())
            QCOMPARE(previews.size(), 1);
        QCOMPARE(files(inbox(QStringLiteral("Privat")) + QStringLiteral("/cur")).size(), 3);
        QVERIFY(!QDir(QStringLiteral("relativ")).exists());
    }

    // A mail of 23:30 on New Year's Eve in Berlin is named and filed in its year.
    void newYearsEveStaysInItsYear()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        MailScanner& scanner = receiptScanner();
        scanner.setDays(100000);
        const QDateTime eve(QDate(2025, 12, 31), QTime(23, 30), QTimeZone("Europe/Berlin"));
        MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt("silvester@shop.de", "Rechnung Silvester", "Shop <r@shop.de>"), eve);
        await(scanner.scan());
        QCOMPARE(scanner.hits().size(), 1);
        QCOMPARE(scanner.hits().first().date.toLocalTime(), eve.toLocalTime());
        await(scanner.save({scanner.hits().first().id}));
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        ::tzset();
        QVERIFY(QFile::exists(m_privat + QStringLiteral("/Rechnungen/2025/2025-12-31 Shop – Rechnung Silvester.pdf")));
        // One file and one mail: the singular forms.
        QCOMPARE(scanner.status(), QStringLiteral("1 Beleg abgelegt · 1 Mail nach „Belege abgelegt“ verschoben") + overviewNote);
    }

    void previews()
    {
        MailScanner& scanner = receiptScanner();
        // One mail in two scanned mailboxes: two hits, one preview folder.
        const QByteArray mail = receipt("doppelt@shop.de", "Rechnung", "Shop <r@shop.de>");
        const QDateTime now = QDateTime::currentDateTime();
        MailFixture::deliver(inbox(QStringLiteral("Privat")), mail, now.addDays(-1));
        MailFixture::deliver(inbox(QStringLiteral("Firma")), mail, now.addDays(-1));
        await(scanner.scan());
        QCOMPARE(scanner.hits().size(), 2);
        QCOMPARE(scanner.previews().keys(), QStringList{QStringLiteral("doppelt@shop.de")});
        QCOMPARE(QDir(MailScanner::previewDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

        // After a restart the folders on disk are taken without asking the mail store;
        // names sort by code points, hidden ones left out; a folder of hidden files
        // only counts as not empty.
        const QString marker = TestSupport::makeFolder(QStringLiteral("marke")) + QStringLiteral("/starts");
        MailScanner::setMailProgram(MailFixture::failingHelper(marker));
        const MailHit known = scanner.hits().first();
        TestSupport::writeFile(MailScanner::previewFolder(known.messageID) + QStringLiteral("/a.pdf"), "%PDF");
        TestSupport::writeFile(MailScanner::previewFolder(known.messageID) + QStringLiteral("/.versteckt"), "x");
        MailHit hidden = known;
        hidden.id = QUuid::createUuid();
        hidden.messageID = QStringLiteral("versteckt@shop.de");
        TestSupport::writeFile(MailScanner::previewFolder(hidden.messageID) + QStringLiteral("/.DS_Store"), "x");
        scanner.setHits({known, hidden});
        scanner.setPreviews({});
        await(scanner.loadPreviews());
        QVERIFY(!QFile::exists(marker));
        const QString folder = MailScanner::previewFolder(known.messageID);
        QCOMPARE(scanner.previews().value(known.messageID),
                 (QStringList{folder + QStringLiteral("/Rechnung.pdf"), folder + QStringLiteral("/a.pdf")}));
        QVERIFY(scanner.previews().contains(hidden.messageID));
        QVERIFY(scanner.previews().value(hidden.messageID).isEmpty());

        // A hit without a folder is fetched once; a failing fetch leaves an empty list
        // that is not fetched again.
        MailHit gone = known;
        gone.id = QUuid::createUuid();
        gone.messageID = QStringLiteral("weg@shop.de");
        scanner.setHits({gone});
        await(scanner.loadPreviews());
        QCOMPARE(TestSupport::readFile(marker), QByteArray("start\n"));
        QVERIFY(scanner.previews().value(gone.messageID).isEmpty());
        await(scanner.loadPreviews());
        QCOMPARE(TestSupport::readFile(marker), QByteArray("start\n"));
    }

    // With a single worker thread in each pool (a machine with one processor), a scan
    // with more previews than the first part still ends: no work waits on a pool from
    // inside it.
    void previewsWithOneThread()
    {
        MailScanner& scanner = receiptScanner();
        const QDateTime now = QDateTime::currentDateTime();
        constexpr int receipts = 40;
        for (int i = 0; i < receipts; ++i) {
            const QByteArray id = "beleg-" + QByteArray::number(i) + "@shop.de";
            MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt(id, "Rechnung " + QByteArray::number(i), "Shop <r@shop.de>"),
                                 now.addSecs(-60 * (i + 1)));
        }
        QThreadPool* const pools[] = {QThreadPool::globalInstance(), &Background::pool()};
        QList<int> before;
        for (QThreadPool* pool : pools) {
            before.append(pool->maxThreadCount());
            pool->setMaxThreadCount(1);
        }
        // Also when the scan is stuck: more threads let whatever waits go on, so the
        // test ends either way.
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < int(std::size(pools)); ++i)
                pools[i]->setMaxThreadCount(before.at(i));
        });
        const QFuture<void> scan = scanner.scan();
        QTRY_VERIFY_WITH_TIMEOUT(scan.isFinished(), 60000);
        QCOMPARE(scanner.hits().size(), receipts);
        QCOMPARE(scanner.previews().size(), receipts);
        for (const MailHit& hit : scanner.hits())
            QCOMPARE(scanner.previews().value(hit.messageID).size(), 1);
    }

    // Filing from previews, without moving mails.
    void filingDetails()
    {
        MailScanner& scanner = receiptScanner();
        scanner.setMoveAfterSave(false);
        const auto hitWith = [&scanner](const QString& id, const QString& subject, const QStringList& names) {
            MailHit hit;
            hit.messageID = id;
            hit.subject = subject;
            hit.sender = QStringLiteral("Stadtwerke Nordhafen <r@sw.de>");
            hit.date = QDateTime(QDate(2026, 10, 14), QTime(9, 30));
            hit.attachments = names;
            hit.rule = scanner.rules().at(2);
            for (const QString& name : names)
                TestSupport::writeFile(MailScanner::previewFolder(id) + u'/' + name, "%PDF-1.4");
            return hit;
        };
        MailHit twoFiles = hitWith(QStringLiteral("zwei@sw.de"), QStringLiteral("Ihre \"Strom\"rechnung"),
                                   {QStringLiteral("A.PDF"), QStringLiteral("b.pdf")});
        MailHit own = hitWith(QStringLiteral("eigen@sw.de"), QStringLiteral("Gutschrift"), {QStringLiteral("g.pdf")});
        const QString ownFolder = TestSupport::makeFolder(QStringLiteral("eigener-ordner"));
        own.customFolder = ownFolder;
        MailHit payment = hitWith(QStringLiteral("zahlung@sw.de"), QStringLiteral("Zahlung"), {QStringLiteral("z.pdf")});
        payment.rule = scanner.rules().at(1);
        scanner.setHits({twoFiles, own, payment});
        MailScanner::Previews previews;
        for (const MailHit& hit : scanner.hits())
            previews.insert(hit.messageID, QDir(MailScanner::previewFolder(hit.messageID)).entryList(QDir::Files));
        for (auto entry = previews.begin(); entry != previews.end(); ++entry) {
            for (QString& name : *entry)
                name = MailScanner::previewFolder(entry.key()) + u'/' + name;
        }
        scanner.setPreviews(previews);
        // An overview that exists: only new lines below its own.
        TestSupport::writeFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"), "alt\n");

        // Ids that match no hit change nothing.
        scanner.setStatus(QStringLiteral("vorher"));
        QVERIFY(scanner.save({QUuid::createUuid()}).isFinished());
        QCOMPARE(scanner.status(), QStringLiteral("vorher"));

        // Sizes shown for the folders that receive receipts or rows go stale.
        Defaults sizeSettings(TestSupport::makeFolder(QStringLiteral("groessen")) + QStringLiteral("/sizes.json"));
        FolderSizes sizes(sizeSettings);
        scanner.setFolderSizes(&sizes);
        sizes.request({m_privat, ownFolder});
        QTRY_VERIFY_WITH_TIMEOUT(sizes.pending().isEmpty(), 60000);
        QSignalSpy staled(&sizes, &FolderSizes::staled);

        // A double press files each hit once.
        const QSet<QUuid> ids{twoFiles.id, own.id, payment.id};
        QFuture<void> first = scanner.save(ids);
        QVERIFY(scanner.save(ids).isFinished());
        await(first);
        QCOMPARE(scanner.status(), QStringLiteral("4 Belege abgelegt") + overviewNote);
        QVERIFY(scanner.hits().isEmpty());
        QVERIFY(QDir(MailScanner::previewDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

        const QString year = m_privat + QStringLiteral("/Rechnungen/2026/");
        const QString name = QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Ihre \"Strom\"rechnung");
        QCOMPARE(QDir(year).entryList(QDir::Files), (QStringList{name + QStringLiteral(" (2).pdf"), name + QStringLiteral(".pdf")}));
        QCOMPARE(QDir(ownFolder).entryList(QDir::Files),
                 QStringList{QStringLiteral("2026-10-14 Stadtwerke Nordhafen – Gutschrift.pdf")});
        QCOMPARE(QDir(m_privat + QStringLiteral("/Zahlungsbelege/2026")).entryList(QDir::Files).size(), 1);
        const QStringList lines = QString::fromUtf8(TestSupport::readFile(m_privat + QStringLiteral("/Belege-Übersicht.csv"))).split(u'\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), QStringLiteral("alt"));
        QVERIFY(lines.at(1).contains(QStringLiteral(";\"Ihre 'Strom'rechnung\";")));
        QVERIFY(lines.at(1).contains(QStringLiteral(";\"Rechnungen/2026/2026-10-14 Stadtwerke Nordhafen – Ihre 'Strom'rechnung")));
        QVERIFY(lines.at(3).contains(QStringLiteral(";\"2026-10-14 Stadtwerke Nordhafen – Gutschrift.pdf\";")));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("\"2026-10-14\";\"Zahlungsbeleg\";")));
        QCOMPARE(lines.at(5), QString());
        QVERIFY(staled.count() > 0 || staled.wait(60000));
        sizes.request({m_privat, ownFolder});
        QVERIFY(sizes.isPending(m_privat) && sizes.isPending(ownFolder));
    }

    // A target that cannot be made keeps the hit in the list, not done, its mail where
    // it is; a hit whose mail store saves nothing is handled.
    void filingThatFails()
    {
        MailScanner& scanner = receiptScanner();
        const QDateTime now = QDateTime::currentDateTime();
        MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt("fest@shop.de", "Rechnung", "Shop <r@shop.de>"), now.addDays(-1));
        await(scanner.scan());
        QCOMPARE(scanner.hits().size(), 1);
        TestSupport::writeFile(m_privat + QStringLiteral("/Rechnungen"), "eine Datei");
        MailHit vanished = scanner.hits().first();
        vanished.id = QUuid::createUuid();
        vanished.messageID = QStringLiteral("verschwunden@shop.de");
        scanner.setHits({scanner.hits().first(), vanished});
        const MailHit stuck = scanner.hits().first();
        await(scanner.save({stuck.id, vanished.id}));
        QCOMPARE(scanner.status(),
                 QStringLiteral("0 Belege abgelegt · 1 nicht abgelegt: Ordner „%1/Rechnungen/%2“ lässt sich nicht anlegen: ")
                         .arg(m_privat, now.addDays(-1).toString(QStringLiteral("yyyy")))
                     + Error::system(ENOTDIR).text + overviewNote);
        QCOMPARE(scanner.hits(), QList<MailHit>{stuck});
        QCOMPARE(scanner.done(), QSet<QString>{vanished.messageID});
        QCOMPARE(scanner.previews().value(stuck.messageID).size(), 1);
        QCOMPARE(files(inbox(QStringLiteral("Privat")) + QStringLiteral("/cur")).size() + files(inbox(QStringLiteral("Privat")) + QStringLiteral("/new")).size(), 1);
        QVERIFY(!QFile::exists(m_privat + QStringLiteral("/Belege-Übersicht.csv")));
    }

    // A filing run whose work folder another process holds locked waits once, then
    // files nothing and says why once; the hits stay in the list.
    void filingWaitsOnceForALockedWorkFolder()
    {
        MailScanner& scanner = receiptScanner();
        scanner.setMoveAfterSave(false);
        QList<MailHit> hits;
        for (const QString& id : {QStringLiteral("eins@sw.de"), QStringLiteral("zwei@sw.de")}) {
            MailHit hit;
            hit.messageID = id;
            hit.subject = QStringLiteral("Rechnung");
            hit.sender = QStringLiteral("Stadtwerke Nordhafen <r@sw.de>");
            hit.date = QDateTime(QDate(2026, 10, 14), QTime(9, 30));
            hit.attachments = {QStringLiteral("r.pdf")};
            hit.rule = scanner.rules().at(2);
            TestSupport::writeFile(MailScanner::previewFolder(id) + QStringLiteral("/r.pdf"), "%PDF-1.4");
            hits.append(hit);
        }
        scanner.setHits(hits);
        MailScanner::Previews previews;
        for (const MailHit& hit : hits)
            previews.insert(hit.messageID, {MailScanner::previewFolder(hit.messageID) + QStringLiteral("/r.pdf")});
        scanner.setPreviews(previews);
        const Expected<QString> work = PrivateFolder::inCache(QStringLiteral("Orvalis-Mail-Import"));
        QVERIFY(work);
        const TestSupport::LockWaits waits(std::chrono::milliseconds(100));
        const TestSupport::LockHolder holder(*work);
        QVERIFY2(holder.holding(), qPrintable(holder.error()));

        await(scanner.save({hits.at(0).id, hits.at(1).id}));
        QCOMPARE(scanner.status(), QStringLiteral("0 Belege abgelegt · 2 nicht abgelegt: Kein Arbeitsordner: Der Ordner "
                                                  "„Orvalis-Mail-Import“ ist von einem anderen Programm gesperrt – "
                                                  "abgebrochen, nichts wurde geschrieben.")
                                       + overviewNote);
        QCOMPARE(waits.count(), 1);
        QCOMPARE(scanner.hits().size(), 2);
        QVERIFY(!QFile::exists(m_privat + QStringLiteral("/Rechnungen")));
    }

    void archiving()
    {
        MailScanner& scanner = receiptScanner();
        const QDateTime now = QDateTime::currentDateTime();
        MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt("eins@shop.de", "Rechnung", "Shop <r@shop.de>"), now.addDays(-1));
        MailFixture::deliver(inbox(QStringLiteral("Privat")), receipt("zwei@shop.de", "Rechnung", "Shop <r@shop.de>"), now.addDays(-1));
        MailHit hit;
        hit.messageID = QStringLiteral("eins@shop.de");
        const auto move = [&scanner](const MailHit& which) {
            QFuture<Expected<bool>> moved = scanner.moveMail(which);
            [&] { QTRY_VERIFY_WITH_TIMEOUT(moved.isFinished(), 60000); }();
            return moved.result();
        };

        // A blank name asks nothing.
        const QString marker = TestSupport::makeFolder(QStringLiteral("marke")) + QStringLiteral("/starts");
        MailScanner::setMailProgram(MailFixture::failingHelper(marker));
        scanner.setArchiveMailbox(QStringLiteral(" \t "));
        const Expected<bool> blank = move(hit);
        QVERIFY(blank && !*blank);
        QVERIFY(!QFile::exists(marker));
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));

        // Quotes and backslashes are dropped; the archive is made once, then reused.
        // The sizes of the folders the mail left and entered are out of date after.
        Defaults sizeSettings(TestSupport::makeFolder(QStringLiteral("groessen")) + QStringLiteral("/sizes.json"));
        FolderSizes sizes(sizeSettings);
        scanner.setFolderSizes(&sizes);
        const QString archive = m_home + QStringLiteral("/Mail/Privat/Belege abgelegt/cur");
        sizes.request({inbox(QStringLiteral("Privat")) + QStringLiteral("/cur")});
        QTRY_VERIFY_WITH_TIMEOUT(sizes.pending().isEmpty(), 60000);
        QSignalSpy staled(&sizes, &FolderSizes::staled);
        scanner.setArchiveMailbox(QStringLiteral(" \"Belege\" ab\\gelegt "));
        const Expected<bool> first = move(hit);
        QVERIFY(first && *first);
        QVERIFY(staled.count() > 0 || staled.wait(60000));
        // Stale: asked again, it is measured anew.
        sizes.request({inbox(QStringLiteral("Privat")) + QStringLiteral("/cur"), archive});
        QVERIFY(sizes.isPending(inbox(QStringLiteral("Privat")) + QStringLiteral("/cur")));
        hit.messageID = QStringLiteral("zwei@shop.de");
        const Expected<bool> second = move(hit);
        QVERIFY(second && *second);
        QCOMPARE(files(m_home + QStringLiteral("/Mail/Privat/Belege abgelegt/cur")).size(), 2);
        QCOMPARE(QDir(m_home + QStringLiteral("/Mail/Privat")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Belege abgelegt"), QStringLiteral("INBOX")}));
        // Gone from the loop: not found.
        const Expected<bool> again = move(hit);
        QVERIFY(again && !*again);
    }

    // A stopped move into an mbox archive whose record cannot serve is named once in
    // the status: at the end of the scan that found it, and of the filing whose move
    // found it; the next scan says nothing of it.
    void unsettledMoveIsNamedOnce()
    {
        MailScanner& scanner = receiptScanner(true);
        const QString record = m_stores.localFolders + QStringLiteral("/.orvalis-archiv-journal");
        const QString note = QStringLiteral("Eine abgebrochene Mail-Verschiebung in „Lokale Ordner“ ließ sich nicht "
                                            "abschließen: ihr Protokoll ist unbrauchbar (Protokoll beiseitegelegt als "
                                            "„.orvalis-archiv-journal.beiseite“) – im Archiv-Ordner kann eine halbe "
                                            "Kopie einer Mail liegen.");
        TestSupport::writeFile(record, {});
        await(scanner.scan());
        QVERIFY2(scanner.status().endsWith(QStringLiteral(" · ") + note), qPrintable(scanner.status()));
        QCOMPARE(scanner.status().count(QStringLiteral("Mail-Verschiebung")), 1);
        QVERIFY(!QFile::exists(record));
        await(scanner.scan());
        QVERIFY2(!scanner.status().contains(QStringLiteral("Mail-Verschiebung")), qPrintable(scanner.status()));

        TestSupport::writeFile(record, "orvalis-archiv 1\n");
        scanner.setMoveAfterSave(true);
        scanner.setArchiveMailbox(QStringLiteral("Archiv"));
        QSet<QUuid> thunderbird;
        for (const MailHit& hit : scanner.hits()) {
            if (hit.messageID == u"tb-1@example.org")
                thunderbird.insert(hit.id);
        }
        QCOMPARE(thunderbird.size(), 1);
        await(scanner.save(thunderbird));
        QVERIFY2(scanner.status().contains(QStringLiteral("1 Mail nach „Archiv“ verschoben · ") + note),
                 qPrintable(scanner.status()));
        QCOMPARE(scanner.status().count(QStringLiteral("Mail-Verschiebung")), 1);
    }

    // A move the helper refuses is named in the summary; the file is filed.
    void refusedMoveIsNamed()
    {
        MailScanner& scanner = receiptScanner(true);
        QList<MailHit> hits;
        MailScanner::Previews previews;
        for (int i = 0; i < 2; ++i) {
            MailHit hit;
            hit.messageID = QStringLiteral("tb-imap@example.org");
            hit.subject = QStringLiteral("Rechnung IMAP");
            hit.sender = QStringLiteral("IMAP <r@imap.example.org>");
            hit.date = QDateTime::currentDateTime();
            hit.rule = scanner.rules().at(2);
            hits.append(hit);
        }
        previews.insert(hits.first().messageID,
                        {TestSupport::writeFile(MailScanner::previewFolder(hits.first().messageID)
                                                    + QStringLiteral("/Rechnung.pdf"),
                                                "%PDF-1.4")});
        scanner.setHits(hits);
        scanner.setPreviews(previews);
        const QByteArray imap = TestSupport::readFile(m_stores.imapInbox);
        await(scanner.save({hits.at(0).id, hits.at(1).id}));
        // The second hit of the mail finds no previews any more and fetches nothing (the
        // mail has no attachment): handled, and no second move is asked.
        QCOMPARE(scanner.status(),
                 QStringLiteral("1 Beleg abgelegt · Mail nicht verschoben: Die Mail liegt im IMAP-Zwischenspeicher von "
                                "Thunderbird; verschieben kann sie nur Thunderbird selbst – die Mail bleibt, wo sie ist.")
                     + overviewNote);
        QCOMPARE(TestSupport::readFile(m_stores.imapInbox), imap);
        QVERIFY(scanner.hits().isEmpty());
    }

    // With a model the first page of a PDF names the receipt.
    void namingFromThePdf()
    {
        auto model = std::make_shared<ScriptedLanguageModel>();
        model->enqueue(QStringLiteral("Stadtwerke | 84,20 € | 14.10.2026\nErklärung"));
        LanguageModel::setCurrent(model);
        const QString file = TestSupport::writeFile(TestSupport::makeFolder(QStringLiteral("pdf")) + QStringLiteral("/Rechnung.pdf"),
                                                    MailFixture::pdf(QStringLiteral("Stromrechnung Gesamt 84,20")));
        MailHit hit;
        hit.subject = QStringLiteral("Ihre Stromrechnung");
        hit.sender = QStringLiteral("Stadtwerke Nordhafen <r@sw.de>");
        hit.date = QDateTime(QDate(2026, 11, 2), QTime(8, 0));
        const MailNaming::Description description = MailNaming::describe(file, hit, true);
        QCOMPARE(description.fileName, QStringLiteral("2026-10-14 Stadtwerke 84,20 €"));
        QCOMPARE(description.company, QStringLiteral("Stadtwerke"));
        QCOMPARE(description.date, QDate(2026, 10, 14));
        QCOMPARE(model->requests().size(), 1);
        QVERIFY2(model->requests().first().prompt.startsWith(
                     QStringLiteral("Absender: Stadtwerke Nordhafen\nBetreff: Ihre Stromrechnung\nBeleg (Auszug): Stromrechnung Gesamt 84,20")),
                 qPrintable(model->requests().first().prompt));
        // Switched off: the sender and the subject, the model not asked.
        QCOMPARE(MailNaming::describe(file, hit, false).fileName,
                 QStringLiteral("2026-11-02 Stadtwerke Nordhafen – Ihre Stromrechnung"));
        QCOMPARE(model->requests().size(), 1);
        LanguageModel::setCurrent(std::make_shared<ScriptedLanguageModel>(LanguageModel::Availability::unsupportedSystem));
    }

    // Account and mailbox names that are no UTF-8 (folders named on another system)
    // keep their bytes: listed, chosen, kept in the settings and scanned.
    void mailboxNamesThatAreNoUtf8()
    {
        MailScanner& scanner = receiptScanner();
        const QByteArray account = QFile::encodeName(m_home) + "/Mail/Konto\xFC";
        const QByteArray box = account + "/Beleg\xE4";
        for (const QByteArray& folder : QList<QByteArray>{account, box, box + "/cur", box + "/new", box + "/tmp"})
            QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray mail = receipt("umlaut@sw.de", "Ihre Rechnung", "Stadtwerke <r@sw.de>");
        const QByteArray file = box + "/new/" + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + ".M1P1.test";
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, mail.constData(), size_t(mail.size())), ssize_t(mail.size()));
        ::close(fd);
        const MailBoxRef wanted{Paths::decode("Konto\xFC"), Paths::decode("Beleg\xE4")};

        QVERIFY(answer({QStringLiteral("mailboxes")}).contains(wanted.id() + u'\n'));
        await(scanner.loadMailboxes());
        QVERIFY(scanner.availableBoxes().contains(wanted));
        scanner.setSelectedBoxes(QSet<QString>{wanted.id()});
        m_settings->sync();
        Defaults stored(m_settings->filePath());
        QCOMPARE(MailScanner(stored).selectedBoxes(), std::optional(QSet<QString>{wanted.id()}));

        await(scanner.scan());
        QCOMPARE(scanner.status(), QStringLiteral("1 Mail geprüft (Konto\uFFFD 1) · 1 Beleg gefunden"));
        QCOMPARE(scanner.hits().size(), 1);
        QCOMPARE(scanner.hits().first().messageID, QStringLiteral("umlaut@sw.de"));
        QCOMPARE(scanner.hits().first().account, wanted.account);
        QCOMPARE(scanner.previews().value(QStringLiteral("umlaut@sw.de")).size(), 1);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_MailReceiptRuns)
#include "tst_MailReceiptRuns.moc"
