#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class Defaults;
class QTimer;

// The program's updater as the application sees it: started once at launch, asked
// by the menu to look for a newer version, publishing what it is doing and what it
// found, and asked by the agent window's update block to install it.
//
// Stand-in: the update channels do not exist yet. A check finds no channel and says
// so ("Keine Verbindung"), a manual one in a notice as well, so no release is ever
// available; install() only says that installing is not possible yet. The real
// updater replaces this class, keeping these members.
class Updater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck NOTIFY autoCheckChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)

public:
    // One available build: its build number (the only field compared), the version
    // shown to the user, the release notes, the archive (a local path or an https
    // address) and, for web releases, the archive's expected SHA-256.
    struct Release {
        qint64 build = 0;
        QString version;
        QString notes;
        QString zip;
        std::optional<QString> sha256;

        friend bool operator==(const Release&, const Release&) = default;
    };

    // The process-wide updater, created on first use.
    static Updater& shared();

    // An updater over the user's settings, or over the given ones (tests).
    explicit Updater(QObject* parent = nullptr);
    explicit Updater(Defaults& defaults, QObject* parent = nullptr);

    // The running program's version.
    static QString currentVersion();
    // The public edition's manifest on the update server (https://<host>/update.json);
    // the host is fixed when the program is built.
    static QUrl feedURL();

    // Automatic checks ("updateAutoCheck", on unless switched off). Every assignment
    // is stored and announced.
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool on);

    // Installs the schedule once: a check 8 seconds after launch, then every six
    // hours, each only while automatic checks are on. A second call does nothing.
    void start();
    bool isStarted() const { return m_timer != nullptr; }

    // Looks for a newer version. A manual check also tells the user the outcome
    // through noticeRequested. Reports no error to the caller.
    QFuture<void> check(bool manual);

    // Installs the release. It does not refuse a call while busy: callers start it only
    // while the updater is idle.
    QFuture<void> install(const Release& release);

    // The newer release found by the last check; nothing before one or when none was found.
    const std::optional<Release>& available() const { return m_available; }
    void setAvailable(const std::optional<Release>& release);

    // True while a check or an install runs.
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    // Empty until the updater has something to say.
    const QString& status() const { return m_status; }
    void setStatus(const QString& status);

Q_SIGNALS:
    void autoCheckChanged();
    void availableChanged();
    void busyChanged();
    void statusChanged();
    // A message for the user, shown by the window in an alert.
    void noticeRequested(const QString& text);

private:
    Defaults& m_defaults;
    QTimer* m_timer = nullptr;
    bool m_autoCheck = true;
    std::optional<Release> m_available;
    bool m_busy = false;
    QString m_status;
};
