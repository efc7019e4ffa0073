#include "mail/MailScanRun.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "mail/MailScanner.h"
#include "mail/MailWorkFolders.h"
#include "platform/Background.h"
#include "platform/FutureWatch.h"
#include "platform/StandardCompare.h"

#include <algorithm>

namespace {

const QString loadingPreviews = QStringLiteral(" · lade Vorschauen …");

} // namespace

QString MailScanRun::askingStatus(int days)
{
    return QStringLiteral("Lese die Mails der letzten ") + QString::number(days)
        + QStringLiteral(" Tage aus der Mail-Ablage …");
}

QFuture<void> MailScanRun::start(MailScanner& scanner)
{
    if (!scanner.enabled() || scanner.running())
        return QtFuture::makeReadyFuture();
    // The demo edition reads no mail: its presets install the simulated scan.
    if (Edition::demo())
        return MailScanner::demoScan() ? MailScanner::demoScan()(scanner) : QtFuture::makeReadyFuture();
    // Tested and set without a pause between: a second scan finds it set.
    scanner.setRunning(true);
    if (scanner.selectedBoxes() && scanner.selectedBoxes()->isEmpty()) {
        scanner.setRunning(false);
        scanner.setStatus(QStringLiteral("Keine Postfächer gewählt – unter „Regeln“ › „Postfächer“ auswählen."));
        return QtFuture::makeReadyFuture();
    }
    MailWorkFolders::removeLeftovers();
    scanner.setStatus(askingStatus(scanner.days()));
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto* run = new MailScanRun(scanner, promise);
    const QStringList arguments =
        QStringList{QStringLiteral("list"), QStringLiteral("--days"), QString::number(scanner.days())}
        + scanner.boxLoop();
    Background::run(
        run, [arguments] { return MailScanner::runMail(arguments, MailScanner::scanLimit); },
        [run](const Expected<QString>& answer) {
            if (answer) {
                run->listed(*answer);
                return;
            }
            run->m_scanner.setRunning(false);
            run->m_scanner.setStatus(QStringLiteral("Mail-Ablage nicht lesbar: ")
                                     + MailScanner::errorText(answer.error())
                                     + QStringLiteral(". Gelesen werden die lokalen Ablagen der Mail-Programme "
                                                      "(Maildir, Thunderbird) im Benutzerordner."));
            run->finish();
        });
    return future;
}

MailScanRun::MailScanRun(MailScanner& scanner, std::shared_ptr<QPromise<void>> promise)
    : QObject(&scanner)
    , m_scanner(scanner)
    , m_promise(std::move(promise))
{
}

MailScanRun::Listing MailScanRun::readList(const QString& answer, const MailScanner& scanner)
{
    Listing listing;
    const QStringList extra = scanner.extraList();
    const QList<MailRule>& rules = scanner.rules();
    for (const QString& line : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 4)
            continue;
        ++listing.mails;
        if (fields.size() >= 6)
            ++listing.perAccount[fields.at(5)];
        if (scanner.done().contains(fields.at(0)))
            continue;
        const bool receiptFolder = fields.size() >= 5
            && std::any_of(extra.cbegin(), extra.cend(), [&fields](const QString& folder) {
                   return folder.compare(fields.at(4), Qt::CaseInsensitive) == 0;
               });
        auto rule = std::find_if(rules.cbegin(), rules.cend(), [&fields](const MailRule& candidate) {
            return candidate.enabled && candidate.matches(fields.at(1), fields.at(2));
        });
        if (rule == rules.cend() && receiptFolder) {
            rule = std::find_if(rules.cbegin(), rules.cend(), [](const MailRule& candidate) {
                return candidate.enabled && candidate.kind == MailDocKind::rechnung;
            });
        }
        if (rule == rules.cend())
            continue;
        listing.candidates.append(Candidate{fields.at(0), fields.at(1), fields.at(2), receivedDate(fields.at(3)),
                                            *rule, fields.size() >= 6 ? fields.at(5) : QString()});
    }
    return listing;
}

QDateTime MailScanRun::receivedDate(const QString& text)
{
    // The helper writes the wall-clock time of this machine, so it is read as local
    // time: a mail of 23:30 on New Year's Eve stays in its year.
    const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    return date.isValid() ? date : QDateTime::currentDateTime();
}

QHash<QString, QStringList> MailScanRun::readAttachments(const QString& answer)
{
    QHash<QString, QStringList> table;
    for (const QString& line : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 2)
            continue;
        table.insert(fields.at(0), MailScanner::receiptFiles(fields.at(1).split(u'/', Qt::SkipEmptyParts)));
    }
    return table;
}

QString MailScanRun::summary(const Listing& listing, qsizetype hits, bool anyDone)
{
    QString text = QString::number(listing.mails) + QStringLiteral(" Mails geprüft");
    if (!listing.perAccount.isEmpty()) {
        QStringList accounts = listing.perAccount.keys();
        std::sort(accounts.begin(), accounts.end(),
                  [](const QString& a, const QString& b) { return StandardCompare::compare(a, b) < 0; });
        QStringList entries;
        for (const QString& account : accounts)
            entries.append(account + u' ' + QString::number(listing.perAccount.value(account)));
        text += QStringLiteral(" (") + entries.join(QStringLiteral(", ")) + u')';
    }
    text += QStringLiteral(" · ") + QString::number(hits) + QStringLiteral(" Belege gefunden");
    if (anyDone)
        text += QStringLiteral(" · bereits abgelegte werden übersprungen");
    return text;
}

void MailScanRun::listed(const QString& answer)
{
    m_listing = readList(answer, m_scanner);
    m_scanner.setStatus(QString::number(m_listing.mails) + QStringLiteral(" Mails geprüft · ")
                        + QString::number(m_listing.candidates.size())
                        + QStringLiteral(" passen zu Regeln – prüfe Anhänge …"));
    if (m_listing.candidates.isEmpty()) {
        attachmentsRead({});
        return;
    }
    QStringList arguments{QStringLiteral("attachments"), QStringLiteral("--days"), QString::number(m_scanner.days())};
    for (const Candidate& candidate : std::as_const(m_listing.candidates))
        arguments << QStringLiteral("--id") << MailText::withoutQuotes(candidate.messageID);
    arguments += m_scanner.boxLoop();
    Background::run(
        this,
        [arguments] {
            const Expected<QString> answer = MailScanner::runMail(arguments, MailScanner::scanLimit);
            return answer ? readAttachments(*answer) : QHash<QString, QStringList>();
        },
        [this](const QHash<QString, QStringList>& attachments) { attachmentsRead(attachments); });
}

void MailScanRun::attachmentsRead(const QHash<QString, QStringList>& attachments)
{
    m_scanner.setRunning(false);
    QList<MailHit> hits;
    for (const Candidate& candidate : std::as_const(m_listing.candidates)) {
        const QStringList files = attachments.value(candidate.messageID);
        if (files.isEmpty())
            continue;
        hits.append(MailHit(candidate.messageID, candidate.subject, candidate.sender, candidate.date, files,
                            candidate.rule, candidate.account,
                            m_scanner.suggestArea(candidate.account, candidate.sender, candidate.rule)));
    }
    std::stable_sort(hits.begin(), hits.end(), [](const MailHit& a, const MailHit& b) { return a.date > b.date; });
    m_scanner.setHits(hits);
    m_scanner.setChosen({});
    m_scanner.setStatus(summary(m_listing, hits.size(), !m_scanner.done().isEmpty()));

    QSet<QUuid> automatic;
    for (const MailHit& hit : std::as_const(hits)) {
        if (hit.rule.automatic)
            automatic.insert(hit.id);
    }
    if (automatic.isEmpty()) {
        filed(0);
        return;
    }
    FutureWatch::whenFinished(this, m_scanner.save(automatic),
                              [this, count = automatic.size()](const QFuture<void>&) { filed(count); });
}

void MailScanRun::filed(qsizetype automatic)
{
    if (automatic > 0) {
        CleanupAgent& agent = m_scanner.agent();
        agent.setNewSinceViewed(agent.newSinceViewed() + automatic);
    }
    m_scanner.setStatus(m_scanner.status() + loadingPreviews);
    FutureWatch::whenFinished(this, m_scanner.loadPreviews(), [this](const QFuture<void>&) {
        QString status = m_scanner.status();
        m_scanner.setStatus(status.remove(loadingPreviews));
        finish();
    });
}

void MailScanRun::finish()
{
    m_promise->finish();
    deleteLater();
}
