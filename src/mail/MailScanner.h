#pragma once

#include <QFuture>
#include <QObject>

// The receipt scanner as the cleanup agent's schedule sees it: a master switch, the
// "Täglich prüfen" switch and one scan to await after a scheduled agent scan.
//
// Stand-in: the mail import does not exist yet. Both switches are off and a scan does
// nothing, so the schedule never starts a receipt scan. The real scanner replaces this
// class, keeping these members.
class MailScanner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailScanner)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool autoDaily READ autoDaily NOTIFY autoDailyChanged)

public:
    // The process-wide scanner, created on first use.
    static MailScanner& shared();

    explicit MailScanner(QObject* parent = nullptr);

    // The master switch ("mailEnabled").
    bool enabled() const;
    // Scan once a day after the agent's scheduled scan ("mailAutoDaily").
    bool autoDaily() const;

    // Runs one receipt scan; the future finishes when it has. Does nothing while the
    // scanner is switched off.
    QFuture<void> scan();

    // Lets the cleanup agent's schedule start the daily receipt scan after each
    // scheduled scan while the scanner is on and set to daily.
    static void attachToAgentSchedule();

Q_SIGNALS:
    void enabledChanged();
    void autoDailyChanged();
};
