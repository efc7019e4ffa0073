/*
 * Checks for a newer build, offers it to the user and installs it on request. check() gets a
 * release over the web or from folders and passes it to decide(), which compares builds and may
 * call offer(); a yes there leads to install(). That downloads a web release first, then prepares
 * the new folder, starts the swap program and quits. Slow file work runs on workers through
 * Background::run, and whenFinished() joins the steps, so the members are touched on the main
 * thread only. Each step carries a promise named done or answered, which has to be finished on
 * each way out because callers wait for its future.
 */
#include "update/Updater.h"

#include "core/Edition.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/FileDigest.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "update/SwapHelper.h"
#include "update/UpdateLibrary.h"
#include "update/UpdateLimits.h"
#include "update/UpdateStaging.h"
#include "update/UpdateText.h"
#include "update/UpdateWeb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

using namespace std::chrono_literals;

namespace {

// These are the names the settings are stored under. Renaming one orphans what users have saved:
// checks would be on again, no build would count as postponed, or the built-in key would apply.
const QString kAutoCheckKey = QStringLiteral("updateAutoCheck");
const QString kDismissedKey = QStringLiteral("updateDismissedBuild");
const QString kPublicKeyKey = QStringLiteral("updatePublicKey");
// 21,600 s are six hours of 3,600 s; the conversion to milliseconds is exact, so it needs no cast.
constexpr std::chrono::milliseconds kCheckInterval = 21'600s;

// Used for a refused address and a failed transfer, and by install() when a download ends without
// any result.
QString downloadFailed()
{
    return QStringLiteral("Das Update ließ sich nicht herunterladen.");
}

// Stands for two cases in download(): the manifest announced no checksum, or the file's digest
// differs from it.
QString checksumFailed()
{
    return QStringLiteral("Das heruntergeladene Update ist beschädigt (Prüfsumme stimmt nicht).");
}

QString downloadTooLarge()
{
    return QStringLiteral("Das Update ist größer als erwartet – der Download wurde abgebrochen.");
}

QString downloadNoRoom()
{
    return QStringLiteral("Für das Update ist nicht genug Platz auf dem Datenträger – der Download wurde abgebrochen.");
}

// A static inside a function is built at its first use, so a handler can be set before any updater
// exists and regardless of the order in which globals are initialised. The reference serves both
// to read and to replace it, and all updaters share the one handler.
Updater::AlertHandler& alertHandler()
{
    static Updater::AlertHandler handler;
    return handler;
}

std::function<void()>& quitHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

// The object is never deleted, so its destructor cannot run during the teardown of statics, when
// the application object is already gone. It belongs to the thread that calls this first, and its
// timer and answers need that thread's event loop.
Updater& Updater::shared()
{
    static Updater* instance = new Updater();
    return *instance;
}

Updater::Updater(QObject* parent)
    : Updater(Defaults::shared(), parent)
{
}

Updater::Updater(Defaults& defaults, QObject* parent)
    : Updater(defaults, Setup(), parent)
{
}

// The settings are kept by reference and must outlive the updater. Both values are read once here
// and then held in members; a change made in the settings behind the updater's back is not
// noticed. With nothing stored, checks are on and the postponed build is 0.
Updater::Updater(Defaults& defaults, Setup setup, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_setup(std::move(setup))
    , m_autoCheck(defaults.boolValue(kAutoCheckKey).value_or(true))
    , m_dismissedBuild(defaults.integer(kDismissedKey).value_or(0))
{
}

Updater::~Updater() = default;

void Updater::setAlertHandler(AlertHandler handler)
{
    alertHandler() = std::move(handler);
}

void Updater::setQuitHandler(std::function<void()> handler)
{
    quitHandler() = std::move(handler);
}

QString Updater::folderName()
{
    return QStringLiteral("Orvalis-Update");
}

// Put together from parts, so the scheme is https whatever the host macro holds. The macro must be
// a string literal.
QUrl Updater::feedURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(ORVALIS_UPDATE_HOST));
    url.setPath(QStringLiteral("/update.json"));
    return url;
}

// For a program at /opt/app/bin/prog the application's folder is /opt/app/bin and the result
// /opt/app. Without an application object the path is unknown and the result empty, which
// programInfo() treats as no program folder.
QString Updater::programFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return Paths::parent(QCoreApplication::applicationDirPath());
}

qint64 Updater::currentBuild()
{
    return currentBuild(programFolder());
}

QString Updater::currentVersion()
{
    return currentVersion(programFolder());
}

namespace {

// Reads the file anew at each call, so build, version and identifier each cost one read. Nothing
// comes back for an empty folder name, an unreadable file or text that is not a JSON object; the
// callers turn that into their own fallback.
std::optional<QJsonObject> programInfo(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return std::nullopt;
    const std::optional<QString> text = TextFile::readUtf8(
        Paths::encode(Paths::appending(programFolder, QStringLiteral("Info.json"))), UpdateText::kMaxBytes);
    return text ? UpdateText::jsonObject(text->toUtf8()) : std::nullopt;
}

} // namespace

// The build has to be a JSON string: "120" gives 120, while the bare number 120 gives 0. A result
// of 0 makes a release with a positive build count as newer in decide().
qint64 Updater::currentBuild(const QString& programFolder)
{
    const std::optional<QJsonObject> info = programInfo(programFolder);
    const QJsonValue build = info ? info->value(QStringLiteral("build")) : QJsonValue();
    return build.isString() ? parseBuild(build.toString()).value_or(0) : 0;
}

std::optional<QString> Updater::identifier(const QString& programFolder)
{
    const std::optional<QJsonObject> info = programInfo(programFolder);
    const QJsonValue value = info ? info->value(QStringLiteral("identifier")) : QJsonValue();
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString Updater::currentVersion(const QString& programFolder)
{
    const std::optional<QJsonObject> info = programInfo(programFolder);
    const QJsonValue version = info ? info->value(QStringLiteral("version")) : QJsonValue();
    return version.isString() ? version.toString() : QStringLiteral("?");
}

// "+12" gives 12, "-12" gives -12, and "", "-", "--1", "1 2" and "9223372036854775808" (one above
// the largest 64-bit value) give nothing.
std::optional<qint64> Updater::parseBuild(QStringView text)
{
    const bool minus = text.startsWith(u'-');
    const QStringView digits = (minus || text.startsWith(u'+')) ? text.mid(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    // Only a minus is carried over, since std::from_chars does not accept a leading plus. The
    // digits are compared with '0' to '9' directly, so digits of other scripts are refused and the
    // narrowing to char loses nothing.
    QByteArray number = minus ? QByteArrayLiteral("-") : QByteArray();
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number.append(char(c.unicode()));
    }
    qint64 value = 0;
    // An overflow is reported in error and leaves value unchanged, so it has to be tested before
    // value is used.
    const auto [end, error] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    if (error != std::errc() || end != number.constData() + number.size())
        return std::nullopt;
    return value;
}

QString Updater::userAgent() const
{
    return QStringLiteral("Kelvora/") + runningVersion();
}

// Calls then at once when the web object exists, otherwise later from the event loop; callers must
// cope with both. The pointer is null when the module could not be loaded, and m_web stays null,
// so the next call tries again.
void Updater::withWeb(std::function<void(UpdateWeb*)> then)
{
    if (m_web)
        return then(m_web);
    // The update module and the libraries it brings are loaded on a worker; the requests
    // are made here, on the main thread.
    Background::run(
        this, [] { return UpdateLibrary::get() != nullptr; },
        [this, then = std::move(then)](bool loaded) {
            // Two calls may have been waiting for the module at the same time. The second finds
            // m_web set by the first and uses it instead of making another.
            if (loaded && !m_web)
                m_web = UpdateLibrary::get()->web({m_setup.transferLimit, m_setup.authorities}, this);
            then(m_web);
        });
}

void Updater::setAutoCheck(bool on)
{
    m_autoCheck = on;
    m_defaults.setValue(kAutoCheckKey, on);
    Q_EMIT autoCheckChanged();
}

// m_timer doubles as the mark that start() has run. The setting is looked at when a timer fires,
// not here, so switching automatic checks on or off takes effect without a restart.
void Updater::start()
{
    if (m_timer)
        return;
    reportFailedSwap();
    // The timer runs for the life of the program; switching automatic checks off only
    // makes its firings (and the launch check) do nothing.
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckInterval);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (autoCheck())
            check(false);
    });
    m_timer->start();
    QTimer::singleShot(m_setup.launchDelay, Qt::PreciseTimer, this, [this] {
        if (autoCheck())
            check(false);
    });
}

// Sets busy and the status before the search begins and clears busy as soon as the answer is in,
// before any alert. The returned future lasts longer, until decide() or unavailable() finishes the
// promise.
QFuture<void> Updater::check(bool manual)
{
    setBusy(true);
    setStatus(QStringLiteral("Suche nach Updates …"));
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    whenFinished(Edition::kelvora() ? fetchWeb() : searchFolders(),
                 [this, manual, done](const QFuture<std::optional<Release>>& answer) {
                     setBusy(false);
                     // Without the update module the server was never asked.
                     if (Edition::kelvora() && !m_web)
                         return unavailable(manual, done);
                     // A future can end without a result, and asking it for one would then be
                     // invalid; such an ending is treated like a search that found nothing.
                     decide(answer.resultCount() > 0 ? answer.result() : std::nullopt, manual, done);
                 });
    return done->future();
}

// Forgets a release found earlier, since this check could not confirm it. The alert is shown for a
// manual check only; an automatic one leaves just the status text.
void Updater::unavailable(bool manual, const std::shared_ptr<QPromise<void>>& done)
{
    setAvailable(std::nullopt);
    setStatus(UpdateLibrary::unavailable());
    if (manual)
        return whenFinished(ask({QStringLiteral("Keine Suche nach Updates"), UpdateLibrary::unavailable(), {}, true}),
                            [done](const QFuture<int>&) { done->finish(); });
    done->finish();
}

// Sorts the answer into three cases: no release, one that is not newer, and a newer one. Available
// and status are set before an alert opens, so they are already right behind it. Each branch
// either finishes the promise itself or leaves that to the alert's end, never both.
void Updater::decide(const std::optional<Release>& release, bool manual, const std::shared_ptr<QPromise<void>>& done)
{
    // Takes any future type, because it follows both ask(), which gives an int, and offer(), which
    // gives nothing.
    const auto finish = [done](const auto&) { done->finish(); };
    const QString app = Edition::appName();
    if (!release) {
        setAvailable(std::nullopt);
        if (Edition::kelvora()) {
            setStatus(QStringLiteral("Update-Server nicht erreichbar (Internet verbunden?)."));
            if (manual)
                return whenFinished(ask({QStringLiteral("Keine Verbindung"),
                                         app + QStringLiteral(" konnte nicht nach Updates suchen. Bitte die "
                                                        "Internetverbindung prüfen."),
                                         {}, true}),
                                    finish);
        } else {
            setStatus(QStringLiteral("Kein Update-Ordner gefunden (Server verbunden?)."));
            if (manual)
                return whenFinished(ask({QStringLiteral("Kein Update gefunden"),
                                         QStringLiteral("Auf keinem verbundenen Laufwerk liegt ein Ordner „")
                                             + folderName() + QStringLiteral("“. Ist der Server verbunden?"),
                                         {}, true}),
                                    finish);
        }
        return done->finish();
    }
    // Only the build decides, not the version text. With build 120 running, releases 120 and 119
    // both count as up to date and 121 as new.
    if (release->build <= runningBuild()) {
        const QString version = runningVersion();
        setAvailable(std::nullopt);
        setStatus(app + QStringLiteral(" ist aktuell (Version ") + version + QStringLiteral(")."));
        if (manual)
            return whenFinished(ask({app + QStringLiteral(" ist aktuell"),
                                     QStringLiteral("Du hast bereits die neueste Version (") + version
                                         + QStringLiteral(")."),
                                     {}}),
                                finish);
        return done->finish();
    }
    // Published even when no offer follows. If 121 was postponed, an automatic check still shows
    // it as available but stays quiet; a manual check offers it, and so does an automatic one once
    // the release is 122.
    setAvailable(release);
    setStatus(QStringLiteral("Neue Version ") + release->version + QStringLiteral(" verfügbar."));
    // A build the user postponed is offered again only when asked for.
    if (manual || release->build != m_dismissedBuild)
        return whenFinished(offer(*release), finish);
    done->finish();
}

// The future ends when the offer is closed, not when the installation it may start is done. The
// order of the buttons matters: the answer 0 is tied to "Jetzt installieren".
QFuture<void> Updater::offer(const Release& release)
{
    const QString app = Edition::appName();
    QString text;
    if (!release.notes.isEmpty())
        text = QStringLiteral("Neu:\n") + release.notes + QStringLiteral("\n\n");
    text += QStringLiteral("Installiert ist ") + runningVersion() + QStringLiteral(". ") + app
        + QStringLiteral(" startet nach dem Update neu – Einstellungen und Regeln bleiben erhalten.");
    auto answered = std::make_shared<QPromise<void>>();
    answered->start();
    whenFinished(ask({QStringLiteral("Neue ") + app + QStringLiteral("-Version ") + release.version, text,
                      {QStringLiteral("Jetzt installieren"), QStringLiteral("Später")}}),
                 [this, release, answered](const QFuture<int>& answer) {
                     answered->finish();
                     // An alert that went without an answer (the program quit) decides nothing.
                     if (answer.resultCount() == 0)
                         return;
                     // Any answer other than 0 postpones the build, so closing the alert with -1
                     // counts the same as "Später". The build is stored as well, so the choice
                     // outlasts the program.
                     if (answer.result() == 0) {
                         install(release);
                         return;
                     }
                     m_dismissedBuild = release.build;
                     m_defaults.setValue(kDismissedKey, release.build);
                 });
    return answered->future();
}

// Without a handler the future returned is already finished and holds no value. Callers waiting
// through whenFinished() therefore still go on, and offer() sees that nothing was decided.
QFuture<int> Updater::ask(const Alert& alert)
{
    if (const AlertHandler& handler = alertHandler())
        return handler(alert);
    QPromise<int> unanswered;
    unanswered.start();
    unanswered.finish();
    return unanswered.future();
}

// A missing or unreadable Info.json marks a program that was not installed; one that is present
// but names no version gives "?" instead.
QString Updater::installedVersion() const
{
    const QString folder = m_setup.programFolder.isEmpty() ? programFolder() : m_setup.programFolder;
    if (!programInfo(folder))
        return QStringLiteral("nicht installiert (Entwicklungsstand)");
    return currentVersion(folder);
}

qint64 Updater::runningBuild() const
{
    return m_setup.programFolder.isEmpty() ? currentBuild() : currentBuild(m_setup.programFolder);
}

QString Updater::runningVersion() const
{
    return m_setup.programFolder.isEmpty() ? currentVersion() : currentVersion(m_setup.programFolder);
}

// Runs then with the finished future, from the updater's event loop. It is called even when the
// future was cancelled or has no result, so then must look at resultCount() before it takes one.
template <typename T, typename Then>
void Updater::whenFinished(const QFuture<T>& future, Then then)
{
    // The watcher belongs to the updater: an answer that comes after it is gone is
    // dropped with the watcher.
    auto* watcher = new QFutureWatcher<T>(this);
    // Connected before setFuture(), because a future that is already finished would otherwise
    // announce its end before anybody listens. deleteLater() leaves the watcher alive until then
    // has returned.
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then] {
        watcher->deleteLater();
        then(watcher->future());
    });
    watcher->setFuture(future);
}

// Makes the folder or accepts an existing one, but the latter only after checking what it is,
// whose it is and who may enter. Checked anew at each download, since it may have changed in
// between.
Expected<QString> Updater::downloadFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache + QStringLiteral("/orvalis")))
        return Error::message(QStringLiteral("Der Cache-Ordner ließ sich nicht anlegen."));
    const QString folder = cache + QStringLiteral("/orvalis/Updates");
    const QByteArray native = Paths::encode(folder);
    // The mode is given at creation, so there is no moment in which others could enter. An
    // existing folder is no error here; the checks below decide about it.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Error::system(errno);
    // Only a folder of our own, closed to everybody else, holds what is later installed.
    struct stat status {};
    // lstat() does not follow a symbolic link, so a link in this place fails the directory test
    // even when it leads to a proper folder.
    if (::lstat(native.constData(), &status) != 0)
        return Error::system(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return Error::message(QStringLiteral("Der Download-Ordner „") + folder
                              + QStringLiteral("“ gehört nicht zu diesem Benutzer."));
    // The mask covers the permission bits and the set-id and sticky bits. A folder with 0755 is
    // narrowed to 0700, and one that already has 0700 is left alone.
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return Error::system(errno);
    return folder;
}

QString Updater::downloadName(qint64 build)
{
    return QStringLiteral("Kelvora-Update-") + QString::number(build) + QStringLiteral(".zip");
}

// Refuses what can be refused without the network, then streams into a ".part" file, renames it
// and compares the digest. finish is called once on each way out, and the early refusals return a
// future that is already finished. Failures after the file was opened remove it again.
QFuture<Expected<Updater::Release>> Updater::download(const Release& release)
{
    auto promise = std::make_shared<QPromise<Expected<Release>>>();
    promise->start();
    QFuture<Expected<Release>> future = promise->future();
    const auto finish = [promise](Expected<Release> result) {
        promise->addResult(std::move(result));
        promise->finish();
    };
    // Without an announced checksum nothing could be checked: not worth fetching.
    if (!release.sha256) {
        finish(Error::message(checksumFailed()));
        return future;
    }
    const QUrl address(release.zip);
    if (address.scheme() != QStringLiteral("https") || address.host().isEmpty()) {
        finish(Error::message(downloadFailed()));
        return future;
    }
    const Expected<QString> folder = downloadFolder();
    if (!folder) {
        finish(folder.error());
        return future;
    }
    const QString destination = *folder + QLatin1Char('/') + downloadName(release.build);
    // The archive arrives under a name of its own and takes its place only when complete.
    const QString partial = destination + QStringLiteral(".part");
    // Clears what an interrupted download left behind; NewOnly below fails if the name exists, so
    // without this a leftover would block this build for good.
    QFile::remove(partial);
    auto file = std::make_shared<QFile>(partial);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        finish(Error::message(file->errorString()));
        return future;
    }
    // No more than the manifest announced, and never more than the ceiling: a server
    // that sends without end fills neither the cache nor the disk.
    const UpdateLimits::Limits limits = UpdateLimits::current();
    // With a limit of 200 MB, an announced size of 50 MB gives 50, one of 500 MB gives 200, and no
    // size gives 200.
    const qint64 ceiling = std::min(release.size.value_or(limits.downloadBytes), limits.downloadBytes);
    // The shared pointer keeps the file open and alive until the request is over, long after this
    // function has returned.
    withWeb([this, address, file, ceiling, reserve = limits.reserveBytes, partial, destination, release,
             finish](UpdateWeb* web) {
        if (!web) {
            file->close();
            QFile::remove(partial);
            return finish(Error::message(UpdateLibrary::unavailable()));
        }
        web->download(address, userAgent(), file, ceiling, reserve,
                      [this, partial, destination, release, finish](UpdateWeb::Ending ending) {
                          if (ending != UpdateWeb::Ending::complete) {
                              QFile::remove(partial);
                              return finish(Error::message(ending == UpdateWeb::Ending::tooLarge ? downloadTooLarge()
                                                           : ending == UpdateWeb::Ending::noRoom ? downloadNoRoom()
                                                                                                 : downloadFailed()));
                          }
                          // Hashing a large archive takes time, so this part runs on a worker. It
                          // works on copies alone and does not touch the updater.
                          Background::run(
                              this,
                              [partial, destination, release]() -> Expected<Release> {
                                  QFile::remove(destination);
                                  if (::rename(Paths::encode(partial).constData(),
                                               Paths::encode(destination).constData())
                                      != 0) {
                                      // The error is taken first, because removing the file may
                                      // overwrite errno.
                                      const Error moved = Error::system(errno);
                                      QFile::remove(partial);
                                      return moved;
                                  }
                                  // Checked under its final name, so what was hashed is the file
                                  // prepare() opens later. release.sha256 holds a value here, as
                                  // releases without one were turned away at the start.
                                  if (FileDigest::sha256(destination) != release.sha256) {
                                      QFile::remove(destination);
                                      return Error::message(checksumFailed());
                                  }
                                  Release downloaded = release;
                                  downloaded.zip = destination;
                                  downloaded.sha256.reset();
                                  return downloaded;
                              },
                              finish);
                      });
    });
    return future;
}

// Read at each call, so a changed setting holds from the next installation on. The key is passed
// on as its text, not decoded here.
QByteArray Updater::publicKey() const
{
    return m_defaults.string(kPublicKeyKey).value_or(QStringLiteral(ORVALIS_UPDATE_PUBLIC_KEY)).toLatin1();
}

QString Updater::stagedPath(const QString& installed)
{
    return UpdateStaging::stagedPath(installed);
}

// The swap program is given this path when it starts, and reportFailedSwap() reads it at the next
// start of the updater. Both must name the same file, so it is built in this one place.
QString Updater::swapNotePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvalis/Update-nicht-installiert.txt");
}

Expected<QString> Updater::prepare(const Release& release, const QString& installed, const QByteArray& publicKey)
{
    return UpdateStaging::prepare(release.zip, installed, publicKey);
}

// m_installing is cleared only by failInstall(). After a successful hand-over it stays set, so no
// second installation can begin while the program is closing.
QFuture<void> Updater::install(const Release& release)
{
    // One install at a time: two would download into the same place and stage the
    // same folder.
    if (m_installing)
        return QtFuture::makeReadyFuture();
    m_installing = true;
    setBusy(true);
    setStatus(QStringLiteral("Lade Update …"));
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The form of zip tells the two kinds apart: a path such as "/media/x/Orvalis.zip" is used
    // where it lies, anything else is treated as an address and downloaded.
    const bool fromFolder = release.zip.startsWith(QLatin1Char('/'));
    if (fromFolder) {
        prepareAndHandOver(release, done);
    } else {
        whenFinished(download(release), [this, done](const QFuture<Expected<Release>>& fetched) {
            // The download's future ends without a result when its promise is dropped unfinished;
            // that becomes an ordinary failure, so busy and m_installing do not stay set.
            const Expected<Release> result =
                fetched.resultCount() > 0 ? fetched.result() : Expected<Release>(Error::message(downloadFailed()));
            if (!result) {
                setBusy(false);
                return failInstall(result.errorText(), done);
            }
            prepareAndHandOver(*result, done);
        });
    }
    return done->future();
}

// Two worker steps follow one another: prepare() unpacks and checks, then the swap program is
// started from the result. The second runs only if the first succeeded, and the program quits only
// if both did.
void Updater::prepareAndHandOver(const Release& release, const std::shared_ptr<QPromise<void>>& done)
{
    const QString installed = m_setup.programFolder.isEmpty() ? programFolder() : m_setup.programFolder;
    // A path inside the program folder, such as "bin/prog", not a full one: the program has to be
    // found in the new folder after the exchange.
    const QString program = m_setup.relaunch.isEmpty()
        ? QStringLiteral("bin/") + Paths::fileName(QCoreApplication::applicationFilePath())
        : m_setup.relaunch;
    const qint64 awaited = m_setup.awaitedProcess ? m_setup.awaitedProcess : qint64(::getpid());
    Background::run(
        this,
        [release, installed, key = publicKey()] { return prepare(release, installed, key); },
        [this, done, installed, program, awaited](const Expected<QString>& staged) {
            setBusy(false);
            if (!staged)
                return failInstall(staged.errorText(), done);
            // The helper comes from the folder just checked, never from the download.
            const SwapHelper::Start start{Paths::appending(*staged, QStringLiteral("bin/orvalis-swap")),
                                          installed, *staged, program, swapNotePath(), awaited};
            Background::run(
                this, [start] { return SwapHelper::start(start); },
                [this, done](const Expected<void>& started) {
                    if (!started) {
                        // The log gets the technical reason; the user sees only the short
                        // sentence.
                        qWarning("Update nicht installiert: %s", qUtf8Printable(started.errorText()));
                        return failInstall(QStringLiteral("Das Austauschprogramm ließ sich nicht starten."), done);
                    }
                    // The status still says "Lade Update …" while the program closes.
                    done->finish();
                    if (quitHandler())
                        quitHandler()();
                    else
                        QCoreApplication::quit();
                });
        });
}

// m_installing is cleared before the alert opens, so another attempt is possible while it is still
// on the screen. Callers clear busy themselves before they come here; done ends with the alert.
void Updater::failInstall(const QString& message, const std::shared_ptr<QPromise<void>>& done)
{
    m_installing = false;
    setStatus(QStringLiteral("Update nicht installiert: ") + message);
    whenFinished(ask({QStringLiteral("Update nicht installiert"), message, {}, true}),
                 [done](const QFuture<int>&) { done->finish(); });
}

// The note is removed even when it is blank or could not be read, and then nothing is said.
// Otherwise its text goes to the status and an alert; nobody waits for the answer, so start() goes
// on at once.
void Updater::reportFailedSwap()
{
    const QString note = swapNotePath();
    const std::optional<QString> reason = TextFile::readUtf8(Paths::encode(note), UpdateText::kMaxBytes);
    // Read once: the next start says nothing more about it.
    QFile::remove(note);
    if (!reason || reason->trimmed().isEmpty())
        return;
    const QString message = reason->trimmed();
    setStatus(QStringLiteral("Update nicht installiert: ") + message);
    ask({QStringLiteral("Update nicht installiert"), message, {}, true});
}

// Like the two setters below, this announces each assignment, even of an equal value, so listeners
// must not take the signal for a change. The value is set first, so a listener reading it back
// gets the new one.
void Updater::setAvailable(const std::optional<Release>& release)
{
    m_available = release;
    Q_EMIT availableChanged();
}

void Updater::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged();
}

void Updater::setStatus(const QString& status)
{
    m_status = status;
    Q_EMIT statusChanged();
}
