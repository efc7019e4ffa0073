#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

class QTimer;

// The program's updater as the application sees it: started once at launch, asked
// by the menu to look for a newer version, publishing what it is doing.
//
// Stand-in: the update channels do not exist yet. A check finds no channel and says
// so ("Keine Verbindung"), a manual one in a notice as well; nothing is downloaded or
// installed. The real updater replaces this class, keeping these members.
class Updater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    // The process-wide updater, created on first use.
    static Updater& shared();

    explicit Updater(QObject* parent = nullptr);

    // Automatic checks ("updateAutoCheck", on unless switched off).
    bool autoCheck() const;

    // Installs the schedule once: a check 8 seconds after launch, then every six
    // hours, each only while automatic checks are on. A second call does nothing.
    void start();
    bool isStarted() const { return m_timer != nullptr; }

    // Looks for a newer version. A manual check also tells the user the outcome
    // through noticeRequested. Reports no error to the caller.
    QFuture<void> check(bool manual);

    // True while a check runs.
    bool busy() const { return m_busy; }
    // Empty until the updater has something to say.
    const QString& status() const { return m_status; }

Q_SIGNALS:
    void busyChanged();
    void statusChanged();
    // A message for the user, shown by the window in an alert.
    void noticeRequested(const QString& text);

private:
    void setBusy(bool busy);
    void setStatus(const QString& status);

    QTimer* m_timer = nullptr;
    bool m_busy = false;
    QString m_status;
};
