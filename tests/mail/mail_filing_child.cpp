// A filing run in a process of its own, for the tests of a filing that is killed: it
// files three receipt hits of the ids given (each with one PDF in its preview folder)
// into the private folder given, with moving mails on. When the second hit is about
// to have its mail moved it prints "bereit" and waits, so the test can kill it there.
//
//   mail_filing_child SETTINGS PRIVATE-FOLDER MAIL-HELPER ID…
#include "mail/MailFilingRun.h"
#include "mail/MailScanner.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5)
        return 2;
    Defaults settings(arguments.at(1));
    MailScanner scanner(settings);
    scanner.setPrivatePath(arguments.at(2));
    scanner.setMoveAfterSave(true);
    MailScanner::setMailProgram(arguments.at(3));

    QList<MailHit> hits;
    MailScanner::Previews previews;
    for (qsizetype i = 4; i < arguments.size(); ++i) {
        MailHit hit;
        hit.messageID = arguments.at(i);
        hit.subject = QStringLiteral("Rechnung %1").arg(i - 3);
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

    int archiving = 0;
    MailFilingRun::archivingHook() = [&archiving](const MailHit&) {
        if (++archiving < 2)
            return;
        std::fputs("bereit\n", stdout);
        std::fflush(stdout);
        // Waits here until the test kills the process.
        char ignored;
        while (::read(STDIN_FILENO, &ignored, 1) != 0) {
        }
        ::_exit(4);
    };
    QSet<QUuid> ids;
    for (const MailHit& hit : std::as_const(hits))
        ids.insert(hit.id);
    (void)scanner.save(ids);
    return app.exec();
}
