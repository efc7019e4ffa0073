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
    : QObject(parent)
{
}

bool Updater::autoCheck() const
{
    return Defaults::shared().boolValue(kAutoCheckKey).value_or(true);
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
    setStatus(outcome);
    setBusy(false);
    if (manual)
        Q_EMIT noticeRequested(outcome);
    return QtFuture::makeReadyFuture();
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
