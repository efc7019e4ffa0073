#pragma once

#include "mail/MailRecords.h"
#include "platform/Expected.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class MailScanner;

// The mail helper part of the receipt scanner: which program answers ("orvalis-mail"
// beside the program unless a test points elsewhere), one request run to its end, the
// status line's form of its errors, and moving a filed mail into the archive mailbox.
// A scan's many requests go through a MailSession instead.
namespace MailRequests {

QString program();
void setProgram(const QString& path);
// MailScanner::runMail.
Expected<QString> run(const QStringList& arguments, std::chrono::seconds limit);
// MailScanner::errorText.
QString errorText(const Error& error);
// MailScanner::moveMail.
QFuture<Expected<bool>> moveMail(MailScanner& scanner, const MailHit& hit);
// The helper's arguments that move the mail of this message id into the archive
// mailbox of its account; nothing when the archive's name is blank.
std::optional<QStringList> moveArguments(const MailScanner& scanner, const QString& messageID);
// What a helper's answer to a move says: moved (true) or not found (false); the error
// when it failed. The scanner learns of the folders whose contents changed and keeps
// the helper's notes.
Expected<bool> moveAnswer(MailScanner& scanner, const Expected<QString>& answer);

// What the moves of a run came to, for its summary.
struct MoveTally {
    int moved = 0;
    // The first move refused or cut short.
    std::optional<QString> refused;

    // A mail moved, or not found, makes its filing whole (MailScanner::setFilingDone);
    // one refused or cut short stays to come, and the next scan tries again.
    void take(MailScanner& scanner, const QString& messageID, const Expected<bool>& result);
    // " · 2 Mails nach „Archiv“ verschoben"; empty when none moved.
    QString movedText(const QString& archive) const;
    // " · Mail nicht verschoben: …"; empty when none was refused.
    QString refusedText() const;
};

} // namespace MailRequests
