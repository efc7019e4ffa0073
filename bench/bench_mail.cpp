// Lists a generated Maildir of 50,000 mails, all received within the scan's window,
// with the mail helper ("orvalis-mail list") and with mblaze
// ("mlist DIR | mhdr -d -h message-id:subject:from:date") on the same folder, and
// prints the ratio. Goal: at most mblaze's time (ratio 1.0).
#include "BenchSupport.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

// The generator, the check of the helper's line count and the printed report all use this number,
// so they stay in step when it changes.
constexpr int kMails = 50000;

// Builds the whole text of mail n from n and its date alone. Sender and subject share the index n
// % 4, so they come in fixed pairs: n = 6 takes entry 2 of both, the quoted sender and "Newsletter
// 6: …".
QByteArray mail(int n, const QDateTime& date)
{
    // The forms differ on purpose for a header parser: an encoded name, a quoted name with a comma
    // in it, and a bare address.
    static const char* const senders[] = {"Muster Handel <rechnung@muster-handel.de>",
                                          "=?UTF-8?Q?B=C3=BCro_M=C3=BCller?= <buero@mueller.example>",
                                          "\"Versand, Kundenservice\" <service@versand.example>",
                                          "noreply@bank.example"};
    // %1 takes the mail's number, once inside an encoded word and once behind one. Both arrays
    // need four entries, as n % 4 indexes them unchecked.
    static const char* const subjects[] = {"Ihre Rechnung Nr. %1", "=?UTF-8?Q?Zahlungsbest=C3=A4tigung_%1?=",
                                           "Newsletter %1: Angebote der Woche",
                                           "=?UTF-8?B?UXVpdHR1bmcgZsO8ciBCZXN0ZWxsdW5n?= %1"};
    QByteArray text;
    text += "Return-Path: <bounce-" + QByteArray::number(n) + "@mx.example>\n";
    // The tab after each line break marks a folded header, which a reader has to join again. The
    // id is n in hexadecimal, so mail 255 gets "ff". The C locale keeps day and month names
    // English whatever the system's language.
    text += "Received: from mx.example (mx.example [192.0.2.1])\n\tby mail.example (Postfix) with ESMTPS id "
            + QByteArray::number(n, 16) + "\n\tfor <anna@example.org>; "
            + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0100\n";
    text += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=mx.example; s=sel;\n"
            "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\n"
            "\tb=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZSBidXQgaXQgaGFzIHRoZSBsZW5ndGggb2Ygb25l\n";
    text += "Message-ID: <" + QByteArray::number(n) + ".bench@mx.example>\n";
    text += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0100\n";
    text += QByteArray("From: ") + senders[n % 4] + "\n";
    text += "To: Anna Beispiel <anna@example.org>\n";
    text += "Subject: " + QString::fromLatin1(subjects[n % 4]).arg(n).toLatin1() + "\n";
    // The empty line at the end closes the headers; everything after it is body.
    text += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
    text += "Guten Tag,\n\nanbei die Unterlagen zu Vorgang " + QByteArray::number(n) + ".\n\nFreundliche Grüße\n";
    return text;
}

// ~/Mail/Bench/INBOX below home, written once.
QString generate(const QString& home)
{
    // The last two folders must match the --box arguments in main, "Bench" and "INBOX".
    const QString inbox = home + QStringLiteral("/Mail/Bench/INBOX");
    Bench::generateMaildir(inbox, kMails, mail);
    return inbox;
}

// Runs a program with HOME set and returns how many lines it printed (-1 on failure).
int lines(const QString& program, const QStringList& arguments, const QString& home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child sees this home, which holds the generated mails; the benchmark's own
    // environment stays as it is.
    environment.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // -1 waits without a time limit, where the default would give up after 30 seconds. The exit
    // code counts only after a normal exit, so that is tested first.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        Bench::failed(program + u' ' + arguments.join(u' '));
        return -1;
    }
    return int(process.readAllStandardOutput().count('\n'));
}

} // namespace

int main()
{
    const QString mlist = QStandardPaths::findExecutable(QStringLiteral("mlist"));
    if (mlist.isEmpty()) {
        std::printf("bench_mail: mblaze is not installed (./dev deps installs it): nothing timed\n");
        return 1;
    }
    const QString home = Bench::scratchFolder(QStringLiteral("mail"));
    const QString inbox = generate(home);
    const QStringList ours{QStringLiteral("list"),  QStringLiteral("--days"), QStringLiteral("90"),
                           QStringLiteral("--box"), QStringLiteral("Bench"),  QStringLiteral("INBOX")};
    // With sh -c, the word after the script becomes $0 and the next one $1, so the folder reaches
    // mlist as one quoted argument.
    const QStringList theirs{QStringLiteral("-c"),
                             QStringLiteral("mlist \"$1\" | mhdr -d -h message-id:subject:from:date"),
                             QStringLiteral("sh"), inbox};
    // Both read the same files; a first run of each warms the page cache.
    const int listed = lines(QStringLiteral(ORVALIS_MAIL_CLI), ours, home);
    // Times would not be comparable if the helper read fewer mails; a failed run returns -1 and
    // stops here too.
    if (listed != kMails) {
        std::printf("bench_mail: the helper listed %d mails instead of %d\n", listed, kMails);
        return 1;
    }
    lines(QStringLiteral("/bin/sh"), theirs, home);
    // Each timed run covers process start, reading the output and counting its lines, alike for
    // both sides.
    const double oursMs = Bench::bestOf(5, [&] { lines(QStringLiteral(ORVALIS_MAIL_CLI), ours, home); });
    const double theirsMs = Bench::bestOf(5, [&] { lines(QStringLiteral("/bin/sh"), theirs, home); });
    Bench::report(QStringLiteral("orvalis-mail list (%1 Mails)").arg(kMails), oursMs,
                  QStringLiteral("mlist | mhdr -d"), theirsMs);
    std::printf("  goal: at most 1.0x of mblaze: %s\n", oursMs <= theirsMs ? "met" : "NOT met");
    return Bench::exitStatus();
}
