#pragma once

#include "mail/MailRecords.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MailScanner;
class MailSession;

// One receipt scan: first finishes the filings that were cut short before their mails
// moved (MailScanner::pendingMoves), then asks the mail helper (one process for the
// whole scan, MailSession) for the recent mails of the scanned mailboxes, keeps those
// a receipt rule takes, asks for their attachments' names in parts and publishes the
// mails with receipt files as the scanner's hits, newest first, as each part comes
// in; then files the hits of automatic rules, raises the agent's badge by their number
// and loads the previews. Each stage is a line in the scanner's status. The run is a
// child of the scanner: results for a scanner that is gone are dropped.
class MailScanRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailScanRun)

public:
    // A mail the rules took, waiting for its attachments' names.
    struct Candidate {
        QString messageID;
        QString subject;
        QString sender;
        QDateTime date;
        MailRule rule;
        QString account;
    };
    // What the mail list of the helper gives: every well-formed line counted (in all
    // and per account), the candidates in the order of the answer.
    struct Listing {
        int mails = 0;
        QHash<QString, int> perAccount;
        QList<Candidate> candidates;
        // Each candidate's date in milliseconds since 1970, in candidate order: the
        // hits are sorted by it (reading a local date's instant once per mail, not
        // in every comparison).
        QList<qint64> instants;
        // The helper's notes ("Hinweis" lines), which the scan's last status carries.
        QStringList notes;
        // Each candidate's date as the helper wrote it, in candidate order, when the
        // dates are read later (the candidates' dates and instants are empty then).
        QStringList dateTexts;
    };

    // Starts a scan of the scanner unless it is switched off or running; the future
    // finishes when the scan, its automatic filing and the preview loading are over.
    static QFuture<void> start(MailScanner& scanner);

    // What the mail list is read against: the rules, the receipt folders and the
    // handled mails, copied so a worker can read the list.
    struct ListRules {
        QList<MailRule> rules;
        QStringList extra;
        QSet<QString> done;
    };
    static ListRules listRules(const MailScanner& scanner);
    // The helper's mail list read against the scanner's rules, receipt folders and
    // handled mails.
    static Listing readList(const QString& answer, const MailScanner& scanner);
    // Without dates, the candidates' dates are left to readDates(): the scan asks for
    // the first attachments before it reads them.
    static Listing readList(const QString& answer, const ListRules& rules, bool dates = true);
    // The dates of a listing read without them, and their instants.
    static std::pair<QList<QDateTime>, QList<qint64>> readDates(const QStringList& texts);
    // A received date of the helper: local wall-clock time "yyyy-MM-ddTHH:mm:ss";
    // another form gives now.
    static QDateTime receivedDate(const QString& text);
    // The attachment answer: receipt files per message id.
    static QHash<QString, QStringList> readAttachments(const QString& answer);
    // The summary line of a scan.
    static QString summary(const Listing& listing, qsizetype hits, bool anyDone);
    // The status line while the mails of the last days are listed (the demo's
    // simulated scan shows it as well).
    static QString askingStatus(int days);

    // How many candidates the first attachment request asks for; each one after
    // asks for twice as many as the one before.
    static constexpr qsizetype attachmentPart = 100;

private:
    MailScanRun(MailScanner& scanner, std::shared_ptr<QPromise<void>> promise);

    // The answers to the moves of filings cut short: each mail moved, or not found,
    // is done; the rest stay to come. Their outcome goes into the summary.
    void movesFinished(const QList<std::pair<QString, Expected<QString>>>& answers);
    void listed(Listing listing);
    void datesRead(const QList<QDateTime>& dates, const QList<qint64>& instants);
    void attachmentsFound(const QHash<QString, QStringList>& attachments);
    void publish();
    // The area a hit starts in (MailScanner::suggestArea).
    MailArea area(const Candidate& candidate);
    void attachmentsRead();
    void filed(qsizetype automatic);
    void finish();

    MailScanner& m_scanner;
    std::shared_ptr<QPromise<void>> m_promise;
    std::shared_ptr<MailSession> m_session;
    Listing m_listing;
    QHash<QString, QStringList> m_attachments;
    QHash<qsizetype, MailHit> m_made;
    bool m_published = false;
    std::optional<std::pair<QStringList, QStringList>> m_businessWords;
    // What finishing the moves of filings cut short came to, for the summary.
    QString m_movesText;
};
