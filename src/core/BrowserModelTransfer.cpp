#include "core/BrowserModel.h"

#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "core/TransferStep.h"
#include "core/UniqueName.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

// One planned request: where it goes, whether it moves, its steps, and the sources
// that could not be planned (no free name), reported with the engine's failures.
struct BrowserModel::TransferPlan {
    QString target;
    bool move = false;
    QList<TransferStep> steps;
    QStringList failures;
};

namespace {

// The folder with every link on its way resolved; as given when it cannot be read.
QString resolvedFolder(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? folder : real;
}

// The item's path with the links of the folders above it resolved. The item itself
// stays as it is: a link among the sources is copied as a link, never followed.
QString resolvedItem(const QString& path)
{
    if (path == u"/")
        return path;
    return Paths::appending(resolvedFolder(Paths::parent(path)), Paths::fileName(path));
}

// The target is the source itself or lies inside it, also when either is reached
// through a link: copying such a source would copy its own growing copy.
bool goesIntoItself(const QString& source, const QString& target, const QString& realTarget)
{
    if (Paths::isInside(target, source, true))
        return true;
    return Paths::isInside(realTarget, resolvedItem(source), true);
}

// The source already lies in the target folder, perhaps reached through a link.
bool isAlreadyIn(const QString& source, const QString& target, const QString& realTarget)
{
    const QString folder = Paths::parent(source);
    return folder == target || resolvedFolder(folder) == realTarget;
}

// Both paths name one item (the same device and inode): a link to the source's
// folder, a bind mount, another hard link. Replacing it would trash the source.
bool isSameItem(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0
        && ::lstat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Putting the existing item in the Trash would take the source with it.
bool replacingLosesSource(const QString& source, const QString& existing)
{
    return Paths::isInside(source, existing) || Paths::isInside(resolvedItem(source), resolvedItem(existing))
        || isSameItem(source, existing);
}

} // namespace

void BrowserModel::setJob(TransferJob* job)
{
    m_job = job;
    Q_EMIT jobChanged();
}

void BrowserModel::setConflictAsker(ConflictAsker asker)
{
    m_conflictAsker = std::move(asker);
}

void BrowserModel::transfer(const QStringList& urls, const QString& to, bool move)
{
    // Every request passes through the queue, so a request made while another is
    // planned (its conflict alert runs a nested event loop) or running waits its turn.
    m_queuedTransfers.append(TransferRequest{urls, to, move});
    startQueuedTransfers();
}

void BrowserModel::startQueuedTransfers()
{
    // A request that ends without a job (all dropped, skipped or cancelled) does not
    // hold up the ones behind it.
    const QPointer<BrowserModel> self(this);
    while (!m_job && !m_transferBusy && !m_queuedTransfers.isEmpty()) {
        const TransferRequest next = m_queuedTransfers.takeFirst();
        m_transferBusy = true;
        planTransfer(next);
        if (!self)
            return; // the pane was closed while a question was open
        m_transferBusy = false;
    }
}

void BrowserModel::planTransfer(const TransferRequest& request)
{
    const QPointer<BrowserModel> self(this);
    TransferPlan plan;
    plan.target = Paths::standardized(request.destination);
    plan.move = request.move;
    if (request.destination.isEmpty())
        return;
    const QString realTarget = resolvedFolder(plan.target);

    // Names handed out in this request count as taken for the next collision-free name.
    QSet<QString> planned;
    const auto taken = [&planned](const QString& path) { return planned.contains(path) || UniqueName::isTaken(path); };
    const auto planUnder = [&](const QString& source, const QString& dst, bool replace) {
        plan.steps.append(TransferStep(source, dst, replace));
        planned.insert(dst);
    };
    const auto planFreeName = [&](const QString& source) {
        const Expected<QString> free = UniqueName::uniqueURL(Paths::fileName(source), plan.target, taken);
        if (free.ok())
            planUnder(source, *free, false);
        else
            plan.failures.append(free.errorText());
    };

    QList<std::pair<QString, QString>> conflicts;
    for (const QString& url : request.sources) {
        const QString source = Paths::standardized(url);
        if (url.isEmpty() || goesIntoItself(source, plan.target, realTarget))
            continue;
        if (isAlreadyIn(source, plan.target, realTarget)) {
            // Moving it there changes nothing; copying it there duplicates it.
            if (!plan.move)
                planFreeName(source);
            continue;
        }
        const QString location = Paths::appending(plan.target, Paths::fileName(source));
        if (UniqueName::isTaken(location))
            conflicts.append({source, location});
        else
            planUnder(source, location, false);
    }

    std::optional<ConflictChoice> remembered;
    const int total = int(conflicts.size());
    for (int i = 0; i < total; ++i) {
        const auto& [source, existing] = conflicts.at(i);
        ConflictChoice choice = ConflictChoice::skip;
        if (remembered) {
            choice = *remembered;
        } else {
            // A copy of the asker: the nested event loop of its alert may replace it.
            const ConflictAsker ask = m_conflictAsker;
            const std::optional<ConflictAnswer> answer
                = ask ? ask(ConflictQuestion{source, existing, total - i}) : std::nullopt;
            if (!self || !answer)
                return; // "Abbrechen" ends the whole request
            if (answer->applyToAll)
                remembered = answer->choice;
            choice = answer->choice;
        }
        switch (choice) {
        case ConflictChoice::skip:
            break;
        case ConflictChoice::keepBoth:
            planFreeName(source);
            break;
        case ConflictChoice::replace:
            if (replacingLosesSource(source, existing))
                planFreeName(source);
            else
                planUnder(source, existing, true);
            break;
        }
    }

    if (plan.steps.isEmpty()) {
        if (!plan.failures.isEmpty())
            setErrorMessage(plan.failures.join(u'\n'));
        return;
    }

    auto* job = new TransferJob(plan.move, KnownFolders::title(plan.target), int(plan.steps.size()), Clock::system(),
                                this);
    const QPointer<TransferJob> jobGuard(job);
    connect(job, &TransferJob::finished, this, [this, jobGuard, plan](const QStringList& failures, bool cancelled) {
        if (jobGuard && m_job == jobGuard)
            finishTransfer(plan, failures, cancelled);
    });
    setJob(job);
    TransferEngine::start(job, plan.steps, plan.move);
}

void BrowserModel::finishTransfer(const TransferPlan& plan, const QStringList& failures, bool cancelled)
{
    // Requests made from the handlers of the changes below wait behind the queue.
    m_transferBusy = true;
    TransferJob* finished = m_job;
    finished->stop();
    setJob(nullptr);
    finished->deleteLater();

    const QStringList lines = plan.failures + failures;
    if (!lines.isEmpty())
        setErrorMessage(lines.join(u'\n'));
    reload();
    if (!cancelled && Paths::standardized(m_current) == plan.target) {
        QSet<QString> results;
        for (const TransferStep& step : plan.steps)
            results.insert(step.dst);
        setSelection(results);
    }
    m_transferBusy = false;
    startQueuedTransfers();
}
