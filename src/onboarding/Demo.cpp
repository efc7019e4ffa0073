/*
 * Fills the photo sorter and the receipt scanner with fixed sample content and plays a scan that
 * reads no mail. prepare() makes the sample files, installs fillReceipts() as the scanner's scan
 * and then applies the presets. fillReceipts() marks the scanner as running and waits on a timer,
 * after which publishSamples() hands over the receipts and the future finishes. Account names link
 * the parts: those in samples() also appear in mailboxes(), and "Firma" is the business account
 * too.
 */
#include "onboarding/Demo.h"

#include "core/KnownFolders.h"
#include "mail/MailScanRun.h"
#include "mail/MailScanner.h"
#include "photosorter/PhotoSorter.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace Demo {

namespace {

// Read when a scan starts its timer, so setPause() affects later scans and not one already
// waiting.
std::chrono::milliseconds pauseLength{1200};

void publishSamples(MailScanner& mail)
{
    const QString folder = sampleFolder();
    const QDateTime now = QDateTime::currentDateTime();
    // Starts from the scanner's present previews, so entries for other mails survive; the samples'
    // own ids are set anew.
    MailScanner::Previews previews = mail.previews();
    QList<MailHit> hits;
    for (const Sample& sample : samples()) {
        previews.insert(sample.messageID, {Paths::appending(folder, sample.attachment)});
        // The dates are counted back from one common moment: 86400 seconds is one day, and the
        // others are 3, 6 and 9 days, so the receipts look recent whenever the scan runs.
        hits.append(MailHit(sample.messageID, sample.subject, sample.sender, now.addSecs(-sample.secondsAgo),
                            {sample.attachment}, ruleFor(mail, sample.kind), sample.account, sample.area));
    }
    mail.setPreviews(previews);
    // The previews are set before the hits, so code that reacts to the new hits already finds
    // their files.
    mail.setHits(hits);
    mail.setChosen({});
    mail.setRunning(false);
    // The text is fixed, not counted: 41 + 52 + 31 makes the 124, and the 4 must match the length
    // of samples().
    mail.setStatus(QStringLiteral("124 Mails geprüft (Firma 41, Gmail 52, iCloud 31) · 4 Belege gefunden"));
}

} // namespace

// The senders are made up, under the domain reserved for examples.
const QList<Sample>& samples()
{
    static const QList<Sample> list{
        {QStringLiteral("demo-1"), QStringLiteral("Ihre Stromrechnung Oktober 2026"),
         QStringLiteral("Stadtwerke Lindenau <rechnung@stadtwerke-lindenau.example>"), 86400,
         QStringLiteral("Rechnung-Stadtwerke.pdf"), MailDocKind::rechnung, QStringLiteral("Gmail"), MailArea::privat,
         QStringLiteral("Strom Oktober 2026, 212 kWh"), QStringLiteral("84,20 €")},
        {QStringLiteral("demo-2"), QStringLiteral("Rechnung 88213 – Ihre Bestellung"),
         QStringLiteral("Bürowelt Kramer <buchhaltung@buerowelt-kramer.example>"), 259200,
         QStringLiteral("Rechnung-Buerobedarf.pdf"), MailDocKind::rechnung, QStringLiteral("Firma"),
         MailArea::geschaeftlich, QStringLiteral("Druckerpapier A4, 5 × 500 Blatt"), QStringLiteral("38,45 €")},
        {QStringLiteral("demo-3"), QStringLiteral("Zahlungsbestätigung für Bestellung 30-551"),
         QStringLiteral("Kaufhafen Online <service@kaufhafen.example>"), 518400,
         QStringLiteral("Zahlungsbeleg-Online-Shop.pdf"), MailDocKind::zahlung, QStringLiteral("Gmail"),
         MailArea::privat, QStringLiteral("Bestellung 30-551, Kopfhörer"), QStringLiteral("59,99 €")},
        {QStringLiteral("demo-4"), QStringLiteral("Ihre Rechnung 2026-1031"),
         QStringLiteral("Pfotenladen Berger <info@pfotenladen-berger.example>"), 777600,
         QStringLiteral("Rechnung-Tierbedarf.pdf"), MailDocKind::rechnung, QStringLiteral("Gmail"), MailArea::privat,
         QStringLiteral("Katzenfutter und Kratzbaum"), QStringLiteral("46,80 €")},
    };
    return list;
}

void prepare()
{
    makeSamples();
    MailScanner::setDemoScan(&fillReceipts);
    prepare(PhotoSorter::shared(), MailScanner::shared());
}

void prepare(PhotoSorter& photos, MailScanner& mail)
{
    // Any value under the latitude counts as a home the user chose, even one of
    // another type: the sorter reads it the same way.
    if (!photos.home())
        photos.setHome(QStringLiteral("München"), GeoPosition{48.137, 11.575});
    mail.setPrivatePath(privateFolder());
    mail.setBusinessPath(businessFolder());
    mail.setBusinessAccounts(QStringLiteral("Firma"));
    mail.setExtraFolders(QStringLiteral("Rechnungen"));
    mail.setAvailableBoxes(mailboxes());
}

QString privateFolder()
{
    return Paths::appending(KnownFolders::documents(), QStringLiteral("Belege"));
}

QString businessFolder()
{
    return Paths::appending(KnownFolders::documents(), QStringLiteral("Belege Firma"));
}

QList<MailBoxRef> mailboxes()
{
    // The order here is the order of the result: 4, 5 and 5 names make the 14 mailboxes.
    const std::pair<const char16_t*, QList<const char16_t*>> accounts[] = {
        {u"iCloud", {u"INBOX", u"Archiv", u"Gesendet", u"Papierkorb"}},
        {u"Gmail", {u"INBOX", u"Rechnungen", u"Werbung", u"Wichtig", u"Gesendet"}},
        {u"Firma", {u"INBOX", u"Rechnungen", u"Buchhaltung", u"Archiv", u"Gesendet"}},
    };
    QList<MailBoxRef> boxes;
    for (const auto& [account, names] : accounts)
        for (const char16_t* name : names)
            boxes.append(MailBoxRef{QString::fromUtf16(account), QString::fromUtf16(name)});
    return boxes;
}

QString sampleFolder()
{
    return Paths::appending(KnownFolders::downloads(), QStringLiteral(".Belege-Demo"));
}

QFuture<void> fillReceipts(MailScanner& mail)
{
    mail.setRunning(true);
    mail.setStatus(MailScanRun::askingStatus(mail.days()));
    // A QPromise can be moved but not copied, while the closure below is copied into each
    // connection, so the copies share one promise.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    // The pause ends once: by its timer, by the program quitting or by a cancel.
    auto* timer = new QTimer(&mail);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto* cancel = new QFutureWatcher<void>(timer);
    // Shared by the closure's copies: the timer is deleted later, not at once, so a second signal
    // can still arrive and must not publish or finish again.
    auto ended = std::make_shared<bool>(false);
    const auto end = [&mail, timer, promise, ended] {
        if (*ended)
            return;
        *ended = true;
        timer->stop();
        // The closure may be running from the timer's own signal, so the timer must not be deleted
        // on the spot. The watcher is its child and goes with it.
        timer->deleteLater();
        // The receipts are published before the future finishes, so whoever waits on it finds them
        // in place. A cancel takes the same path and also publishes them.
        publishSamples(mail);
        promise->finish();
    };
    QObject::connect(timer, &QTimer::timeout, timer, end);
    QObject::connect(cancel, &QFutureWatcher<void>::canceled, timer, end);
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, timer, end);
    // The future is set after the signal is connected, so that an early cancel is not missed.
    cancel->setFuture(future);
    timer->start(pauseLength);
    return future;
}

MailRule ruleFor(const MailScanner& mail, MailDocKind kind)
{
    for (const MailRule& rule : mail.rules())
        if (rule.kind == kind)
            return rule;
    // Reached when the scanner has no rule of this kind. The built-in list must not be empty, as
    // constFirst() needs an element.
    return MailScanner::defaultRules().constFirst();
}

std::chrono::milliseconds pause()
{
    return pauseLength;
}

void setPause(std::chrono::milliseconds pause)
{
    pauseLength = pause;
}

} // namespace Demo
