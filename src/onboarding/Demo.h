#pragma once

#include "mail/MailRecords.h"

#include <QDateTime>
#include <QFuture>
#include <QList>

#include <chrono>

class MailScanner;
class PhotoSorter;

// The operations of the demo edition: the sample content of the persona's home, the
// presets written at every start of that edition, and the receipt scan that reads no
// mail but shows four sample receipts. Only makeSamples() writes files, and only
// where they are missing; nothing asks a mail store anything.
namespace Demo {

// One of the four sample receipts: the mail it came with and what its PDF shows.
struct Sample {
    QString messageID;
    QString subject;
    QString sender; // display name, blank, address in angle brackets
    qint64 secondsAgo = 0;
    QString attachment;
    MailDocKind kind = MailDocKind::rechnung;
    QString account;
    MailArea area = MailArea::privat;
    QString item;   // the one line of the receipt
    QString amount; // "84,20 €"
};
// The four samples, "demo-1" first.
const QList<Sample>& samples();

// Makes what the demo home lacks of its sample content: the receipt folders of the
// presets and the four sample receipts as PDF files in sampleFolder(), where the
// simulated scan shows them. Files already there are left as they are; what cannot
// be written stays missing.
void makeSamples();
// Writes one sample's receipt, dated date, as a one-page PDF at path (replacing
// nothing: false when something is there or the file cannot be written).
bool writeReceipt(const QString& path, const Sample& sample, const QDateTime& date);

// Makes the sample content (above), presets the shared photo sorter and receipt
// scanner (below) and installs fillReceipts as the scanner's demo scan. Called once
// per start of the demo edition, before the cleanup agent's schedule starts.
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
