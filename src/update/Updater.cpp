#include "update/Updater.h"

#include "core/Edition.h"
#include "places/MountedVolumes.h"
#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/UniqueFd.h"
#include "update/SwapHelper.h"
#include "update/UpdateLimits.h"
#include "update/UpdateStaging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kAutoCheckKey = QStringLiteral("updateAutoCheck");
const QString kDismissedKey = QStringLiteral("updateDismissedBuild");
const QString kPublicKeyKey = QStringLiteral("updatePublicKey");
constexpr std::chrono::milliseconds kCheckInterval = 21'600s;
// Far more than a manifest or a version file needs; anything larger is not one.
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxTextBytes = 1 << 20;

QString downloadFailed()
{
    return QStringLiteral("Das Update ließ sich nicht herunterladen.");
}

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

// The largest whole number a JSON reader keeps exactly.
constexpr double kMaxExactInteger = 9007199254740992.0;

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

// Line feed, carriage return, vertical tab, form feed, next line and the Unicode line
// and paragraph separators each end a line of their own.
bool endsLine(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringList physicalLines(const QString& text)
{
    QStringList lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsLine(text.at(i))) {
            lines.append(text.mid(begin, i - begin));
            begin = i + 1;
        }
    }
    lines.append(text.mid(begin));
    return lines;
}

QStringView trimmedBlanks(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

std::optional<QJsonObject> jsonObjectIn(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A whole number a JSON reader keeps exactly.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kMaxExactInteger)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// A SHA-256 digest written as text: 64 hexadecimal digits, in either case.
bool isSha256Text(const QString& text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return c.unicode() < 0x80 && std::isxdigit(c.unicode());
           });
}

// The manifest read strictly: "build" a whole number a JSON reader keeps exactly,
// "version" and "url" texts, "sha256" 64 hexadecimal digits, "notes" a text, null or
// missing, "size" (the archive's bytes) a whole number above 0 or missing; the address
// must be written as an absolute https address.
std::optional<Updater::Release> releaseInManifest(const QByteArray& body)
{
    const std::optional<QJsonObject> manifest = jsonObjectIn(body);
    if (!manifest)
        return std::nullopt;
    const QJsonValue build = manifest->value(QStringLiteral("build"));
    const QJsonValue version = manifest->value(QStringLiteral("version"));
    const QJsonValue notes = manifest->value(QStringLiteral("notes"));
    const QJsonValue url = manifest->value(QStringLiteral("url"));
    const QJsonValue sha256 = manifest->value(QStringLiteral("sha256"));
    if (!build.isDouble() || !version.isString() || !url.isString() || !sha256.isString())
        return std::nullopt;
    if (!(notes.isUndefined() || notes.isNull() || notes.isString()))
        return std::nullopt;
    const std::optional<qint64> number = exactInteger(build);
    if (!number || !isSha256Text(sha256.toString()))
        return std::nullopt;
    const QJsonValue sizeValue = manifest->value(QStringLiteral("size"));
    std::optional<qint64> size;
    if (!sizeValue.isUndefined()) {
        // An archive of no bytes is no update: every download would stop as too large.
        size = exactInteger(sizeValue);
        if (!size || *size <= 0)
            return std::nullopt;
    }
    const QString address = url.toString();
    const QUrl parsed(address, QUrl::StrictMode);
    if (!address.startsWith(QStringLiteral("https:")) || !parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return Updater::Release{*number, version.toString(), notes.toString(), address, sha256.toString().toLower(),
                            size};
}

// The newest release on one volume: what a worker of the in-house check does.
std::optional<Updater::Release> newestOnVolume(const QString& volume)
{
    QList<std::optional<Updater::Release>> releases;
    for (const QString& folder : Updater::updateFolders({volume}))
        releases.append(Updater::readRelease(folder));
    return Updater::newest(releases);
}

} // namespace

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

Updater::Updater(Defaults& defaults, Setup setup, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_setup(std::move(setup))
    , m_network(new QNetworkAccessManager(this))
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

QUrl Updater::feedURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(ORVALIS_UPDATE_HOST));
    url.setPath(QStringLiteral("/update.json"));
    return url;
}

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

std::optional<QJsonObject> programInfo(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return std::nullopt;
    const std::optional<QString> text =
        TextFile::readUtf8(Paths::encode(Paths::appending(programFolder, QStringLiteral("Info.json"))), kMaxTextBytes);
    return text ? jsonObjectIn(text->toUtf8()) : std::nullopt;
}

} // namespace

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

std::optional<qint64> Updater::parseBuild(QStringView text)
{
    const bool minus = text.startsWith(u'-');
    const QStringView digits = (minus || text.startsWith(u'+')) ? text.mid(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    QByteArray number = minus ? QByteArrayLiteral("-") : QByteArray();
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number.append(char(c.unicode()));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    if (error != std::errc() || end != number.constData() + number.size())
        return std::nullopt;
    return value;
}

QStringList Updater::updateFolders()
{
    return updateFolders(MountedVolumes::list());
}

QStringList Updater::updateFolders(const QStringList& volumes)
{
    QStringList candidates;
    for (const QString& given : volumes) {
        const QString volume = Paths::standardized(given);
        if (volume == QStringLiteral("/"))
            continue;
        candidates.append(Paths::appending(volume, folderName()));
        // The root is read by descriptor, so an entry's kind is that of the entry
        // itself: a link to a folder elsewhere is not searched.
        const UniqueFd root(::open(Paths::encode(volume).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Expected<QByteArrayList> names = root ? FileTree::names(root.get()) : Expected<QByteArrayList>(Error{});
        if (!names)
            continue;
        for (const QByteArray& name : *names) {
            struct stat facts {};
            if (name.startsWith('.') || ::fstatat(root.get(), name.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(facts.st_mode))
                continue;
            candidates.append(Paths::appending(Paths::appending(volume, Paths::decode(name)), folderName()));
        }
    }
    QStringList folders;
    for (const QString& candidate : std::as_const(candidates)) {
        if (FileTree::exists(Paths::appending(candidate, QStringLiteral("version.txt"))))
            folders.append(candidate);
    }
    return folders;
}

std::optional<Updater::Release> Updater::readRelease(const QString& folder)
{
    const std::optional<QString> text =
        TextFile::readUtf8(Paths::encode(Paths::appending(folder, QStringLiteral("version.txt"))), kMaxTextBytes);
    if (!text)
        return std::nullopt;
    const QStringList lines = physicalLines(*text);
    const std::optional<qint64> build = parseBuild(trimmedBlanks(lines.constFirst()));
    const QString zip = Paths::appending(folder, QStringLiteral("Orvalis.zip"));
    if (!build || !FileTree::exists(zip))
        return std::nullopt;
    // A file of one line names no version of its own: the build stands for it.
    const QString version = lines.size() == 1 ? QString::number(*build) : lines.at(1);
    const QString notes = lines.size() > 2 ? lines.mid(2).join(u'\n').trimmed() : QString();
    return Release{*build, version, notes, zip, std::nullopt};
}

std::optional<Updater::Release> Updater::newest(const QList<std::optional<Release>>& releases)
{
    std::optional<Release> newest;
    for (const std::optional<Release>& release : releases) {
        if (release && (!newest || release->build > newest->build))
            newest = release;
    }
    return newest;
}

QNetworkRequest Updater::request(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(m_setup.transferLimit.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(QStringLiteral("Kelvora/") + runningVersion()));
    if (!m_setup.authorities.isEmpty()) {
        // Certificates are always verified; a test's own authority is trusted beside
        // the system's, for this updater's requests only.
        // The system's authorities are read from disk once; reading them is slow.
        static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(system + m_setup.authorities);
        request.setSslConfiguration(ssl);
    }
    return request;
}

QFuture<std::optional<Updater::Release>> Updater::fetchWeb()
{
    auto promise = std::make_shared<QPromise<std::optional<Release>>>();
    promise->start();
    QNetworkReply* reply = m_network->get(request(m_setup.feed));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxManifestBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, promise] {
        reply->deleteLater();
        std::optional<Release> release;
        if (reply->error() == QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            release = releaseInManifest(reply->readAll());
        promise->addResult(release);
        promise->finish();
    });
    return promise->future();
}

QFuture<std::optional<Updater::Release>> Updater::searchFolders()
{
    auto promise = std::make_shared<QPromise<std::optional<Release>>>();
    promise->start();
    QFuture<std::optional<Release>> future = promise->future();
    const QStringList volumes = m_setup.volumes ? m_setup.volumes() : MountedVolumes::list();

    // The answers, touched on the main thread only; a volume that has not answered when
    // the search ends counts as one without a release.
    struct Search {
        QList<std::optional<std::optional<Release>>> answers;
        qsizetype pending = 0;
        bool ended = false;
    };
    auto search = std::make_shared<Search>();
    search->answers.resize(volumes.size());
    search->pending = volumes.size();
    const auto end = [search, promise] {
        if (search->ended)
            return;
        search->ended = true;
        QList<std::optional<Release>> found;
        for (const auto& answer : std::as_const(search->answers)) {
            if (answer)
                found.append(*answer);
        }
        promise->addResult(newest(found));
        promise->finish();
    };
    if (volumes.isEmpty()) {
        end();
        return future;
    }
    // A network share that stops answering blocks every call that touches it, for as
    // long as it likes. Each volume is searched on a thread of its own that nobody
    // waits for: not on a pool, which is waited for when the program quits.
    const std::shared_ptr<Background::Handback> back = Background::Handback::to(this);
    for (qsizetype index = 0; index < volumes.size(); ++index) {
        std::thread([back, search, end, index, volume = volumes.at(index)] {
            std::optional<Release> release = newestOnVolume(volume);
            back->post([search, end, index, release = std::move(release)] {
                search->answers[index].emplace(release);
                if (--search->pending == 0)
                    end();
            });
        }).detach();
    }
    QTimer::singleShot(m_setup.volumeLimit, this, end);
    return future;
}

void Updater::setAutoCheck(bool on)
{
    m_autoCheck = on;
    m_defaults.setValue(kAutoCheckKey, on);
    Q_EMIT autoCheckChanged();
}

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

QFuture<void> Updater::check(bool manual)
{
    setBusy(true);
    setStatus(QStringLiteral("Suche nach Updates …"));
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    whenFinished(Edition::kelvora() ? fetchWeb() : searchFolders(),
                 [this, manual, done](const QFuture<std::optional<Release>>& answer) {
                     setBusy(false);
                     decide(answer.resultCount() > 0 ? answer.result() : std::nullopt, manual, done);
                 });
    return done->future();
}

void Updater::decide(const std::optional<Release>& release, bool manual, const std::shared_ptr<QPromise<void>>& done)
{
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
    setAvailable(release);
    setStatus(QStringLiteral("Neue Version ") + release->version + QStringLiteral(" verfügbar."));
    // A build the user postponed is offered again only when asked for.
    if (manual || release->build != m_dismissedBuild)
        return whenFinished(offer(*release), finish);
    done->finish();
}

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
                     if (answer.result() == 0) {
                         install(release);
                         return;
                     }
                     m_dismissedBuild = release.build;
                     m_defaults.setValue(kDismissedKey, release.build);
                 });
    return answered->future();
}

QFuture<int> Updater::ask(const Alert& alert)
{
    if (const AlertHandler& handler = alertHandler())
        return handler(alert);
    QPromise<int> unanswered;
    unanswered.start();
    unanswered.finish();
    return unanswered.future();
}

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

template <typename T, typename Then>
void Updater::whenFinished(const QFuture<T>& future, Then then)
{
    // The watcher belongs to the updater: an answer that comes after it is gone is
    // dropped with the watcher.
    auto* watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then] {
        watcher->deleteLater();
        then(watcher->future());
    });
    watcher->setFuture(future);
}

Expected<QString> Updater::downloadFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache + QStringLiteral("/orvalis")))
        return Error::message(QStringLiteral("Der Cache-Ordner ließ sich nicht anlegen."));
    const QString folder = cache + QStringLiteral("/orvalis/Updates");
    const QByteArray native = Paths::encode(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Error::system(errno);
    // Only a folder of our own, closed to everybody else, holds what is later installed.
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0)
        return Error::system(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return Error::message(QStringLiteral("Der Download-Ordner „") + folder
                              + QStringLiteral("“ gehört nicht zu diesem Benutzer."));
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return Error::system(errno);
    return folder;
}

QString Updater::downloadName(qint64 build)
{
    return QStringLiteral("Kelvora-Update-") + QString::number(build) + QStringLiteral(".zip");
}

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
    QFile::remove(partial);
    auto file = std::make_shared<QFile>(partial);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        finish(Error::message(file->errorString()));
        return future;
    }
    // No more than the manifest announced, and never more than the ceiling: a server
    // that sends without end fills neither the cache nor the disk.
    const qint64 ceiling = std::min(release.size.value_or(UpdateLimits::current().downloadBytes),
                                    UpdateLimits::current().downloadBytes);
    QNetworkReply* reply = m_network->get(request(address));
    // What arrives waits in memory only until it is written.
    reply->setReadBufferSize(1 << 20);
    struct Progress {
        qint64 received = 0;
        bool written = true;
        QString stopped; // why the download was stopped, when it was
    };
    auto progress = std::make_shared<Progress>();
    const auto stop = [reply, progress](const QString& why) {
        progress->stopped = why;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, file, progress, ceiling, stop] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!announced.isValid() || !progress->stopped.isEmpty())
            return;
        if (announced.toLongLong() > ceiling)
            stop(downloadTooLarge());
        else if (!UpdateLimits::fits(file->handle(), announced.toLongLong()))
            stop(downloadNoRoom());
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, file, progress, ceiling, stop] {
        const QByteArray chunk = reply->readAll();
        if (!progress->stopped.isEmpty() || !progress->written)
            return;
        progress->received += chunk.size();
        if (progress->received > ceiling)
            return stop(downloadTooLarge());
        if (!UpdateLimits::fits(file->handle(), chunk.size()))
            return stop(downloadNoRoom());
        if (file->write(chunk) != chunk.size()) {
            progress->written = false;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, progress, ceiling, partial, destination, release, finish] {
        reply->deleteLater();
        const QByteArray rest = progress->stopped.isEmpty() ? reply->readAll() : QByteArray();
        progress->received += rest.size();
        if (progress->stopped.isEmpty() && progress->received > ceiling)
            progress->stopped = downloadTooLarge();
        const bool complete =
            progress->stopped.isEmpty() && progress->written && file->write(rest) == rest.size() && file->flush();
        file->close();
        if (!complete || reply->error() != QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            QFile::remove(partial);
            return finish(Error::message(progress->stopped.isEmpty() ? downloadFailed() : progress->stopped));
        }
        Background::run(
            this,
            [partial, destination, release]() -> Expected<Release> {
                QFile::remove(destination);
                if (::rename(Paths::encode(partial).constData(), Paths::encode(destination).constData()) != 0) {
                    const Error moved = Error::system(errno);
                    QFile::remove(partial);
                    return moved;
                }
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
    return future;
}

QByteArray Updater::publicKey() const
{
    return m_defaults.string(kPublicKeyKey).value_or(QStringLiteral(ORVALIS_UPDATE_PUBLIC_KEY)).toLatin1();
}

QString Updater::stagedPath(const QString& installed)
{
    return UpdateStaging::stagedPath(installed);
}

QString Updater::swapNotePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvalis/Update-nicht-installiert.txt");
}

Expected<QString> Updater::prepare(const Release& release, const QString& installed, const QByteArray& publicKey)
{
    return UpdateStaging::prepare(release.zip, installed, publicKey);
}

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
    const bool fromFolder = release.zip.startsWith(QLatin1Char('/'));
    if (fromFolder) {
        prepareAndHandOver(release, done);
    } else {
        whenFinished(download(release), [this, done](const QFuture<Expected<Release>>& fetched) {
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

void Updater::prepareAndHandOver(const Release& release, const std::shared_ptr<QPromise<void>>& done)
{
    const QString installed = m_setup.programFolder.isEmpty() ? programFolder() : m_setup.programFolder;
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

void Updater::failInstall(const QString& message, const std::shared_ptr<QPromise<void>>& done)
{
    m_installing = false;
    setStatus(QStringLiteral("Update nicht installiert: ") + message);
    whenFinished(ask({QStringLiteral("Update nicht installiert"), message, {}, true}),
                 [done](const QFuture<int>&) { done->finish(); });
}

void Updater::reportFailedSwap()
{
    const QString note = swapNotePath();
    const std::optional<QString> reason = TextFile::readUtf8(Paths::encode(note), kMaxTextBytes);
    // Read once: the next start says nothing more about it.
    QFile::remove(note);
    if (!reason || reason->trimmed().isEmpty())
        return;
    const QString message = reason->trimmed();
    setStatus(QStringLiteral("Update nicht installiert: ") + message);
    ask({QStringLiteral("Update nicht installiert"), message, {}, true});
}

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
