#pragma once

#include "mail/MailRecords.h"

#include <QHash>
#include <QString>

// The orders of the receipt scanner's lists, as "a before b" comparisons for
// std::stable_sort: elements they do not order keep their earlier order.
namespace MailOrder {

// Names as people read them: the program's standard comparison (numbers by value,
// case ignored), and a plain comparison between names that differ only in case, so
// "INBOX" and "inbox" still have a fixed order.
bool nameBefore(const QString& a, const QString& b);

// Mailboxes: accounts in the order the listing first named them (accountOrder gives
// each account its place; one without a place goes last), inboxes first within an
// account, then the names as above.
bool mailboxBefore(const MailBoxRef& a, const MailBoxRef& b, const QHash<QString, int>& accountOrder);

// Found receipts: the mail received later first.
bool hitBefore(const MailHit& a, const MailHit& b);

// Preview files by their file names, plainly and case-sensitively, in Unicode code
// point order (not by UTF-16 units, which would put some letters above emoji).
bool previewFileBefore(const QString& a, const QString& b);

} // namespace MailOrder
