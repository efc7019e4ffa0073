// The receipt scan of a generated Maildir of 2,000 mails (about a third of them
// invoices with a PDF, the rest newsletters and notices), driven through the scanner
// (no window): from scan() to the hits, their previews and the summary, against
// `mlist INBOX | mshow` reading the same mails, the two taking turns. Goal: at most
// mblaze's time, on a quiet machine and with three processors kept busy by other work
// (spinning processes of the benchmark's own, during both tools' runs). Beside the
// times: the processor time of each (ours: the program and its mail helper), and a
// digest of the hits and their preview files, which a change of speed leaves as it is.
//
// Then the main thread: the longest time it did not answer (a 5 ms timer on it, the
// largest gap between its ticks) during the scan alone, and during the scan with the
// receipt screen shown and its list filling (offscreen unless a display is given).
// Goal: no gap over 50 ms.
#include "BenchSupport.h"

#include "mail/MailScanView.h"
#include "mail/MailScanner.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <QCryptographicHash>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

namespace {

using Bench::StallMeter;

constexpr int kMails = 2000;

QByteArray pdfBytes(int n)
{
    // A plain one-page PDF of about 12 KB, as invoices mostly are.
    QByteArray text = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n";
    text += "% Rechnung " + QByteArray::number(n) + "\n";
    while (text.size() < 12000)
        text += "% Position " + QByteArray::number(text.size()) + " 19,99 EUR\n";
    return text + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

QByteArray mail(int n, const QDateTime& date)
{
    const QByteArray when = QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0100";
    QByteArray text;
    text += "Return-Path: <bounce-" + QByteArray::number(n) + "@mx.example>\n";
    text += "Received: from mx.example (mx.example [192.0.2.1])\n\tby mail.example (Postfix) with ESMTPS id "
            + QByteArray::number(n, 16) + "\n\tfor <anna@example.org>; " + when + "\n";
    text += "Message-ID: <" + QByteArray::number(n) + ".scan@mx.example>\n";
    text += "Date: " + when + "\n";
    text += "To: Anna Beispiel <anna@example.org>\n";
    const bool invoice = n % 3 == 0;
    if (invoice) {
        text += "From: Stadtwerke Nordhafen <rechnung@stadtwerke.example>\n";
        text += "Subject: Ihre Rechnung Nr. " + QByteArray::number(n) + "\n";
        text += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"grenze\"\n\n";
        text += "--grenze\nContent-Type: text/plain; charset=utf-8\n\nGuten Tag,\nanbei Ihre Rechnung.\n\n";
        text += "--grenze\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"Rechnung-"
                + QByteArray::number(n) + ".pdf\"\nContent-Transfer-Encoding: base64\n\n";
        const QByteArray encoded = pdfBytes(n).toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += 76)
            text += encoded.mid(at, 76) + '\n';
        text += "--grenze--\n";
    } else {
        text += "From: Versand <news@versand.example>\n";
        text += "Subject: Newsletter " + QByteArray::number(n) + ": Angebote der Woche\n";
        text += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n";
        for (int line = 0; line < 40; ++line)
            text += "Angebot " + QByteArray::number(line) + " der Woche, nur solange der Vorrat reicht.\n";
    }
    return text;
}

// ~/Mail/Scan/INBOX below home, written once.
QString generate(const QString& home)
{
    const QString inbox = home + QStringLiteral("/Mail/Scan/INBOX");
    Bench::generateMaildir(inbox, kMails, mail);
    return inbox;
}

struct Run {
    double ms = 0;
    double cpuMs = 0;    // the program's processor time during the scan
    double helperMs = 0; // the mail helper's, counted once it has ended
    qint64 stall = 0;
    double work = 0;
    qsizetype hits = 0;
    qsizetype previews = 0;
    QString status;
    QByteArray digest;
};

// Processor time of the children that have ended, in milliseconds.
double childrenCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Whether a mail helper this process started still runs (or waits to be reaped).
bool ownHelperRuns()
{
    const QByteArray parent = QByteArray::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isEmpty() || !entry.at(0).isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …"
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == parent && text.contains("(orvalis-mail)"))
            return true;
    }
    return false;
}

// What the scan found: every hit's fields and every preview file's name and bytes, in
// an order that does not depend on the run.
QByteArray digestOf(const MailScanner& scanner)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QList<MailHit>& hits = scanner.hits();
    for (const MailHit& hit : hits) {
        // Dates as seconds before the newest hit: the mails are dated from the time
        // they were generated.
        const QStringList fields{hit.messageID, hit.subject, hit.sender,
                                 QString::number(hit.date.secsTo(hits.first().date)), hit.attachments.join(u'/'),
                                 hit.rule.name, hit.account, QString::number(int(hit.area))};
        digest.addData(fields.join(u'\t').toUtf8());
        for (const QString& file : scanner.previews().value(hit.messageID)) {
            digest.addData(QFileInfo(file).fileName().toUtf8());
            QFile content(file);
            if (content.open(QIODevice::ReadOnly))
                digest.addData(content.readAll());
        }
    }
    return digest.result().toHex().left(16);
}

// One scan through a fresh scanner (no previews kept from before), optionally with
// the receipt screen shown.
Run scanOnce(const QString& settingsFolder, bool withView)
{
    // The previews of the run before are set aside, not removed: removed at the end,
    // with the benchmark's folder. A file system without a journal passes over the
    // inodes freed in the last minutes when it makes new ones, so thousands of files
    // removed just before would slow the scan's saves by the benchmark's own doing.
    static int setAside = 0;
    const QString previews = MailScanner::previewDir();
    if (QFileInfo::exists(previews)) {
        const QString aside = Bench::scratchFolder(QStringLiteral("mail-scan-previews-before"));
        if (!QDir().rename(previews, aside + QStringLiteral("/") + QString::number(++setAside)))
            QDir(previews).removeRecursively();
    }
    QFile::remove(settingsFolder + QStringLiteral("/mail.json"));
    Defaults settings(settingsFolder + QStringLiteral("/mail.json"));
    MailScanner scanner(settings);
    scanner.setDays(90);
    std::unique_ptr<MailScanView> view;
    if (withView) {
        view = std::make_unique<MailScanView>(scanner, nullptr);
        view->resize(1100, 760);
        view->show();
        // The window's first paint is not the scan's.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }
    StallMeter meter;
    const double cpuBefore = Bench::processCpuMs();
    const double childrenBefore = childrenCpuMs();
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    meter.start();
    clock.start();
    watcher.setFuture(scanner.scan());
    loop.exec();
    Run run;
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    run.cpuMs = Bench::processCpuMs() - cpuBefore;
    // What the screen still has to do once the scan is over counts as well; meanwhile
    // the helper ends.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    meter.stop();
    // The helper's processor time counts once it has ended and been waited for.
    QElapsedTimer waited;
    waited.start();
    while (ownHelperRuns() && waited.elapsed() < 10000) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    run.helperMs = childrenCpuMs() - childrenBefore;
    run.digest = digestOf(scanner);
    run.stall = meter.longestGap;
    run.work = meter.longestWork;
    run.hits = scanner.hits().size();
    run.previews = scanner.previews().size();
    run.status = scanner.status();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mlist = QStandardPaths::findExecutable(QStringLiteral("mlist"));
    const QString mshow = QStandardPaths::findExecutable(QStringLiteral("mshow"));
    if (mlist.isEmpty() || mshow.isEmpty()) {
        std::printf("bench_mail_scan: mblaze is not installed (./dev deps installs it): nothing timed\n");
        return 1;
    }
    const QString home = Bench::scratchFolder(QStringLiteral("mail-scan"));
    // The scanner reads the stores of this home and keeps its previews in its cache.
    qputenv("HOME", Paths::encode(home));
    qputenv("XDG_CACHE_HOME", Paths::encode(home + QStringLiteral("/.cache")));
    qputenv("XDG_CONFIG_HOME", Paths::encode(home + QStringLiteral("/.config")));
    QApplication app(argc, argv);
    const QString inbox = generate(home);
    const QString settingsFolder = Bench::scratchFolder(QStringLiteral("mail-scan-settings"));
    MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_CLI));

    const QStringList theirs{QStringLiteral("-c"), QStringLiteral("mlist \"$1\" | mshow >/dev/null"), QStringLiteral("sh"),
                             inbox};
    Bench::runTool(QStringLiteral("/bin/sh"), theirs); // the mails in the disk cache
    const Run first = scanOnce(settingsFolder, false);
    if (first.hits != kMails / 3 + 1 || first.previews != first.hits) {
        std::printf("bench_mail_scan: %lld hits and %lld previews instead of %d (%s)\n",
                    static_cast<long long>(first.hits), static_cast<long long>(first.previews), kMails / 3 + 1,
                    qPrintable(first.status));
        return 1;
    }
    std::printf("hits %lld, previews %lld, digest %s\n", static_cast<long long>(first.hits),
                static_cast<long long>(first.previews), first.digest.constData());
    qint64 modelStall = first.stall;
    double modelWork = first.work;
    // Five runs of each, taking turns; the best of each.
    const auto compare = [&](const QString& setting) {
        Run best;
        best.ms = std::numeric_limits<double>::max();
        double theirsMs = std::numeric_limits<double>::max();
        double theirsCpu = std::numeric_limits<double>::max();
        double oursCpu = std::numeric_limits<double>::max();
        for (int i = 0; i < 5; ++i) {
            const Run again = scanOnce(settingsFolder, false);
            modelStall = std::max(modelStall, again.stall);
            modelWork = std::max(modelWork, again.work);
            if (again.digest != first.digest)
                Bench::failed(QStringLiteral("the scan found other hits or previews (digest %1)")
                                  .arg(QString::fromLatin1(again.digest)));
            if (again.ms < best.ms)
                best = again;
            oursCpu = std::min(oursCpu, again.cpuMs + again.helperMs);
            const double childrenBefore = childrenCpuMs();
            theirsMs = std::min(theirsMs, Bench::bestOf(1, [&] { Bench::runTool(QStringLiteral("/bin/sh"), theirs); }));
            theirsCpu = std::min(theirsCpu, childrenCpuMs() - childrenBefore);
        }
        Bench::report(QStringLiteral("receipt scan of %1 mails (%2 receipts, previews saved)%3")
                          .arg(kMails)
                          .arg(best.hits)
                          .arg(setting),
                      best.ms, QStringLiteral("mlist | mshow"), theirsMs);
        std::printf("  processor time (least of 5): ours %.0f ms (the program %.0f ms and its helper %.0f ms in the "
                    "fastest run), mblaze %.0f ms\n",
                    oursCpu, best.cpuMs, best.helperMs, theirsCpu);
        std::printf("  goal: at most mblaze's time: %s\n", best.ms <= theirsMs ? "met" : "NOT met");
    };
    std::printf("load average %.2f\n", Bench::loadAverage());
    compare(QString());
    {
        // Other work on three of the processors, as a build or a second program makes it.
        const Bench::BusyCores busy(3);
        compare(QStringLiteral(", 3 processors busy"));
    }

    qint64 viewStall = 0;
    double viewWork = 0;
    for (int i = 0; i < 3; ++i) {
        const Run shown = scanOnce(settingsFolder, true);
        viewStall = std::max(viewStall, shown.stall);
        viewWork = std::max(viewWork, shown.work);
    }
    std::printf("longest main-thread stall (wall, of which the main thread's own work): scan %lld ms (%.0f ms), "
                "scan with the receipt list filling %lld ms (%.0f ms); goal 50 ms: %s\n",
                static_cast<long long>(modelStall), modelWork, static_cast<long long>(viewStall), viewWork,
                std::max(modelStall, viewStall) <= 50 ? "met" : (std::max(modelWork, viewWork) <= 50
                                                                   ? "met by the main thread's own work, not in wall time"
                                                                   : "NOT met"));
    return Bench::exitStatus();
}
