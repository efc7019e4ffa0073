#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Expected.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
template <typename T>
class QPromise;
class QTimer;
class UpdateWeb;

// Looks for newer builds of the program and offers them. It checks 8 seconds after
// start() and then every six hours while automatic checks are on, and whenever the
// user asks (check(true)). The public edition reads the manifest on the update web
// server over HTTPS; the in-house edition looks for update folders on the volumes the
// sidebar lists under "Laufwerke". What it found is published in available and status;
// its alerts and the offer go to the handler the application installs.
//
// install() downloads and checks a release, stages the checked folder beside the
// installed one and hands over to orvalis-swap, which exchanges the two once the
// program has quit and starts it again; nothing unchecked is ever started.
class Updater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck NOTIFY autoCheckChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)

public:
    // One available build: its build number (the only field compared), the version
    // shown to the user, the release notes, the archive (a local path or an https
    // address) and, for web releases, the archive's expected SHA-256 in lower case and,
    // where the manifest gives it ("size"), its size in bytes.
    struct Release {
        qint64 build = 0;
        QString version;
        QString notes;
        QString zip;
        std::optional<QString> sha256;
        std::optional<qint64> size = std::nullopt;

        friend bool operator==(const Release&, const Release&) = default;
    };

    // A modal alert: the title, the informative text and the buttons, the first the
    // default one; no buttons means the one standard button.
    struct Alert {
        QString title;
        QString text;
        QStringList buttons;
        // A failed check or install, shown with the warning icon.
        bool failure = false;

        friend bool operator==(const Alert&, const Alert&) = default;
    };
    // Shows an alert; the future delivers the index of the button pressed (-1 when the
    // alert was closed otherwise). A future that ends without a value is no answer.
    using AlertHandler = std::function<QFuture<int>(const Alert&)>;

    // Where an updater looks, and how long it waits. The program's updater uses the
    // defaults; tests make updaters of their own with a loopback server, its
    // certificate authority, short limits and volumes of their own.
    struct Setup {
        QUrl feed = feedURL();
        // Certificate authorities (PEM) trusted for this updater's requests, besides
        // the system's.
        QList<QByteArray> authorities;
        std::chrono::milliseconds transferLimit{20'000};
        // The volumes searched for update folders; MountedVolumes::list when empty.
        // Called on a thread of its own: the list may wait on a share.
        std::function<QStringList()> volumes;
        // A volume that has not answered by then is passed over, and so is a list of
        // volumes that has not: the search ends then with what it found.
        std::chrono::milliseconds volumeLimit{10'000};
        // The folder whose Info.json names the running build; programFolder() when empty.
        QString programFolder;
        std::chrono::milliseconds launchDelay{8'000};
        // The process whose end the swap waits for: this program when 0.
        qint64 awaitedProcess = 0;
        // The program started after the swap, inside the program folder:
        // "bin/<this program's file name>" when empty.
        QString relaunch;
    };

    // The process-wide updater, created on first use.
    static Updater& shared();

    // An updater over the user's settings, or over the given ones (tests).
    explicit Updater(QObject* parent = nullptr);
    explicit Updater(Defaults& defaults, QObject* parent = nullptr);
    Updater(Defaults& defaults, Setup setup, QObject* parent = nullptr);
    ~Updater() override;

    // Replaces the process-wide alert handler; an empty function removes it. Without
    // one every alert counts as closed without an answer.
    static void setAlertHandler(AlertHandler handler);
    // Replaces the process-wide way of quitting the program, called when an update is
    // handed over; without one the application's event loop ends.
    static void setQuitHandler(std::function<void()> handler);

    // The name of an update folder: "Orvalis-Update".
    static QString folderName();
    // The public edition's manifest on the update server (https://<host>/update.json);
    // the host is fixed when the program is built.
    static QUrl feedURL();

    // The folder the running program was installed into (the parent of its bin/).
    static QString programFolder();
    // The running build and version from the program folder's Info.json, read at each
    // access: 0 and "?" when the file or its value is missing or not as expected.
    static qint64 currentBuild();
    static QString currentVersion();
    static qint64 currentBuild(const QString& programFolder);
    static QString currentVersion(const QString& programFolder);
    // The identifier in a program folder's Info.json; nothing when it names none.
    static std::optional<QString> identifier(const QString& programFolder);
    // A whole decimal number: an optional sign, then digits only, within 64 bits.
    static std::optional<qint64> parseBuild(QStringView text);

    // The update folders with a "version.txt" on the given volumes ("/" skipped): each
    // volume's root folder first, then those one level below its root, hidden entries
    // skipped.
    static QStringList updateFolders(const QStringList& volumes);
    // The release an update folder describes, or nothing when its "version.txt" cannot
    // be read or parsed or its "Orvalis.zip" is missing.
    static std::optional<Release> readRelease(const QString& folder);
    // Of releases in search order, the one with the highest build; the first of equals.
    static std::optional<Release> newest(const QList<std::optional<Release>>& releases);

    // Fetches and checks the manifest; nothing on any failure. Main thread.
    QFuture<std::optional<Release>> fetchWeb();

    // The folder downloaded updates are kept in, made on first use: "Updates" in the
    // program's cache folder, which only the user may enter (another user cannot plant
    // an archive there, as one could in the shared temporary folder).
    static Expected<QString> downloadFolder();
    // The name of the downloaded archive of a build: "Kelvora-Update-<build>.zip".
    static QString downloadName(qint64 build);
    // Fetches the archive of a web release over HTTPS into downloadFolder(), replacing
    // an earlier download of the same build, and compares its SHA-256 exactly with the
    // one the manifest announced (lower case). Gives the release with zip the
    // downloaded file and no checksum; on any failure a German sentence, and a file
    // whose checksum differs is removed. A release without a checksum is not fetched
    // at all. A download is stopped as soon as it brings more than the manifest's size
    // or the ceiling of UpdateLimits, or would leave the cache's volume without its
    // reserve. Main thread; the file is hashed on a worker.
    QFuture<Expected<Release>> download(const Release& release);

    // The running version as the update block shows it: the version in the program
    // folder's Info.json ("?" when it names none), or "nicht installiert
    // (Entwicklungsstand)" for a program run from its build folder, which has none.
    QString installedVersion() const;

    // The key releases must be signed with: the setting "updatePublicKey", else the
    // release key the program was built with; empty when there is neither.
    QByteArray publicKey() const;
    // Where prepare() leaves a checked new version: ".<appName>-neu" beside installed.
    static QString stagedPath(const QString& installed);
    // Unpacks the release's archive beside the installed program folder and checks the
    // new folder: the same identifier and a higher build in its Info.json, a good
    // signature by publicKey on its list, and nothing missing, added or changed. Gives
    // the checked folder at stagedPath(installed); on any failure the German sentence,
    // with nothing new left beside the installed folder, which is never touched.
    // Blocks: call from a worker.
    static Expected<QString> prepare(const Release& release, const QString& installed, const QByteArray& publicKey);
    // The note a failed swap leaves for the previous version, read once by start().
    static QString swapNotePath();

    // Automatic checks ("updateAutoCheck", on unless switched off). Every assignment
    // is stored and announced.
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool on);

    // Installs the schedule once: a check 8 seconds after launch, then every six
    // hours, each only while automatic checks are on. A second call does nothing.
    // Reports, once, a swap that failed after the previous run quit for an update.
    void start();
    bool isStarted() const { return m_timer != nullptr; }

    // Looks for a newer version and says what it found; a manual check also in an
    // alert. The future ends when the check's alert or offer is closed. It does not
    // look at busy: checks may run side by side, the last to end decides.
    QFuture<void> check(bool manual);

    // Installs the release: downloads a web release, prepares it on a worker, starts
    // orvalis-swap from the checked folder and, once that is ready, quits the program
    // as "Beenden" does. A failure goes to status and an alert, and the program stays.
    // A call while an install runs is ignored. The future ends with a failure's alert,
    // or when the program is asked to quit.
    QFuture<void> install(const Release& release);

    // The newer release found by the last check; nothing before one or when none was found.
    const std::optional<Release>& available() const { return m_available; }
    void setAvailable(const std::optional<Release>& release);

    // The build the user postponed with "Später" ("updateDismissedBuild", 0 when none):
    // automatic checks do not offer exactly this build again.
    qint64 dismissedBuild() const { return m_dismissedBuild; }

    // True while a check waits for its channel or an install runs.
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

private:
    QFuture<std::optional<Release>> searchFolders();
    void withWeb(std::function<void(UpdateWeb*)> then);
    QString userAgent() const;
    void decide(const std::optional<Release>& release, bool manual, const std::shared_ptr<QPromise<void>>& done);
    void unavailable(bool manual, const std::shared_ptr<QPromise<void>>& done);
    QFuture<void> offer(const Release& release);
    QFuture<int> ask(const Alert& alert);
    qint64 runningBuild() const;
    QString runningVersion() const;
    template <typename T, typename Then>
    void whenFinished(const QFuture<T>& future, Then then);
    void prepareAndHandOver(const Release& release, const std::shared_ptr<QPromise<void>>& done);
    void failInstall(const QString& message, const std::shared_ptr<QPromise<void>>& done);
    void reportFailedSwap();

    Defaults& m_defaults;
    Setup m_setup;
    // Made when the web is first asked; null while the update module is missing.
    UpdateWeb* m_web = nullptr;
    QTimer* m_timer = nullptr;
    bool m_autoCheck = true;
    qint64 m_dismissedBuild = 0;
    std::optional<Release> m_available;
    bool m_busy = false;
    bool m_installing = false;
    QString m_status;
};
