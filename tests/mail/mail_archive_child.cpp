// A move into an mbox archive in a process of its own, for the tests of a move that is
// killed: it moves the mail of the id given from the first mailbox of the home's stores
// that holds it into the archive mailbox given. When the move reaches the step given
// ("recorded", "appending", "appended" or "marked") it prints "bereit" and waits there,
// so the test can kill it at that point.
//
//   mail_archive_child HOME ID ARCHIVE STEP
#include "mail/MailArchiver.h"
#include "mail/MailBoxFiles.h"
#include "mail/MailStores.h"

#include <QCoreApplication>
#include <QHash>

#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    const QHash<QString, MailArchiver::Step> steps{{QStringLiteral("recorded"), MailArchiver::Step::recorded},
                                                   {QStringLiteral("appending"), MailArchiver::Step::appending},
                                                   {QStringLiteral("appended"), MailArchiver::Step::appended},
                                                   {QStringLiteral("marked"), MailArchiver::Step::marked}};
    if (!steps.contains(arguments.at(4)))
        return 2;
    const MailArchiver::Step wanted = steps.value(arguments.at(4));
    MailArchiver::setObserver([wanted](MailArchiver::Step step) {
        if (step != wanted)
            return;
        std::fputs("bereit\n", stdout);
        std::fflush(stdout);
        // Waits here until the test kills the process.
        for (;;)
            ::pause();
    });
    for (const MailStores::Account& account : MailStores::accounts(arguments.at(1))) {
        for (const MailStores::Box& box : account.boxes) {
            const Expected<MailBoxFiles::Listing> listing = MailBoxFiles::read(box);
            if (!listing)
                continue;
            for (const MailBoxFiles::Mail& mail : listing->mails) {
                if (mail.summary.id != arguments.at(2))
                    continue;
                const Expected<QString> moved = MailArchiver::move(account, box, mail, *listing, arguments.at(3));
                std::fprintf(stderr, "%s\n", qPrintable(moved ? *moved : moved.errorText()));
                return moved ? 0 : 1;
            }
        }
    }
    return 3;
}
