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
// The text with each character case-folded, as contains() compares them: word occurs
// in text, letter case ignored, exactly when folded(word) occurs in folded(text) with
// case counting. Rules that test many mails fold their words once and each mail once.
QString folded(const QString& text);

// The receipt files among a mail's attachment names, unchanged and in their order:
// PDFs and pictures whose names mark no terms, privacy notes, logos, signatures or
// banners; the PDFs alone when there are any, else the pictures that are not
// embedded in a message body ("image0…", "Outlook…").
QStringList receiptFiles(const QStringList& names);

// A short display name for a sender text: the display name before "<" (unquoted, at
// most 40 characters), else the first label of the address's domain with a capital
// at the start of each word ("rechnung@muster-handel.de" gives "Muster-handel").
QString senderName(const QString& sender);

// "INBOX", "Posteingang" or "Inbox", letter case counting: the names of inboxes.
bool isInboxName(const QString& name);

// The text with every backslash and double quote removed: how names, ids and
// folders enter a request to the mail helper, so a name holding them is looked up
// without them (and not found), as the receipt scanner has always done.
QString withoutQuotes(const QString& text);

// A value from a mail made safe for one field of the mail helper's answers: tabs,
// line breaks and every other control character become a blank, so no subject or
// name can add a field, a line or another mail's id.
QString field(const QString& text);

// The file name an attachment is saved under and listed as: the last component of
// the name the mail gives ("../x.pdf" gives "x.pdf", "C:\Scan\a.pdf" gives
// "a.pdf"), made a field as above; "Anhang" when nothing usable is left ("", ".",
// ".."). Never holds "/".
QString attachmentName(const QString& raw);

} // namespace MailText
