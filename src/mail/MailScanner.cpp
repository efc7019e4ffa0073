#include "mail/MailScanner.h"

#include "agent/CleanupAgent.h"

MailScanner& MailScanner::shared()
{
    static MailScanner* const instance = new MailScanner;
    return *instance;
}

MailScanner::MailScanner(QObject* parent)
    : QObject(parent)
{
}

bool MailScanner::enabled() const
{
    return false;
}

bool MailScanner::autoDaily() const
{
    return false;
}

QFuture<void> MailScanner::scan()
{
    return QtFuture::makeReadyFuture();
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
