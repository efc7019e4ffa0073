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

std::chrono::milliseconds pauseLength{1200};

// One sample receipt of the demo home. The senders are made up, under the domain
// reserved for examples.
struct Sample {
    const char16_t* messageID;
    const char16_t* subject;
    const char16_t* sender;
    qint64 secondsAgo;
    const char16_t* attachment;
    MailDocKind kind;
    const char16_t* account;
    MailArea area;
};

const Sample samples[] = {
    {u"demo-1", u"Ihre Stromrechnung Oktober 2026", u"Stadtwerke Lindenau <rechnung@stadtwerke-lindenau.example>",
     86400, u"Rechnung-Stadtwerke.pdf", MailDocKind::rechnung, u"Gmail", MailArea::privat},
    {u"demo-2", u"Rechnung 88213 – Ihre Bestellung", u"Bürowelt Kramer <buchhaltung@buerowelt-kramer.example>",
     259200, u"Rechnung-Buerobedarf.pdf", MailDocKind::rechnung, u"Firma", MailArea::geschaeftlich},
    {u"demo-3", u"Zahlungsbestätigung für Bestellung 30-551", u"Kaufhafen Online <service@kaufhafen.example>",
     518400, u"Zahlungsbeleg-Online-Shop.pdf", MailDocKind::zahlung, u"Gmail", MailArea::privat},
    {u"demo-4", u"Ihre Rechnung 2026-1031", u"Pfotenladen Berger <info@pfotenladen-berger.example>", 777600,
     u"Rechnung-Tierbedarf.pdf", MailDocKind::rechnung, u"Gmail", MailArea::privat},
};

void publishSamples(MailScanner& mail)
{
    const QString folder = sampleFolder();
    const QDateTime now = QDateTime::currentDateTime();
    MailScanner::Previews previews = mail.previews();
    QList<MailHit> hits;
    for (const Sample& sample : samples) {
        const QString messageID = QString::fromUtf16(sample.messageID);
        const QString attachment = QString::fromUtf16(sample.attachment);
        previews.insert(messageID, {Paths::appending(folder, attachment)});
        hits.append(MailHit(messageID, QString::fromUtf16(sample.subject), QString::fromUtf16(sample.sender),
                            now.addSecs(-sample.secondsAgo), {attachment}, ruleFor(mail, sample.kind),
                            QString::fromUtf16(sample.account), sample.area));
    }
    mail.setPreviews(previews);
    mail.setHits(hits);
    mail.setChosen({});
    mail.setRunning(false);
    mail.setStatus(QStringLiteral("124 Mails geprüft (Firma 41, Gmail 52, iCloud 31) · 4 Belege gefunden"));
}

} // namespace

void prepare()
{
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
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    // The pause ends once: by its timer, by the program quitting or by a cancel.
    auto* timer = new QTimer(&mail);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto* cancel = new QFutureWatcher<void>(timer);
    auto ended = std::make_shared<bool>(false);
    const auto end = [&mail, timer, promise, ended] {
        if (*ended)
            return;
        *ended = true;
        timer->stop();
        timer->deleteLater();
        publishSamples(mail);
        promise->finish();
    };
    QObject::connect(timer, &QTimer::timeout, timer, end);
    QObject::connect(cancel, &QFutureWatcher<void>::canceled, timer, end);
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, timer, end);
    cancel->setFuture(future);
    timer->start(pauseLength);
    return future;
}

MailRule ruleFor(const MailScanner& mail, MailDocKind kind)
{
    for (const MailRule& rule : mail.rules())
        if (rule.kind == kind)
            return rule;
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
