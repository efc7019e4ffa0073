// STAND-IN for the agent's execution with verified copies, journal and undo.
//
// The scan carries out automatic proposals at once; until the full execution exists,
// this file gives it the least it needs: each proposal runs on a worker thread, one
// after the other, moves go to the Trash instead of being deleted, a move or rename
// never overwrites (it takes a free name), a copy counts only once its size and
// SHA-256 match the source, and every run with a step is journalled at the front of
// the history with the usual status lines. The complete execution replaces this file
// (and keeps the declaration of `execute` in CleanupAgent.h).

#include "agent/CleanupAgent.h"

#include "core/UniqueName.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent>

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <variant>

namespace {

using Outcome = std::variant<JournalStep, QString>;

std::optional<QString> moveToTrash(const QString& path, QString* error)
{
    const Trash::Result trashed = Trash::moveToTrash(path);
    if (!trashed.ok()) {
        *error = trashed.message;
        return std::nullopt;
    }
    return trashed.location.filesPath;
}

bool sameContent(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.exists() || !second.exists() || first.size() != second.size())
        return false;
    return CleanupAgent::sha256(a) == CleanupAgent::sha256(b);
}

// Copies and checks the copy; a copy that differs is removed again.
std::optional<QString> verifiedCopy(const QString& source, const QString& target, const QString& mismatch)
{
    if (!QFile::copy(source, target))
        return QStringLiteral("Kopieren fehlgeschlagen.");
    if (!sameContent(source, target)) {
        QFile::remove(target);
        return mismatch;
    }
    return std::nullopt;
}

Outcome perform(const AgentProposal& proposal)
{
    const QString& source = proposal.source();
    if (proposal.kind() == AgentProposal::Kind::trash) {
        QString error;
        const std::optional<QString> inTrash = moveToTrash(source, &error);
        if (!error.isEmpty())
            return error;
        return JournalStep{AgentProposal::Kind::trash, source, inTrash, std::nullopt};
    }
    if (!proposal.destination())
        return QStringLiteral("Kein Ziel");
    const QString wanted = *proposal.destination();
    if (!QDir().mkpath(Paths::parent(wanted)))
        return QStringLiteral("Der Zielordner konnte nicht angelegt werden.");
    const UniqueName::Result target = UniqueName::uniqueURL(Paths::fileName(wanted), Paths::parent(wanted));
    if (!target.ok())
        return target.error;

    if (proposal.kind() == AgentProposal::Kind::copy) {
        if (const std::optional<QString> error = verifiedCopy(source, target.path, QStringLiteral("Kopie fehlerhaft")))
            return *error;
        return JournalStep{AgentProposal::Kind::copy, source, target.path, std::nullopt};
    }

    // Move or rename: a rename that never replaces an existing item.
    if (::renameat2(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD,
                    QFile::encodeName(target.path).constData(), RENAME_NOREPLACE)
        == 0)
        return JournalStep{proposal.kind(), source, target.path, std::nullopt};
    if (errno != EXDEV)
        return SystemError::text(errno);
    // Another volume: a checked copy, then the original goes to the Trash.
    if (const std::optional<QString> error = verifiedCopy(
            source, target.path, QStringLiteral("Prüfung der Kopie fehlgeschlagen – Original bleibt unverändert")))
        return *error;
    QString error;
    const std::optional<QString> inTrash = moveToTrash(source, &error);
    if (!error.isEmpty())
        return error;
    return JournalStep{AgentProposal::Kind::move, source, target.path, inTrash};
}

struct ExecutionRun {
    QPromise<void> promise;
    QList<AgentProposal> proposals;
    JournalRun journal;
    QStringList failures;
};

} // namespace

QFuture<void> CleanupAgent::execute(const QList<AgentProposal>& proposals)
{
    auto run = std::make_shared<ExecutionRun>();
    for (const AgentProposal& proposal : proposals) {
        if (QFileInfo::exists(proposal.source()) && isAllowed(proposal.source()) && !isProtected(proposal.source()))
            run->proposals.append(proposal);
    }
    if (run->proposals.isEmpty())
        return QtFuture::makeReadyFuture();
    run->promise.start();
    QFuture<void> finished = run->promise.future();
    setRunning(true);

    // The step function holds itself weakly; each pending continuation holds it, so it
    // lives exactly as long as the run goes on.
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    *step = [this, run, weakStep = std::weak_ptr(step)](qsizetype index) {
        if (index >= run->proposals.size()) {
            setRunning(false);
            if (!run->journal.steps.isEmpty())
                editHistory([&](QList<JournalRun>& history) { history.prepend(run->journal); });
            QString summary = QString::number(run->journal.steps.size()) + QStringLiteral(" erledigt");
            if (run->failures.isEmpty())
                summary += u'.';
            else
                summary += u" · " + QString::number(run->failures.size()) + u" fehlgeschlagen: "
                    + run->failures.mid(0, 3).join(QStringLiteral("; "));
            setStatus(summary);
            run->promise.finish();
            return;
        }
        const AgentProposal proposal = run->proposals.at(index);
        setStatus(u"Führe aus: " + QString::number(index + 1) + u" von " + QString::number(run->proposals.size())
                  + u" – " + Paths::fileName(proposal.source()));
        QtConcurrent::run([proposal] { return perform(proposal); })
            .then(this, [run, step = weakStep.lock(), index, proposal](const Outcome& outcome) {
                if (const auto* done = std::get_if<JournalStep>(&outcome))
                    run->journal.steps.append(*done);
                else
                    run->failures.append(Paths::fileName(proposal.source()) + u": " + std::get<QString>(outcome));
                (*step)(index + 1);
            });
    };
    (*step)(0);
    return finished;
}
