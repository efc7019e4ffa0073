#include "update/Updater.h"

#include "platform/Defaults.h"

#include <QTimer>

namespace {

const QString kAutoCheckKey = QStringLiteral("updateAutoCheck");
constexpr int kFirstCheckMs = 8 * 1000;
constexpr int kCheckIntervalMs = 21600 * 1000;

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
    : QObject(parent)
    , m_defaults(defaults)
    , m_autoCheck(defaults.boolValue(kAutoCheckKey).value_or(true))
{
}

QString Updater::currentVersion()
{
    return QStringLiteral(ORVALIS_VERSION);
}

QUrl Updater::feedURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(ORVALIS_UPDATE_HOST));
    url.setPath(QStringLiteral("/update.json"));
    return url;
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
    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (autoCheck())
            check(false);
    });
    QTimer::singleShot(kFirstCheckMs, this, [this] {
        if (autoCheck())
            check(false);
        m_timer->start();
    });
}

QFuture<void> Updater::check(bool manual)
{
    setBusy(true);
    setStatus(QStringLiteral("Suche nach Updates …"));
    // No update channel exists in this build, so the check ends where a real one
    // ends when its channel cannot be reached.
    const QString outcome = QStringLiteral("Keine Verbindung");
    setBusy(false);
    setAvailable(std::nullopt);
    setStatus(outcome);
    if (manual)
        Q_EMIT noticeRequested(outcome);
    return QtFuture::makeReadyFuture();
}

QFuture<void> Updater::install(const Release& release)
{
    // Nothing is downloaded or replaced in this build; the failure is reported where
    // a real install reports one, in the status and in an alert.
    const QString outcome = QStringLiteral("Version ") + release.version
                            + QStringLiteral(" kann in dieser Version noch nicht installiert werden.");
    setStatus(outcome);
    Q_EMIT noticeRequested(outcome);
    return QtFuture::makeReadyFuture();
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
