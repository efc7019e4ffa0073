#pragma once

#include "mail/MailRecords.h"

#include <QFuture>
#include <QList>

#include <chrono>

class MailScanner;
class PhotoSorter;

// The two operations of the demo edition: the presets written at every start of that
// edition, and the receipt scan that reads no mail but shows four sample receipts.
// Neither touches a file nor asks a mail store anything.
namespace Demo {

// Presets the shared photo sorter and receipt scanner (below) and installs
// fillReceipts as the scanner's demo scan. Called once per start of the demo edition,
// before the cleanup agent's schedule starts.
void prepare();
// The presets on the given sorter and scanner: the home town München only while no
// value at all is stored under "photoHomeLat"; then always the receipt folders in the
// demo home's documents, the business account "Firma", the receipt mail folder
// "Rechnungen" and the demo mailboxes, replacing whatever was changed before.
void prepare(PhotoSorter& photos, MailScanner& mail);

// The demo home's receipt folders.
QString privateFolder();
QString businessFolder();
// The 14 mailboxes of the demo accounts, in the order the mailbox sheet lists them.
QList<MailBoxRef> mailboxes();
// The folder the sample receipts' files are expected in: ".Belege-Demo" in Downloads.
QString sampleFolder();

// The simulated scan: marks the scanner running with the question line, pauses, then
// publishes the four sample receipts with their preview files, nothing ticked, and the
// fixed summary. The pause ends early when the program quits or the future is
// cancelled; the future finishes once the receipts are in.
QFuture<void> fillReceipts(MailScanner& mail);
// The rule a sample receipt of this kind carries: the first rule of the kind in the
// scanner's order, enabled or not, else the first built-in rule.
MailRule ruleFor(const MailScanner& mail, MailDocKind kind);

// The length of the pause (1.2 seconds); tests shorten it.
std::chrono::milliseconds pause();
void setPause(std::chrono::milliseconds pause);

} // namespace Demo
