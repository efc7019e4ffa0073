#include "mail/MailScanner.h"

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
