#pragma once

#include <QString>
#include <QStringList>

// The receipt scanner's text rules: the comma lists that rules and settings are
// written in, the containment test of rules, which attachments of a mail are its
// receipt, and the short name of a sender. Stateless; safe on any thread.
namespace MailText {

// The items of a comma list: cut at ",", each piece trimmed of blanks (Unicode space
// separators) and tabs but not of line breaks, empty pieces dropped; order, case and
// repeats kept.
QStringList list(const QString& text);

// True when word occurs in text, letter case ignored (accents count).
bool contains(const QString& text, const QString& word);

// The receipt files among a mail's attachment names, unchanged and in their order:
// PDFs and pictures whose names mark no terms, privacy notes, logos, signatures or
// banners; the PDFs alone when there are any, else the pictures that are not
// embedded in a message body ("image0…", "Outlook…").
QStringList receiptFiles(const QStringList& names);

// A short display name for a sender text: the display name before "<" (unquoted, at
// most 40 characters), else the first label of the address's domain with a capital
// at the start of each word ("rechnung@muster-handel.de" gives "Muster-handel").
QString senderName(const QString& sender);

} // namespace MailText
