/*
 * Runs the mail helper as a child process and turns the way it ends into either its output or an
 * error. Moving a filed mail builds on that: moveMail takes its command line from moveArguments,
 * executes run through Background and lets moveAnswer read the reply into the scanner. MoveTally
 * then adds up the results of several moves for a summary. The helper's path is one value shared
 * by the whole process, so setProgram affects later requests from anywhere.
 */
#include "mail/MailRequests.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "core/FolderSizes.h"
#include "mail/MailScanner.h"
#include "mail/MailText.h"
#include "platform/Background.h"
#include "platform/ChildProcess.h"
#include "platform/Paths.h"
#include "platform/ProgramPath.h"
#include "platform/TextTrim.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

namespace MailRequests {

namespace {

// The one path object behind program and setProgram, made on first use. Its default is handed over
// as a function and not as text, because applicationDirPath needs an application object.
ProgramPath& mailPath()
{
    static ProgramPath path(
        []() -> QString { return QCoreApplication::applicationDirPath() + QStringLiteral("/orvalis-mail"); });
    return path;
}

} // namespace

QString program()
{
    return mailPath().path();
}

void setProgram(const QString& path)
{
    mailPath().set(path);
}

// Waits for the helper to end, so callers that must not block run it elsewhere, as moveMail does.
// Only an exit with code 0 gives the standard output.
Expected<QString> run(const QStringList& arguments, std::chrono::seconds limit)
{
    Expected<ChildProcess::Outcome> run = ChildProcess::run(program(), arguments, limit);
    if (!run)
        return run.error();
    switch (run->ending) {
    case ChildProcess::Outcome::Ending::timeLimit:
        return Error::message(QStringLiteral("Keine Antwort der Mail-Ablage nach %1 Sekunden.").arg(limit.count()));
    case ChildProcess::Outcome::Ending::quitting:
        return Error::message(QStringLiteral("Abgebrochen, weil %1 beendet wird.").arg(Edition::appName()));
    case ChildProcess::Outcome::Ending::exited:
        if (run->exitCode == 0)
            return Paths::decode(run->standardOutput);
        // A non-zero exit code joins the signalled case below the switch, where the helper's error
        // output becomes the message.
        break;
    case ChildProcess::Outcome::Ending::signalled:
    case ChildProcess::Outcome::Ending::stopped: // no stop is given
        break;
    }
    return CleanupAgent::AgentError(Error::message(QString::fromUtf8(run->standardError).trimmed()));
}

// An error with a code keeps its plain text. One with code 0 is written as a quoted literal: the
// text Kein "Archiv" becomes AgentError(message: "Kein \"Archiv\"").
QString errorText(const Error& error)
{
    if (error.code != 0)
        return error.text;
    QString escaped;
    for (const QChar c : error.text) {
        switch (c.unicode()) {
        case u'"': escaped += QStringLiteral("\\\""); break;
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case 0: escaped += QStringLiteral("\\0"); break;
        default:
            if (c.category() == QChar::Other_Control)
                escaped += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                escaped += c;
        }
    }
    return QStringLiteral("AgentError(message: \"") + escaped + QStringLiteral("\")");
}

std::optional<QStringList> moveArguments(const MailScanner& scanner, const QString& messageID)
{
    // The name is tested after quotes and outer blanks are gone, so one that these steps reduce to
    // nothing also counts as blank.
    const QString archive = TextTrim::trimmed(MailText::withoutQuotes(scanner.archiveMailbox()), TextTrim::isBlankOrTab);
    if (archive.isEmpty())
        return std::nullopt;
    return QStringList{QStringLiteral("move"), QStringLiteral("--id"), MailText::withoutQuotes(messageID),
                       QStringLiteral("--archive"), archive}
        + scanner.boxLoop();
}

Expected<bool> moveAnswer(MailScanner& scanner, const Expected<QString>& answer)
{
    if (!answer)
        return answer.error();
    // "ok", then the folders the mail left and entered, whose sizes are out of date
    // now. Notes of the helper may follow on lines of their own.
    const QStringList fields = answer->section(u'\n', 0, 0).split(u'\t');
    // For "ok", tab, "A", tab, "B" the fields are ok, A and B: the scanner hears of A and B and
    // the result is true. Another first word means false, not an error.
    const bool moved = !fields.isEmpty() && fields.first() == u"ok";
    if (moved && fields.size() > 1)
        scanner.folderSizes().contentsChanged(fields.mid(1));
    scanner.addHelperNotes(MailScanner::helperNotes(*answer));
    return moved;
}

QFuture<Expected<bool>> moveMail(MailScanner& scanner, const MailHit& hit)
{
    // A blank archive name starts no helper and gives false, the same result as a mail that was
    // not found.
    const std::optional<QStringList> arguments = moveArguments(scanner, hit.messageID);
    if (!arguments)
        return QtFuture::makeReadyFuture(Expected<bool>(false));
    // QPromise cannot be copied, so the callback shares it through a pointer. If the callback were
    // dropped without running, the promise's destructor would cancel the future and leave it
    // without a result.
    auto promise = std::make_shared<QPromise<Expected<bool>>>();
    promise->start();
    QFuture<Expected<bool>> future = promise->future();
    // The request itself holds only a copy of the arguments; the scanner is touched in the
    // callback alone. The hit is no longer needed once this function returns, but the scanner is.
    Background::run(
        &scanner, [arguments = *arguments] { return run(arguments, MailScanner::requestLimit); },
        [&scanner, promise](const Expected<QString>& answer) {
            promise->addResult(moveAnswer(scanner, answer));
            promise->finish();
        });
    return future;
}

void MoveTally::take(MailScanner& scanner, const QString& messageID, const Expected<bool>& result)
{
    // The results true, false, error A, error B leave moved at 1 and refused at A; the first two
    // mails are marked done, the others are not.
    if (!result) {
        if (!refused)
            refused = result.errorText();
        return;
    }
    scanner.setFilingDone(messageID);
    if (*result)
        ++moved;
}

QString MoveTally::movedText(const QString& archive) const
{
    // The text starts with its own separator, so it can be appended to a summary as it is, and
    // being empty it adds nothing.
    if (moved == 0)
        return {};
    return QStringLiteral(" · ") + QString::number(moved) + QStringLiteral(" Mail")
           + (moved == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" nach „") + archive
           + QStringLiteral("“ verschoben");
}

QString MoveTally::refusedText() const
{
    return refused ? QStringLiteral(" · Mail nicht verschoben: ") + *refused : QString();
}

} // namespace MailRequests
