#include "mail/MailScanRun.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "mail/MailRequests.h"
#include "mail/MailScanner.h"
#include "mail/MailSession.h"
#include "mail/MailWorkFolders.h"
#include "platform/Background.h"
#include "platform/FutureWatch.h"
#include "platform/MediaLibrary.h"
#include "platform/Paths.h"
#include "platform/StandardCompare.h"

#include <algorithm>
#include <optional>
#include <vector>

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
    // The previews of the receipts found and their names read documents, whose libraries
    // come with a module of their own: it is loaded while the helper lists the mails, so
    // that the first preview does not hold up the window's thread while it loads.
    Background::start([] { MediaLibrary::get(); });
    // Filings cut short after their receipts were filed and before their mails moved
    // are finished first: the mails move into the archive mailbox through the scan's
    // helper, before it lists. Where nothing is to move any more (moving switched off,
    // no archive named) such a filing is whole as it is.
    QList<std::pair<QString, QStringList>> moves;
    QStringList pending(scanner.pendingMoves().cbegin(), scanner.pendingMoves().cend());
    pending.sort();
    for (const QString& id : std::as_const(pending)) {
        const std::optional<QStringList> move =
            scanner.moveAfterSave() ? MailRequests::moveArguments(scanner, id) : std::nullopt;
        if (move)
            moves.append({id, *move});
        else
            scanner.setFilingDone(id);
    }
    scanner.setStatus(askingStatus(scanner.days()));
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto* run = new MailScanRun(scanner, promise);
    const QStringList arguments =
        QStringList{QStringLiteral("list"), QStringLiteral("--days"), QString::number(scanner.days())}
        + scanner.boxLoop();
    // One helper serves the whole scan: the moves left to finish, the list, the
    // attachments and the previews. The list is read against the rules on the worker
    // as well.
    struct Started {
        std::shared_ptr<MailSession> session;
        QList<std::pair<QString, Expected<QString>>> moved;
        Expected<Listing> listing;
    };
    Background::run(
        run,
        [arguments, moves, program = MailScanner::mailProgram(), rules = listRules(scanner)]() -> Started {
            Expected<std::shared_ptr<MailSession>> session = MailSession::start(program);
            if (!session)
                return {nullptr, {}, session.error()};
            Started started{*session, {}, Error::message({})};
            for (const auto& [id, move] : moves)
                started.moved.append({id, started.session->request(move, MailScanner::requestLimit)});
            const Expected<QString> answer = started.session->request(arguments, MailScanner::scanLimit);
            if (!answer)
                started.listing = answer.error();
            else
                started.listing = readList(*answer, rules, false);
            return started;
        },
        [run](Started started) {
            run->m_session = started.session;
            run->movesFinished(started.moved);
            if (started.listing) {
                run->listed(std::move(*started.listing));
                return;
            }
            run->m_scanner.setRunning(false);
            run->m_scanner.setStatus(QStringLiteral("Mail-Ablage nicht lesbar: ")
                                     + MailScanner::errorText(started.listing.error())
                                     + QStringLiteral(". Gelesen werden die lokalen Ablagen der Mail-Programme "
                                                      "(Maildir, Thunderbird) im Benutzerordner.")
                                     + run->m_movesText);
            run->finish();
        });
    return future;
}

void MailScanRun::movesFinished(const QList<std::pair<QString, Expected<QString>>>& answers)
{
    MailRequests::MoveTally tally;
    for (const auto& [id, answer] : answers)
        tally.take(m_scanner, id, MailRequests::moveAnswer(m_scanner, answer));
    m_movesText += tally.movedText(m_scanner.archiveMailbox()) + tally.refusedText();
}

MailScanRun::MailScanRun(MailScanner& scanner, std::shared_ptr<QPromise<void>> promise)
    : QObject(&scanner)
    , m_scanner(scanner)
    , m_promise(std::move(promise))
{
}

MailScanRun::ListRules MailScanRun::listRules(const MailScanner& scanner)
{
    // Mails whose receipts are filed are skipped, also those whose move is still to come.
    return ListRules{scanner.rules(), scanner.extraList(), scanner.done() | scanner.pendingMoves()};
}

MailScanRun::Listing MailScanRun::readList(const QString& answer, const MailScanner& scanner)
{
    return readList(answer, listRules(scanner));
}

MailScanRun::Listing MailScanRun::readList(const QString& answer, const ListRules& given, bool dates)
{
    Listing listing;
    const QStringList& extra = given.extra;
    const QList<MailRule>& rules = given.rules;
    // Each rule's comma lists are cut once for all the mails.
    std::vector<std::optional<MailRule::Test>> tests;
    tests.reserve(size_t(rules.size()));
    for (const MailRule& rule : rules)
        tests.emplace_back(rule.enabled ? std::optional<MailRule::Test>(MailRule::Test(rule)) : std::nullopt);
    for (QStringView line : QStringView(answer).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() < 4) {
            if (fields.size() == 2 && fields.at(0) == u"Hinweis")
                listing.notes.append(Paths::display(fields.at(1).toString()));
            continue;
        }
        ++listing.mails;
        if (fields.size() >= 6)
            ++listing.perAccount[fields.at(5).toString()];
        const QString id = fields.at(0).toString();
        if (given.done.contains(id))
            continue;
        const bool receiptFolder = fields.size() >= 5
            && std::any_of(extra.cbegin(), extra.cend(), [&fields](const QString& folder) {
                   return fields.at(4).compare(folder, Qt::CaseInsensitive) == 0;
               });
        const QString subject = fields.at(1).toString();
        const QString sender = fields.at(2).toString();
        const QString foldedSubject = MailText::folded(subject);
        const QString foldedSender = MailText::folded(sender);
        qsizetype rule = -1;
        for (qsizetype i = 0; i < rules.size() && rule < 0; ++i) {
            if (tests[size_t(i)] && tests[size_t(i)]->matchesFolded(foldedSubject, foldedSender))
                rule = i;
        }
        if (rule < 0 && receiptFolder) {
            for (qsizetype i = 0; i < rules.size() && rule < 0; ++i) {
                if (rules.at(i).enabled && rules.at(i).kind == MailDocKind::rechnung)
                    rule = i;
            }
        }
        if (rule < 0)
            continue;
        listing.candidates.append(Candidate{id, subject, sender, dates ? receivedDate(fields.at(3).toString()) : QDateTime(),
                                            rules.at(rule), fields.size() >= 6 ? fields.at(5).toString() : QString()});
        if (dates)
            listing.instants.append(listing.candidates.last().date.toMSecsSinceEpoch());
        else
            listing.dateTexts.append(fields.at(3).toString());
    }
    return listing;
}

std::pair<QList<QDateTime>, QList<qint64>> MailScanRun::readDates(const QStringList& texts)
{
    std::pair<QList<QDateTime>, QList<qint64>> read;
    read.first.reserve(texts.size());
    read.second.reserve(texts.size());
    for (const QString& text : texts) {
        read.first.append(receivedDate(text));
        read.second.append(read.first.last().toMSecsSinceEpoch());
    }
    return read;
}

QDateTime MailScanRun::receivedDate(const QString& text)
{
    // The helper writes the wall-clock time of this machine, so it is read as local
    // time: a mail of 23:30 on New Year's Eve stays in its year. Its own form is read
    // digit by digit, which a list of thousands of mails notices; Qt's format reader
    // takes whatever else may come.
    const auto number = [&text](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (text.size() == 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':'
        && text.at(16) == u':') {
        const QDate day(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        if (number(0, 4) >= 0 && day.isValid() && time.isValid()) {
            const QDateTime date(day, time);
            if (date.isValid())
                return date;
        }
    }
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

namespace {

// "1 Mail geprüft", "2 Mails geprüft".
QString mailsRead(qsizetype mails)
{
    return QString::number(mails) + (mails == 1 ? QStringLiteral(" Mail geprüft") : QStringLiteral(" Mails geprüft"));
}

} // namespace

QString MailScanRun::summary(const Listing& listing, qsizetype hits, bool anyDone)
{
    QString text = mailsRead(listing.mails);
    if (!listing.perAccount.isEmpty()) {
        QStringList accounts = listing.perAccount.keys();
        std::sort(accounts.begin(), accounts.end(),
                  [](const QString& a, const QString& b) { return StandardCompare::compare(a, b) < 0; });
        QStringList entries;
        for (const QString& account : accounts)
            entries.append(Paths::display(account) + u' ' + QString::number(listing.perAccount.value(account)));
        text += QStringLiteral(" (") + entries.join(QStringLiteral(", ")) + u')';
    }
    text += QStringLiteral(" · ") + QString::number(hits)
        + (hits == 1 ? QStringLiteral(" Beleg gefunden") : QStringLiteral(" Belege gefunden"));
    if (anyDone)
        text += QStringLiteral(" · bereits abgelegte werden übersprungen");
    return text;
}

void MailScanRun::listed(Listing listing)
{
    m_listing = std::move(listing);
    const qsizetype candidates = m_listing.candidates.size();
    m_scanner.setStatus(mailsRead(m_listing.mails) + QStringLiteral(" · ") + QString::number(candidates)
                        + (candidates == 1 ? QStringLiteral(" passt") : QStringLiteral(" passen"))
                        + QStringLiteral(" zu Regeln – prüfe Anhänge …"));
    if (m_listing.candidates.isEmpty()) {
        attachmentsRead();
        return;
    }
    // The attachments are asked for in parts, so the hits show as they are found.
    QList<QStringList> parts;
    const QStringList head{QStringLiteral("attachments"), QStringLiteral("--days"), QString::number(m_scanner.days())};
    const QStringList loop = m_scanner.boxLoop();
    // The first part is small, so the first hits show soon; each part after it is
    // twice the one before, as every request costs a round trip and the helper's
    // wait for its slowest mail.
    for (qsizetype from = 0, part = attachmentPart; from < m_listing.candidates.size(); from += part, part *= 2) {
        QStringList arguments = head;
        const qsizetype to = std::min(m_listing.candidates.size(), from + part);
        for (qsizetype i = from; i < to; ++i)
            arguments << QStringLiteral("--id") << MailText::withoutQuotes(m_listing.candidates.at(i).messageID);
        parts.append(arguments + loop);
    }
    // The candidates' dates (a look at the time zone each) are read while the helper
    // works on the first part, and handed back before its answer.
    Background::stream(this, [this, parts, session = m_session, texts = m_listing.dateTexts](Background::Handback& back) {
        const auto readDates = [this, &back, &texts] {
            if (texts.isEmpty())
                return;
            auto [dates, instants] = MailScanRun::readDates(texts);
            back.post([this, dates = std::move(dates), instants = std::move(instants)] { datesRead(dates, instants); });
        };
        bool first = true;
        for (const QStringList& arguments : parts) {
            if (first && !session)
                readDates();
            const Expected<QString> answer =
                session ? session->request(arguments, MailScanner::scanLimit,
                                           first ? std::function<void()>(readDates) : std::function<void()>())
                        : Expected<QString>(Error::message({}));
            first = false;
            const QHash<QString, QStringList> table = answer ? readAttachments(*answer) : QHash<QString, QStringList>();
            back.post([this, table] { attachmentsFound(table); });
        }
        back.post([this] { attachmentsRead(); });
    });
}

void MailScanRun::datesRead(const QList<QDateTime>& dates, const QList<qint64>& instants)
{
    if (dates.size() != m_listing.candidates.size())
        return;
    for (qsizetype i = 0; i < dates.size(); ++i)
        m_listing.candidates[i].date = dates.at(i);
    m_listing.instants = instants;
    m_listing.dateTexts.clear();
}

MailArea MailScanRun::area(const Candidate& candidate)
{
    // The business words are cut once per scan.
    if (!m_businessWords) {
        m_businessWords = std::pair<QStringList, QStringList>(MailScanner::list(m_scanner.businessAccounts()),
                                                              MailScanner::list(m_scanner.businessSenders()));
    }
    const auto anyIn = [](const QString& text, const QStringList& words) {
        return std::any_of(words.cbegin(), words.cend(),
                           [&text](const QString& word) { return MailText::contains(text, word); });
    };
    if (anyIn(candidate.account, m_businessWords->first) || anyIn(candidate.sender, m_businessWords->second))
        return MailArea::geschaeftlich;
    return candidate.rule.area.value_or(MailArea::privat);
}

void MailScanRun::attachmentsFound(const QHash<QString, QStringList>& attachments)
{
    for (auto entry = attachments.cbegin(); entry != attachments.cend(); ++entry)
        m_attachments.insert(entry.key(), entry.value());
    if (!attachments.isEmpty())
        publish();
}

// The hits of the candidates whose receipt files are known, newest first; a hit
// keeps its id from one part to the next.
void MailScanRun::publish()
{
    if (m_listing.instants.size() != m_listing.candidates.size()) {
        m_listing.instants.clear();
        for (const Candidate& candidate : std::as_const(m_listing.candidates))
            m_listing.instants.append(candidate.date.toMSecsSinceEpoch());
    }
    std::vector<qsizetype> shown;
    for (qsizetype index = 0; index < m_listing.candidates.size(); ++index) {
        const Candidate& candidate = m_listing.candidates.at(index);
        const auto files = m_attachments.constFind(candidate.messageID);
        if (files == m_attachments.cend() || files->isEmpty())
            continue;
        if (!m_made.contains(index))
            m_made.insert(index, MailHit(candidate.messageID, candidate.subject, candidate.sender, candidate.date,
                                         *files, candidate.rule, candidate.account, area(candidate)));
        shown.push_back(index);
    }
    std::stable_sort(shown.begin(), shown.end(), [this](qsizetype a, qsizetype b) {
        return m_listing.instants.at(a) > m_listing.instants.at(b);
    });
    QList<MailHit> hits;
    hits.reserve(qsizetype(shown.size()));
    for (const qsizetype index : shown)
        hits.append(m_made.value(index));
    m_scanner.setHits(hits);
    if (!m_published) {
        m_published = true;
        m_scanner.setChosen({});
    }
}

void MailScanRun::attachmentsRead()
{
    m_scanner.setRunning(false);
    publish();
    const QList<MailHit> hits = m_scanner.hits();
    m_scanner.setStatus(
        summary(m_listing, hits.size(), !m_scanner.done().isEmpty() || !m_scanner.pendingMoves().isEmpty())
        + m_movesText);
    m_scanner.addHelperNotes(m_listing.notes);

    QSet<QUuid> automatic;
    for (const MailHit& hit : hits) {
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
    FutureWatch::whenFinished(this, m_scanner.loadPreviews(m_session), [this](const QFuture<void>&) {
        QString status = m_scanner.status();
        m_scanner.setStatus(status.remove(loadingPreviews) + m_scanner.takeHelperNotes());
        finish();
    });
}

void MailScanRun::finish()
{
    // The helper ends when its input closes; that wait is a worker's.
    if (m_session)
        Background::start([session = std::move(m_session)]() mutable { session.reset(); });
    m_promise->finish();
    deleteLater();
}
