#pragma once

#include "mail/MailRecords.h"

#include <QList>
#include <QString>

// The receipt scanner's defaults, by edition: the receipt mail folders, the words that
// mark business accounts and senders, the base folder of the receipts, and the three
// built-in rules with their exclusion words.
namespace MailDefaults {

QString extraFolders();
QString businessAccounts();
QString businessSenders();
// MailScanner::base, defaultExclude, defaultRules.
QString base();
QString defaultExclude();
QList<MailRule> defaultRules();

} // namespace MailDefaults
