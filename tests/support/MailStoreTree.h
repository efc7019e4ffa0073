#pragma once

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// Mail stores as mail programs leave them in a home folder: Maildir folders made and
// filled with mblaze's tools, the way mbsync and offlineimap lay them out, with the
// files IMAP servers keep beside them; MH folders as nmh keeps them (numbered mails
// beside ".mh_sequences"); and stores of mbox files with their indexes.
namespace MailStoreTree {

// Runs one of mblaze's tools; its output's lines, or nothing when it failed.
inline std::optional<QStringList> mblaze(const QString& tool, const QStringList& arguments,
                                         const QByteArray& input = {})
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted(60000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Makes the Maildir folders (cur, new and tmp in each).
inline bool makeMaildirs(const QStringList& folders)
{
    return mblaze(QStringLiteral("mmkdir"), folders).has_value();
}

// Delivers a mail into the Maildir's cur/, as a mail program does with a mail read; its path.
inline QString deliver(const QString& maildir, const QString& subject)
{
    const QByteArray mail = "From: Laden <laden@example.org>\nTo: ich@example.org\nSubject: " + subject.toUtf8()
        + "\nDate: Mon, 14 Dec 2026 10:00:00 +0100\nMessage-ID: <" + QByteArray::number(qHash(maildir + subject))
        + "@example.org>\n\nDanke für Ihren Einkauf.\n";
    const std::optional<QStringList> delivered = mblaze(QStringLiteral("mdeliver"), {QStringLiteral("-c"), QStringLiteral("-v"), maildir}, mail);
    return delivered && !delivered->isEmpty() ? delivered->first() : QString();
}

// The mails in the Maildir, as mblaze lists them; nothing when it cannot read it.
inline std::optional<QStringList> mails(const QString& maildir)
{
    return mblaze(QStringLiteral("mlist"), {maildir});
}

// An MH folder holding the numbered mails 1 … count and their sequences.
inline void makeMhFolder(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 1; i <= count; ++i)
        TestSupport::writeFile(folder + u'/' + QString::number(i), "From: a@example.org\nSubject: " + QByteArray::number(i)
                                                                     + "\n\nText\n");
    TestSupport::writeFile(folder + QStringLiteral("/.mh_sequences"), count > 0 ? "unseen: 1\n" : "");
}

// The files an IMAP server keeps beside a Maildir's cur, new and tmp: Dovecot's list
// of mail numbers, its index and its keywords, the subscribed mailboxes, and Courier's
// keywords folder and number list.
inline void addServerFiles(const QString& maildir)
{
    TestSupport::writeFile(maildir + QStringLiteral("/dovecot-uidlist"), "3 V1797000000 N2 G0\n1 :1797000000.M1P1\n");
    TestSupport::writeFile(maildir + QStringLiteral("/dovecot.index.log"), QByteArray("\x01\x02\x00\x00log", 7));
    TestSupport::writeFile(maildir + QStringLiteral("/dovecot-keywords"), "0 $Rechnung\n");
    TestSupport::writeFile(maildir + QStringLiteral("/subscriptions"), "INBOX\nGesendet\n");
    TestSupport::writeFile(maildir + QStringLiteral("/courierimapuiddb"), "1 1797000000 2\n");
    TestSupport::writeFile(maildir + QStringLiteral("/courierimapkeywords/:list"), "$Rechnung\n");
}

// A store of mbox files as Thunderbird keeps one: the inbox with a mail and its index
// (".msf"), an empty archive with its index and its still empty folder of
// sub-mailboxes ("Archiv.sbd"), and the account's filter rules.
inline void makeMboxStore(const QString& folder)
{
    TestSupport::writeFile(folder + QStringLiteral("/Inbox"),
                           "From - Mon Dec 14 10:00:00 2026\nFrom: Laden <laden@example.org>\nSubject: Beleg\n\n"
                           "Danke für Ihren Einkauf.\n\n");
    TestSupport::writeFile(folder + QStringLiteral("/Inbox.msf"), "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    TestSupport::writeFile(folder + QStringLiteral("/Archiv"), "");
    TestSupport::writeFile(folder + QStringLiteral("/Archiv.msf"), "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    QDir().mkpath(folder + QStringLiteral("/Archiv.sbd"));
    TestSupport::writeFile(folder + QStringLiteral("/msgFilterRules.dat"), "version=\"9\"\nlogging=\"no\"\n");
}

} // namespace MailStoreTree
