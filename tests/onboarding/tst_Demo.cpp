/*
 * Checks the demo setup: prepare() puts presets into a photo sorter and a mail scanner, and
 * fillReceipts() simulates a mail scan that ends with four sample receipts. The tests compare the
 * objects' state, the values in their settings store and the files on disk. fillReceipts() returns
 * a future and does its filling later, so most tests wait for it with await() before looking at
 * the hits. The length of the simulated pause is shared by all tests; a test that changes it has
 * to set it back to zero.
 */
#include "core/KnownFolders.h"
#include "mail/MailScanner.h"
#include "onboarding/Demo.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace {

std::unique_ptr<Defaults> freshDefaults()
{
    return std::make_unique<Defaults>(TestSupport::makeFolder(QStringLiteral("settings")) +
                                      QStringLiteral("/settings.json"));
}

// Keeps the order of the hits, so comparing the result with a list checks the order as well as the
// content.
QStringList messageIDs(const QList<MailHit>& hits)
{
    QStringList ids;
    for (const MailHit& hit : hits)
        ids.append(hit.messageID);
    return ids;
}

// The keywords are the same for every rule made here, so rules differ only in name, kind and
// enabled state.
MailRule rule(const QString& name, MailDocKind kind, bool enabled = true)
{
    MailRule made;
    made.name = name;
    made.kind = kind;
    made.enabled = enabled;
    made.keywords = QStringLiteral("Beleg");
    return made;
}

void await(const QFuture<void>& future)
{
    // The macro keeps the event loop running while it polls, so work that is queued on this thread
    // can finish the future.
    QTRY_VERIFY(future.isFinished());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first, and repeats
// a slot once per row if it has a twin ending in _data.
class tst_Demo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Demo::setPause(std::chrono::milliseconds(0)); }

    // --- Presets ---

    void presets_data()
    {
        // A QVariant column lets one row store nothing, one a number and one a text; the invalid
        // QVariant stands for nothing stored.
        QTest::addColumn<QVariant>("storedLatitude");
        QTest::addColumn<QString>("homeName");
        QTest::newRow("erster Start") << QVariant() << QStringLiteral("München");
        QTest::newRow("Wohnort gespeichert") << QVariant(54.32) << QStringLiteral("Kiel");
        // Any value counts as a stored home, a number or not.
        QTest::newRow("Breite als Text") << QVariant(QStringLiteral("54,32")) << QStringLiteral("Kiel");
    }

    void presets()
    {
        QFETCH(QVariant, storedLatitude);
        QFETCH(QString, homeName);
        // Declared first so that it is destroyed after the sorter and the scanner. prepare()
        // receives only those two, yet its values end up in this store, so both write to it after
        // construction.
        auto defaults = freshDefaults();
        // The longitude is left out on purpose: if it is still missing after prepare(), a stored
        // home was not touched at all, not even to complete it.
        if (storedLatitude.isValid()) {
            defaults->setValue(QStringLiteral("photoHomeName"), QStringLiteral("Kiel"));
            defaults->setValue(QStringLiteral("photoHomeLat"), storedLatitude);
        }
        PhotoSorter photos(*defaults);
        MailScanner mail(*defaults);
        // These values differ from the presets, so the checks further down cannot pass on settings
        // that prepare() left alone.
        mail.setPrivatePath(QStringLiteral("/anderswo/Privat"));
        mail.setBusinessAccounts(QStringLiteral("Anders"));
        mail.setExtraFolders(QStringLiteral("Eigenes"));
        // Created after the sorter, so it counts only changes made by prepare(): one when München
        // is set, none when Kiel was already there.
        QSignalSpy named(&photos, &PhotoSorter::homeNameChanged);

        Demo::prepare(photos, mail);
        // The sorter shows the home at once, the next start reads it back.
        QCOMPARE(photos.homeName(), homeName);
        QCOMPARE(named.size(), storedLatitude.isValid() ? 0 : 1);
        QCOMPARE(PhotoSorter(*defaults).homeName(), homeName);
        if (storedLatitude.isValid()) {
            // In the text row the value has to come back as 54,32 with its comma.
            QCOMPARE(defaults->value(QStringLiteral("photoHomeLat")), storedLatitude);
            QVERIFY(!defaults->contains(QStringLiteral("photoHomeLon")));
        } else {
            // The expected value is an optional, so a missing number fails the comparison instead
            // of passing for some default.
            QCOMPARE(defaults->number(QStringLiteral("photoHomeLat")), std::optional<double>(48.137));
            QCOMPARE(defaults->number(QStringLiteral("photoHomeLon")), std::optional<double>(11.575));
        }

        // The receipt presets replace what was changed before, stored at once.
        const QString documents = KnownFolders::documents();
        QCOMPARE(mail.privatePath(), documents + QStringLiteral("/Belege"));
        QCOMPARE(mail.businessPath(), documents + QStringLiteral("/Belege Firma"));
        QCOMPARE(mail.businessAccounts(), QStringLiteral("Firma"));
        QCOMPARE(mail.extraFolders(), QStringLiteral("Rechnungen"));
        // The first scanner is still alive here, so the values cannot have been written only by
        // its destructor.
        MailScanner again(*defaults);
        QCOMPARE(again.privatePath(), documents + QStringLiteral("/Belege"));
        QCOMPARE(again.businessPath(), documents + QStringLiteral("/Belege Firma"));
        QCOMPARE(again.businessAccounts(), QStringLiteral("Firma"));
        QCOMPARE(again.extraFolders(), QStringLiteral("Rechnungen"));

        // Joining account and name lets one comparison cover names, accounts and order of all 14
        // boxes. No scan has run at this point.
        QStringList boxes;
        for (const MailBoxRef& box : mail.availableBoxes())
            boxes.append(box.account + u'/' + box.name);
        QCOMPARE(boxes, (QStringList{"iCloud/INBOX", "iCloud/Archiv", "iCloud/Gesendet", "iCloud/Papierkorb",
                                     "Gmail/INBOX", "Gmail/Rechnungen", "Gmail/Werbung", "Gmail/Wichtig",
                                     "Gmail/Gesendet", "Firma/INBOX", "Firma/Rechnungen", "Firma/Buchhaltung",
                                     "Firma/Archiv", "Firma/Gesendet"}));
    }

    // --- The simulated scan ---

    void fillsTheFourSamples()
    {
        auto defaults = freshDefaults();
        MailScanner mail(*defaults);
        // This number comes back in the status text while the scan is running.
        mail.setDays(30);
        // A preview, a hit and a selection from before the scan: the hit and the selection have to
        // go, while the preview of a message outside the samples has to survive.
        mail.setPreviews({{QStringLiteral("andere@x.de"), {QStringLiteral("/tmp/a.pdf")}}});
        mail.setHits({MailHit(QStringLiteral("alt@x.de"), QStringLiteral("Alt"), QString(), QDateTime::currentDateTime(),
                              {}, rule(QStringLiteral("R"), MailDocKind::rechnung))});
        mail.setChosen({mail.hits().first().id});

        // The moment the dates are counted from is not known to the test, so it is enclosed
        // between two readings of the clock.
        const QDateTime before = QDateTime::currentDateTime();
        const QFuture<void> filled = Demo::fillReceipts(mail);
        // The event loop has not run since the call, so this is the state during the pause: the
        // scan is on, its status is shown and the old hit is still listed. That holds even with a
        // pause of zero.
        QVERIFY(mail.running());
        QCOMPARE(mail.status(), QStringLiteral("Lese die Mails der letzten 30 Tage aus der Mail-Ablage …"));
        QCOMPARE(mail.hits().size(), 1);
        await(filled);
        const QDateTime after = QDateTime::currentDateTime();

        QVERIFY(!mail.running());
        QVERIFY(mail.chosen().isEmpty());
        // The counts per account add up to the total: 41 + 52 + 31 = 124.
        QCOMPARE(mail.status(), QStringLiteral("124 Mails geprüft (Firma 41, Gmail 52, iCloud 31) · 4 Belege gefunden"));
        const QList<MailHit>& hits = mail.hits();
        QCOMPARE(messageIDs(hits), (QStringList{"demo-1", "demo-2", "demo-3", "demo-4"}));
        // From here to daysAgo the lists run in parallel: index i describes the sample demo-(i+1),
        // so a new sample needs an entry in each of them.
        const QStringList subjects{QStringLiteral("Ihre Stromrechnung Oktober 2026"),
                                   QStringLiteral("Rechnung 88213 – Ihre Bestellung"),
                                   QStringLiteral("Zahlungsbestätigung für Bestellung 30-551"),
                                   QStringLiteral("Ihre Rechnung 2026-1031")};
        const QStringList files{QStringLiteral("Rechnung-Stadtwerke.pdf"), QStringLiteral("Rechnung-Buerobedarf.pdf"),
                                QStringLiteral("Zahlungsbeleg-Online-Shop.pdf"), QStringLiteral("Rechnung-Tierbedarf.pdf")};
        const QStringList accounts{QStringLiteral("Gmail"), QStringLiteral("Firma"), QStringLiteral("Gmail"),
                                   QStringLiteral("Gmail")};
        const QList<MailArea> areas{MailArea::privat, MailArea::geschaeftlich, MailArea::privat, MailArea::privat};
        const QList<MailDocKind> kinds{MailDocKind::rechnung, MailDocKind::rechnung, MailDocKind::zahlung,
                                       MailDocKind::rechnung};
        const QList<int> daysAgo{1, 3, 6, 9};
        // Demands a display name and an address below .example, a top-level domain reserved for
        // examples, so no sample can show a real mailbox.
        const QRegularExpression senderForm(QStringLiteral("^[^<>]+ <[a-z.-]+@[a-z-]+\\.example>$"));
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const MailHit& hit = hits.at(i);
            QCOMPARE(hit.subject, subjects.at(i));
            QCOMPARE(hit.attachments, QStringList{files.at(i)});
            QCOMPARE(hit.account, accounts.at(i));
            QCOMPARE(hit.area, areas.at(i));
            QCOMPARE(hit.rule.kind, kinds.at(i));
            QCOMPARE(hit.customFolder, std::nullopt);
            QVERIFY2(senderForm.match(hit.sender).hasMatch(), qPrintable(hit.sender));
            // For the second sample, 3 days old, the date must lie between before minus 3 days and
            // after minus 3 days.
            QVERIFY(hit.date >= before.addDays(-daysAgo.at(i)) && hit.date <= after.addDays(-daysAgo.at(i)));
            // Every date is counted back from one and the same moment.
            QCOMPARE(hits.first().date.secsTo(hit.date), -qint64(daysAgo.at(i) - 1) * 86400);
            // Previews are looked up by message ID, while choosing, saving and hiding go by the
            // hit's own id.
            QCOMPARE(mail.previews().value(hit.messageID),
                     QStringList{KnownFolders::downloads() + QStringLiteral("/.Belege-Demo/") + files.at(i)});
        }
        QCOMPARE(mail.previews().value(QStringLiteral("andere@x.de")), QStringList{QStringLiteral("/tmp/a.pdf")});
        // A set drops duplicates, so a size of 4 means that all ids differ.
        QCOMPARE(QSet<QUuid>({hits.at(0).id, hits.at(1).id, hits.at(2).id, hits.at(3).id}).size(), 4);
        // Nothing was written.
        QVERIFY(!QFileInfo::exists(Demo::sampleFolder()));
    }

    void picksTheRuleByKind_data()
    {
        QTest::addColumn<QList<MailRule>>("rules");
        QTest::addColumn<QString>("invoiceRule");
        QTest::addColumn<QString>("paymentRule");
        // Read from the scanner instead of written out, so the rows still hold when the built-in
        // rules are renamed or reordered.
        const QString firstBuiltIn = MailScanner::defaultRules().first().name;
        // Within a kind the first rule in the list wins: Rechnung A, not Rechnung B, although a
        // payment rule stands before both.
        QTest::newRow("eigene Reihenfolge")
            << QList<MailRule>{rule(QStringLiteral("Zahlung A"), MailDocKind::zahlung),
                               rule(QStringLiteral("Rechnung A"), MailDocKind::rechnung),
                               rule(QStringLiteral("Rechnung B"), MailDocKind::rechnung)}
            << QStringLiteral("Rechnung A") << QStringLiteral("Zahlung A");
        // Without a rule of the wanted kind the first built-in rule is expected, not the only rule
        // in the list.
        QTest::newRow("keine Zahlungsregel")
            << QList<MailRule>{rule(QStringLiteral("Rechnung A"), MailDocKind::rechnung)} << QStringLiteral("Rechnung A")
            << firstBuiltIn;
        // Being switched off does not matter: Zahlung aus is taken although the enabled Zahlung an
        // follows it.
        QTest::newRow("abgeschaltete erste Regel der Art")
            << QList<MailRule>{rule(QStringLiteral("Zahlung aus"), MailDocKind::zahlung, false),
                               rule(QStringLiteral("Zahlung an"), MailDocKind::zahlung),
                               rule(QStringLiteral("Rechnung aus"), MailDocKind::rechnung, false)}
            << QStringLiteral("Rechnung aus") << QStringLiteral("Zahlung aus");
        QTest::newRow("keine Regeln") << QList<MailRule>() << firstBuiltIn << firstBuiltIn;
    }

    void picksTheRuleByKind()
    {
        QFETCH(QList<MailRule>, rules);
        QFETCH(QString, invoiceRule);
        QFETCH(QString, paymentRule);
        auto defaults = freshDefaults();
        MailScanner mail(*defaults);
        mail.setRules(rules);
        await(Demo::fillReceipts(mail));
        const QList<MailHit>& hits = mail.hits();
        QCOMPARE(hits.size(), 4);
        // Sample 0 is an invoice and sample 2 is the only payment.
        QCOMPARE(hits.at(0).rule.name, invoiceRule);
        QCOMPARE(hits.at(2).rule.name, paymentRule);
        // Applies only to the row without a payment rule, where the expected invoice rule is first
        // in the list. There the hit must carry the whole rule, not just its name. The empty check
        // keeps at(0) off an empty list.
        if (!rules.isEmpty() && invoiceRule == rules.at(0).name)
            QCOMPARE(hits.at(0).rule, rules.at(0));
    }

    // Cancelling the scan during its pause fills the receipts at once.
    void cancelEndsThePause()
    {
        // Far longer than the checks below wait, so only the cancelling can end the pause in time.
        Demo::setPause(std::chrono::hours(1));
        auto defaults = freshDefaults();
        MailScanner mail(*defaults);
        QFuture<void> filled = Demo::fillReceipts(mail);
        // Gives the scan a chance to go on; that it is still running afterwards shows that the
        // pause holds it.
        QCoreApplication::processEvents();
        QVERIFY(mail.running());
        filled.cancel();
        QTRY_VERIFY(!mail.running());
        QCOMPARE(mail.hits().size(), 4);
        QVERIFY(filled.isFinished());
        // The pause outlives this test, and the next one waits for a scan to finish.
        Demo::setPause(std::chrono::milliseconds(0));
    }

    // --- The sample files stay ---

    // Hiding or filing one sample receipt leaves the sample folder and the other
    // samples' files alone.
    void handlingOneSampleKeepsTheOthers_data()
    {
        QTest::addColumn<bool>("filing");
        QTest::newRow("ausblenden") << false;
        QTest::newRow("ablegen") << true;
    }

    void handlingOneSampleKeepsTheOthers()
    {
        QFETCH(bool, filing);
        auto defaults = freshDefaults();
        MailScanner mail(*defaults);
        mail.setMoveAfterSave(false);
        mail.setAiNaming(false);
        const QString filed = TestSupport::makeFolder(QStringLiteral("belege"));
        // The first sample is a private one, so filing it goes to this test folder instead of the
        // user's documents.
        mail.setPrivatePath(filed);
        await(Demo::fillReceipts(mail));
        QStringList samples;
        // fillReceipts() only names the sample files, so the test creates them at the preview
        // paths itself.
        for (const MailHit& hit : mail.hits())
            samples.append(TestSupport::writeFile(mail.previews().value(hit.messageID).first(), "%PDF-1.4\n"));
        // A copy, because saving or hiding removes the hit from the list and its message ID is
        // still needed afterwards.
        const MailHit first = mail.hits().first();

        if (filing) {
            // Saving returns a future and has to be awaited, while hiding takes effect before the
            // call returns.
            await(mail.save({first.id}));
            QVERIFY2(mail.status().startsWith(QStringLiteral("1 Beleg abgelegt")), qPrintable(mail.status()));
        } else {
            mail.hide({first.id});
        }
        QCOMPARE(messageIDs(mail.hits()), (QStringList{"demo-2", "demo-3", "demo-4"}));
        QVERIFY(!mail.previews().contains(first.messageID));
        // The list includes the file of the handled receipt, so filing must leave its source in
        // place too.
        for (const QString& sample : std::as_const(samples))
            QVERIFY2(QFileInfo::exists(sample), qPrintable(sample));
        for (const MailHit& hit : mail.hits())
            QVERIFY(QFileInfo::exists(mail.previews().value(hit.messageID).first()));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file,
// not in a header.
ORVALIS_TEST_GUILESS_MAIN(tst_Demo)
#include "tst_Demo.moc"
