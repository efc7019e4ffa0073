// A filing run in a process of its own, for the tests of a filing that is killed: it
// files three receipt hits of the ids given (each with one PDF in its preview folder)
// into the private folder given, with moving mails on. When the second hit reaches the
// point given it prints "bereit" and waits, so the test can kill it there: "archiving"
// (its mail about to be moved), "placed" (its file in place, its overview row not yet
// written) or "row" (the row written, the hit not yet done).
//
//   mail_filing_child STOP SETTINGS PRIVATE-FOLDER MAIL-HELPER ID…
#include "mail/MailFilingRun.h"
#include "mail/MailScanner.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <atomic>
#include <memory>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 6)
        return 2;
    const QString stop = arguments.at(1);
    Defaults settings(arguments.at(2));
    MailScanner scanner(settings);
    scanner.setPrivatePath(arguments.at(3));
    scanner.setMoveAfterSave(true);
    MailScanner::setMailProgram(arguments.at(4));

    QList<MailHit> hits;
    MailScanner::Previews previews;
    for (qsizetype i = 5; i < arguments.size(); ++i) {
        MailHit hit;
        hit.messageID = arguments.at(i);
        hit.subject = QStringLiteral("Rechnung %1").arg(i - 4);
        hit.sender = QStringLiteral("Stadtwerke Nordhafen <r@sw.de>");
        hit.date = QDateTime(QDate(2026, 10, 14), QTime(9, 30));
        hit.attachments = {QStringLiteral("Rechnung.pdf")};
        hit.rule = scanner.rules().at(2);
        const QString folder = MailScanner::previewFolder(hit.messageID);
        QDir().mkpath(folder);
        QFile pdf(folder + QStringLiteral("/Rechnung.pdf"));
        if (!pdf.open(QIODevice::WriteOnly) || pdf.write("%PDF-1.4\n") < 0)
            return 3;
        previews.insert(hit.messageID, {pdf.fileName()});
        hits.append(hit);
    }
    scanner.setHits(hits);
    scanner.setPreviews(previews);

    const auto waitForTheKill = [] {
        std::fputs("bereit\n", stdout);
        std::fflush(stdout);
        // Waits here until the test kills the process.
        char ignored;
        while (::read(STDIN_FILENO, &ignored, 1) != 0) {
        }
        ::_exit(4);
    };
    int archiving = 0;
    if (stop == u"archiving") {
        MailFilingRun::archivingHook() = [&archiving, waitForTheKill](const MailHit&) {
            if (++archiving == 2)
                waitForTheKill();
        };
    } else {
        // Each hit has one file: the second time the point is reached is the second hit's.
        const MailFilingRun::FilingStep wanted =
            stop == u"placed" ? MailFilingRun::FilingStep::placed : MailFilingRun::FilingStep::rowWritten;
        auto reached = std::make_shared<std::atomic<int>>(0);
        MailFilingRun::filingHook() = [wanted, reached, waitForTheKill](MailFilingRun::FilingStep step, const QString&) {
            if (step == wanted && ++*reached == 2)
                waitForTheKill();
        };
    }
    QSet<QUuid> ids;
    for (const MailHit& hit : std::as_const(hits))
        ids.insert(hit.id);
    (void)scanner.save(ids);
    return app.exec();
}
