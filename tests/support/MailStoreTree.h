#pragma once

#include "support/TestSupport.h"

#include "platform/Paths.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// Mail stores as mail programs leave them in a home folder: Maildir folders made and
// filled with mblaze's tools, the way mbsync and offlineimap lay them out, with the
// files IMAP servers keep beside them; MH folders as nmh keeps them (numbered mails
// beside ".mh_sequences"); stores of mbox files with their indexes or without, and
// mailboxes of their own; and Dovecot's stores made by doveadm (mbox, sdbox, mdbox).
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
// sub-mailboxes ("Archiv.sbd"), and the account's filter rules. Without indexes, as
// Thunderbird leaves "Local Folders" once they were deleted to be built anew: no
// ".msf", and its empty Trash beside the inbox.
inline void makeMboxStore(const QString& folder, bool indexes = true)
{
    TestSupport::writeFile(folder + QStringLiteral("/Inbox"),
                           "From - Mon Dec 14 10:00:00 2026\nFrom: Laden <laden@example.org>\nSubject: Beleg\n\n"
                           "Danke für Ihren Einkauf.\n\n");
    TestSupport::writeFile(folder + QStringLiteral("/Archiv"), "");
    QDir().mkpath(folder + QStringLiteral("/Archiv.sbd"));
    TestSupport::writeFile(folder + QStringLiteral("/msgFilterRules.dat"), "version=\"9\"\nlogging=\"no\"\n");
    if (!indexes) {
        TestSupport::writeFile(folder + QStringLiteral("/Trash"), "");
        return;
    }
    TestSupport::writeFile(folder + QStringLiteral("/Inbox.msf"), "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    TestSupport::writeFile(folder + QStringLiteral("/Archiv.msf"), "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
}

// A mailbox of its own as mutt and mailx keep one (~/mbox, ~/sent): an mbox file with
// one mail.
inline QString writeMbox(const QString& path, const QByteArray& subject = "Beleg")
{
    return TestSupport::writeFile(path, "From laden@example.org Mon Dec 14 10:00:00 2026\nFrom: Laden <laden@example.org>\n"
                                        "Subject: " + subject + "\nDate: Mon, 14 Dec 2026 10:00:00 +0100\n\n"
                                        "Danke für Ihren Einkauf.\n\n");
}

// A store made by Dovecot's own doveadm in one of its formats, at root: "mbox" (the
// mailboxes as mbox files, the inbox too, beside ".imap" and ".subscriptions", as in
// ~/mail), "sdbox" or "mdbox" (as in ~/dbox, ~/mdbox). It holds the inbox and
// "Archiv" with a mail each, and "Entwürfe" without mail; all three are subscribed.
// Dovecot serves no mail as root, so it writes as nobody, in a folder nobody may
// reach; then the store is the caller's and goes to root. False when doveadm failed.
inline bool makeDovecotStore(const QString& root, const QString& format)
{
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/orvalis-dovecot-XXXXXX"));
    if (!work.isValid() || ::chmod(Paths::encode(work.path()).constData(), 0755) != 0)
        return false;
    const QString config = work.path() + QStringLiteral("/dovecot.conf");
    TestSupport::writeFile(config, "log_path = /dev/stderr\nssl = no\nmail_uid = 65534\nmail_gid = 65534\n");
    const QString made = work.path() + QStringLiteral("/store");
    if (!QDir().mkpath(made) || ::chown(Paths::encode(made).constData(), 65534, 65534) != 0)
        return false;
    QString location = format + u':' + made;
    if (format == u"mbox")
        location += QStringLiteral(":INBOX=") + made + QStringLiteral("/inbox");
    const auto run = [](const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("USER"), QStringLiteral("root"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForStarted(60000))
            return false;
        process.write(input);
        process.closeWriteChannel();
        const bool ended = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        if (!ended)
            qWarning("%s: %s", qPrintable(program), process.readAllStandardError().constData());
        return ended;
    };
    const auto doveadm = [&](const QStringList& arguments, const QByteArray& input = {}) {
        return run(QStringLiteral("doveadm"),
                   QStringList{QStringLiteral("-c"), config, QStringLiteral("-o"), u"mail_location="_qs + location}
                       + arguments,
                   input);
    };
    const QByteArray mail = "From: Laden <laden@example.org>\nTo: ich@example.org\nSubject: Beleg\n"
                            "Date: Mon, 14 Dec 2026 10:00:00 +0100\n\nDanke für Ihren Einkauf.\n";
    return doveadm({QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-s"), QStringLiteral("Archiv"),
                    u"Entwürfe"_qs})
        && doveadm({QStringLiteral("mailbox"), QStringLiteral("subscribe"), QStringLiteral("INBOX")})
        && doveadm({QStringLiteral("save"), QStringLiteral("-m"), QStringLiteral("Archiv")}, mail)
        && doveadm({QStringLiteral("save")}, mail)
        && run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), made})
        && QDir().mkpath(Paths::parent(root)) && run(QStringLiteral("mv"), {QStringLiteral("-T"), made, root});
}

// Dovecot's three stores as makeDovecotStore makes them, where its documentation puts
// them in a home: folder/mail (mbox), folder/dbox (sdbox) and folder/mdbox (mdbox).
// doveadm makes them once for the test program; each call copies them. The mailbox
// "Entwürfe" lies in the mbox store under the name Dovecot gives it on the disk,
// "Entw&APw-rfe". False when they could not be made.
inline bool copyDovecotStores(const QString& folder)
{
    static const QString made = [] {
        const QString stores = TestSupport::makeFolder(QStringLiteral("dovecot-stores"));
        const bool all = makeDovecotStore(stores + QStringLiteral("/mail"), QStringLiteral("mbox"))
            && makeDovecotStore(stores + QStringLiteral("/dbox"), QStringLiteral("sdbox"))
            && makeDovecotStore(stores + QStringLiteral("/mdbox"), QStringLiteral("mdbox"));
        return all ? stores : QString();
    }();
    if (made.isEmpty() || !QDir().mkpath(folder))
        return false;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), made + QStringLiteral("/."), folder});
    return copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
}

} // namespace MailStoreTree
