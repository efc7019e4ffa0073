#include "mail/MailScanView.h"

MailScanView::MailScanView(QWidget* parent)
    : StandInScreen(QStringLiteral("document-preview"), QStringLiteral("Belege aus Mail"),
                    QStringLiteral("Die Belegsuche in Mails ist in dieser Version noch nicht enthalten."), parent)
{
}
