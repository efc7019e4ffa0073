#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// One receipt mail a scan found.
//
// Stand-in: only the identity, the message id and the subject; the real record adds
// the sender, the date, the attachments and what the user decided.
struct MailHit {
    QUuid id = QUuid::createUuid();
    QString messageID;
    QString subject;

    friend bool operator==(const MailHit&, const MailHit&) = default;
};

// The receipt scanner as the cleanup agent and its window see it: a master switch,
// the "Täglich prüfen" switch, whether a check runs, the hits of the last check,
// whether there is a mail store to check, and one scan to await.
//
// Stand-in: the mail import does not exist yet, and with it the mail store this
// program will read on Linux. Both switches start off, `mailInstalled` is false, and
// a scan finds nothing, so neither the schedule nor the agent window checks mail.
// Tests may assign the switches and the store's presence; nothing is stored. The
// real scanner replaces this class, keeping these members.
class MailScanner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailScanner)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool autoDaily READ autoDaily NOTIFY autoDailyChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QList<MailHit> hits READ hits WRITE setHits NOTIFY hitsChanged)

public:
    // The process-wide scanner, created on first use.
    static MailScanner& shared();

    explicit MailScanner(QObject* parent = nullptr);

    // The master switch ("mailEnabled").
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Scan once a day after the agent's scheduled scan ("mailAutoDaily").
    bool autoDaily() const;

    // True while a check of the mailboxes runs.
    bool running() const { return m_running; }

    // The receipt mails of the last check.
    const QList<MailHit>& hits() const { return m_hits; }
    void setHits(const QList<MailHit>& hits);

    // True when there is a mail store to check; asked afresh on each read.
    bool mailInstalled() const { return m_mailInstalled; }
    void setMailInstalled(bool installed) { m_mailInstalled = installed; }

    // Runs one receipt scan; the future finishes when it has. Does nothing while the
    // scanner is switched off or a scan runs.
    QFuture<void> scan();

    // Lets the cleanup agent's schedule start the daily receipt scan after each
    // scheduled scan while the scanner is on and set to daily.
    static void attachToAgentSchedule();

Q_SIGNALS:
    void enabledChanged();
    void autoDailyChanged();
    void runningChanged();
    void hitsChanged();

private:
    void setRunning(bool running);

    bool m_enabled = false;
    bool m_running = false;
    bool m_mailInstalled = false;
    QList<MailHit> m_hits;
};
