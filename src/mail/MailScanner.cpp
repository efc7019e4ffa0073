#include "mail/MailScanner.h"

#include "agent/CleanupAgent.h"

#include <QPromise>
#include <QTimer>

#include <memory>

MailScanner& MailScanner::shared()
{
    static MailScanner* const instance = new MailScanner;
    return *instance;
}

MailScanner::MailScanner(QObject* parent)
    : QObject(parent)
{
}

void MailScanner::setEnabled(bool enabled)
{
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

bool MailScanner::autoDaily() const
{
    return false;
}

void MailScanner::setHits(const QList<MailHit>& hits)
{
    m_hits = hits;
    Q_EMIT hitsChanged();
}

void MailScanner::setRunning(bool running)
{
    m_running = running;
    Q_EMIT runningChanged();
}

QFuture<void> MailScanner::scan()
{
    if (!m_enabled || m_running)
        return QtFuture::makeReadyFuture();
    // Without a mail store there is nothing to read: the check runs for one turn of
    // the event loop and finds nothing new.
    setRunning(true);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QTimer::singleShot(0, this, [this, promise] {
        setRunning(false);
        promise->finish();
    });
    return promise->future();
}

void MailScanner::attachToAgentSchedule()
{
    CleanupAgent::shared().setScheduledFollowUp([] {
        MailScanner& mail = shared();
        if (mail.enabled() && mail.autoDaily())
            return mail.scan();
        return QtFuture::makeReadyFuture();
    });
}
